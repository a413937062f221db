import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { PAGE_FILE } from './page';

// The plug-in embeds this one file and its Linux web view passes it on byte by byte
// as Latin-1, so anything outside ASCII would be garbled there; and it must load
// nothing from the network.
describe('the built page file', () => {
  const bytes = readFileSync(PAGE_FILE);
  const text = bytes.toString('latin1');

  it('is plain ASCII', () => {
    const offenders = [...bytes.entries()].filter(([, b]) => b > 0x7f).map(([i]) => text.slice(i - 40, i + 5));
    expect(offenders).toEqual([]);
  });

  it('references no external resource', () => {
    expect(text).not.toMatch(/<(script|link|img)[^>]+(src|href)=["']?(https?:)?\/\//i);
    expect(text).not.toMatch(/@import\s+url\(/i);
  });
});
