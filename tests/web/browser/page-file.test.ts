import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PAGE_FILE, PAGE_URL, launch, type Session } from './page';

// The plug-in embeds this one file and its Linux web view passes it on byte by byte
// as Latin-1, so anything outside ASCII would be garbled there; and it must load
// nothing from the network.
describe('the built page file', () => {
  const bytes = readFileSync(PAGE_FILE);
  const text = bytes.toString('latin1');

  it('is plain ASCII', () => {
    const offenders = [...bytes.entries()]
      .filter(([, b]) => b > 0x7f)
      .map(([i]) => text.slice(i - 40, i + 5));
    expect(offenders).toEqual([]);
  });

  it('references no external resource', () => {
    expect(text).not.toMatch(/<(script|link|img)[^>]+(src|href)=["']?(https?:)?\/\//i);
    expect(text).not.toMatch(/@import\s+url\(/i);
  });
});

describe('the page in Chromium', () => {
  let s: Session;
  beforeAll(async () => {
    s = await launch();
  });
  afterAll(async () => {
    await s?.close();
  });

  it('draws its text in its own Roboto and requests nothing beyond its file', async () => {
    const page = await s.context.newPage();
    const requests: string[] = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(PAGE_URL);
    await page.waitForFunction(
      () => !!document.querySelector('vx-app')?.shadowRoot?.querySelector('vx-top-bar'),
    );
    await page.evaluate(() => document.fonts.ready);
    // The font actually used for the wordmark (Roboto is installed on this machine too: it must be ours).
    const cdp = await s.context.newCDPSession(page);
    await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
    const { result } = await cdp.send('Runtime.evaluate', {
      expression: `document.querySelector('vx-app').shadowRoot.querySelector('vx-top-bar').shadowRoot.querySelector('.wordmark')`,
    });
    const { nodeId } = await cdp.send('DOM.requestNode', { objectId: result.objectId! });
    await cdp.send('CSS.enable');
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    expect(fonts.map((f) => [f.familyName, f.isCustomFont])).toEqual([['Roboto', true]]);
    await page.waitForTimeout(500);
    expect(requests.filter((u) => !u.startsWith('file:') && !u.startsWith('data:'))).toEqual([]);
    await page.close();
  });
});
