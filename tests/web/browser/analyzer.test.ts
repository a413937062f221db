import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launch, openPage as openShell, type Session } from './page';

// The analyser display in the built page, on the simulated backend, in Debian's Chromium.
let s: Session;

beforeAll(async () => {
  s = await launch();
  // Record the texts drawn on canvases, so the tests can read the painted labels.
  await s.context.addInitScript(() => {
    const texts: string[] = [];
    (window as unknown as { __canvasTexts: string[] }).__canvasTexts = texts;
    const fillText = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (
      text: string,
      x: number,
      y: number,
      max?: number,
    ) {
      texts.push(text);
      if (texts.length > 2000) texts.splice(0, 1000);
      return max === undefined ? fillText.call(this, text, x, y) : fillText.call(this, text, x, y, max);
    };
  });
});

afterAll(async () => {
  await s?.close();
});

async function openPage(): Promise<Page> {
  const page = await openShell(s);
  await page.waitForFunction(() =>
    document
      .querySelector('vx-app')
      ?.shadowRoot?.querySelector('vx-analyzer')
      ?.shadowRoot?.querySelector('canvas'),
  );
  return page;
}

const analyzer = `document.querySelector('vx-app').shadowRoot.querySelector('vx-analyzer')`;

/** Texts drawn on canvases during the next few frames. */
async function textsOfNextFrames(page: Page): Promise<string[]> {
  return page.evaluate(async () => {
    const texts = (window as unknown as { __canvasTexts: string[] }).__canvasTexts;
    texts.length = 0;
    for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);
    return [...texts];
  });
}

describe('analyser display', () => {
  it('labels the gain grid for the chosen range', async () => {
    const page = await openPage();
    const gridLabels = (texts: string[]) => [...new Set(texts.filter((t) => /^\u2212\d+$/.test(t)))].sort();
    expect(gridLabels(await textsOfNextFrames(page))).toEqual(['\u221212', '\u221218', '\u22126']);
    const select = page.locator('vx-analyzer select');
    await select.selectOption('12');
    expect(await page.evaluate(`${analyzer}.windowDb`)).toBe(12);
    expect(gridLabels(await textsOfNextFrames(page))).toEqual(['\u22123', '\u22126', '\u22129']);
    await select.selectOption('48');
    expect(gridLabels(await textsOfNextFrames(page))).toEqual(['\u221212', '\u221224', '\u221236']);
    await page.close();
  });

  it('fades the curves in while the ratio knob is dragged and hides the range control', async () => {
    const page = await openPage();
    const canvas = page.locator('vx-analyzer canvas');
    await expect
      .poll(() => canvas.getAttribute('aria-label'))
      .toBe('Pressure and combined input/output waveform history');
    // Record the cross-fade frame by frame from the moment the drag starts.
    await page.evaluate(`(() => {
      const el = ${analyzer};
      window.__mixes = [];
      const sample = () => { window.__mixes.push([performance.now(), el.curveMix]); requestAnimationFrame(sample); };
      requestAnimationFrame(sample);
    })()`);
    const knob = page.locator('vx-bookend[side="start"] vx-knob').first();
    const box = (await knob.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 20, { steps: 4 });
    await expect.poll(() => page.evaluate(`${analyzer}.curveMix`)).toBe(1);
    // The sampler runs on the next animation frame: wait until it has seen the end of the fade.
    await expect.poll(() => page.evaluate('window.__mixes.some(([, m]) => m === 1)')).toBe(true);
    const mixes = (await page.evaluate('window.__mixes')) as [number, number][];
    // The fade only rises, and takes about 120 ms from the last frame at 0 to the first at 1.
    for (let i = 1; i < mixes.length; i++) expect(mixes[i][1]).toBeGreaterThanOrEqual(mixes[i - 1][1]);
    const lastAtZero = mixes.filter(([, m]) => m === 0).pop()!;
    const firstAtOne = mixes.find(([, m]) => m === 1)!;
    expect(firstAtOne[0] - lastAtZero[0]).toBeGreaterThanOrEqual(100);
    expect(await canvas.getAttribute('aria-label')).toBe(
      'Compression transfer curves over live input, output, gain reduction, and upward gain history',
    );
    const select = page.locator('vx-analyzer select');
    expect(await select.isDisabled()).toBe(true);
    await expect.poll(() => select.evaluate((s) => getComputedStyle(s).opacity)).toBe('0');
    // The curve view really draws the stages' curves: one per stage of the default cascade.
    const curve = (await page.evaluate(`${analyzer}.compressionCurve`)) as { stage: unknown[] } | null;
    expect(curve?.stage.length).toBe(3);

    await page.mouse.up();
    // Hovering the knob keeps the curves; leaving it drops them (its pointer focus shows nothing).
    await page.mouse.move(5, 5);
    await expect.poll(() => page.evaluate(`${analyzer}.curveMix`)).toBe(0);
    expect(await select.isDisabled()).toBe(false);
    await expect.poll(() => select.evaluate((s) => getComputedStyle(s).opacity)).toBe('1');
    await page.close();
  });

  it('labels peaks of the gain with their amount', async () => {
    const page = await openPage();
    // The simulated drum feed compresses; after a couple of seconds there are peaks to label.
    await page.waitForTimeout(2500);
    const callouts = (await textsOfNextFrames(page)).filter((t) => /^[\u2212+]\d+\.\d$/.test(t));
    expect(callouts.length).toBeGreaterThan(0);
    expect(new Set(callouts).size).toBeLessThanOrEqual(5);
    await page.close();
  });

  it('keeps painting from its watchdog when animation frames stop', async () => {
    const page = await openPage();
    const paints = await page.evaluate(`(async () => {
      const el = ${analyzer};
      let paints = 0;
      const paint = el.paint.bind(el);
      el.paint = (now) => { paints++; paint(now); };
      // A throttled web view: animation frames are no longer delivered.
      const realRaf = window.requestAnimationFrame;
      window.requestAnimationFrame = () => 0;
      await new Promise((r) => setTimeout(r, 50));
      paints = 0;
      await new Promise((r) => setTimeout(r, 1200));
      window.requestAnimationFrame = realRaf;
      return paints;
    })()`);
    // A stalled painter is restarted after 250 ms; without the watchdog nothing would paint.
    expect(paints).toBeGreaterThanOrEqual(2);
    await page.close();
  });
});
