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
    const placed: [string, number, number][] = [];
    (window as unknown as { __canvasTexts: string[] }).__canvasTexts = texts;
    (window as unknown as { __canvasTextsAt: [string, number, number][] }).__canvasTextsAt = placed;
    const fillText = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (
      text: string,
      x: number,
      y: number,
      max?: number,
    ) {
      texts.push(text);
      placed.push([text, x, y]);
      if (texts.length > 2000) texts.splice(0, 1000);
      if (placed.length > 2000) placed.splice(0, 1000);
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

/**
 * Shows a fixed history: 300 frames of the given chain gain reduction (dB, oldest first), newer than
 * anything the simulated feed sends, with release times so long that it holds still.
 */
async function showGain(page: Page, downward: number[]): Promise<void> {
  await page.evaluate((down) => {
    const history = (document.querySelector('vx-app') as any).history;
    const zero = down.map(() => 0);
    history.setReleaseTimes(1e9, 1e9);
    history.append(
      {
        sequence: 1e9,
        input: down.map(() => 0.3),
        output: down.map(() => 0.2),
        stageCount: down.map(() => 1),
        chainDownward: down,
        chainUpward: zero,
        startDownward: down,
        startUpward: zero,
        endDownward: zero,
        endUpward: zero,
      },
      performance.now(),
    );
  }, downward);
  await page.evaluate(async () => {
    for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);
  });
}

/** The analyser canvas's size in CSS pixels. */
const canvasSize = (page: Page) =>
  page.evaluate(
    `(() => { const el = ${analyzer}; return { w: el.clientWidth, h: el.clientHeight }; })()`,
  ) as Promise<{
    w: number;
    h: number;
  }>;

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
    // On a busy machine the first animation frame can come late: start the drag only once the
    // sampler has seen the display at rest, so the fade's start is on record.
    await expect.poll(() => page.evaluate('window.__mixes.some(([, m]) => m === 0)')).toBe(true);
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

  it("keeps a peak label off the stage knob's plate", async () => {
    const page = await openPage();
    // A 17 dB peak in the middle of the view: its label would hang 14 px below it, under the plate.
    const down = Array.from({ length: 300 }, (_, i) => Math.max(0, 17 - Math.abs(i - 150) * 3));
    await showGain(page, down);
    const { w, h } = await canvasSize(page);
    const label = await page.evaluate(async () => {
      const placed = (window as any).__canvasTextsAt as [string, number, number][];
      placed.length = 0;
      for (let i = 0; i < 2; i++) await new Promise(requestAnimationFrame);
      return placed.find(([t]) => t === '\u221217.0');
    });
    expect(label).toBeDefined();
    const plate = (await page.locator('vx-stages').boundingBox())!;
    const canvas = (await page.locator('vx-analyzer canvas').boundingBox())!;
    const [, x, y] = label!;
    const onPlate = x + canvas.x > plate.x && x + canvas.x < plate.x + plate.width && y + canvas.y > plate.y;
    expect(onPlate, `label at ${x}, ${y} in ${w} x ${h}`).toBe(false);
    await page.close();
  });

  it('keeps the grid labels on a backing over the gain traces, at Large 150 %', async () => {
    const page = await openPage();
    await page.setViewportSize({ width: 1875, height: 900 });
    await page.evaluate(() => {
      const app = document.querySelector('vx-app')!;
      const act = (detail: object) =>
        app.dispatchEvent(new CustomEvent('vx-action', { detail, bubbles: true, composed: true }));
      act({ action: 'resize', windowWidth: 1250, windowHeight: 600 });
      act({ action: 'resize', scale: 1.5 });
    });
    // 20 dB of reduction all along: the chain's band covers the -6, -12 and -18 labels.
    await showGain(
      page,
      Array.from({ length: 300 }, () => 20),
    );
    const { w, h } = await canvasSize(page);
    const pixels = (await page.evaluate(
      `(() => {
        const canvas = ${analyzer}.shadowRoot.querySelector('canvas');
        const ctx = canvas.getContext('2d');
        const sx = canvas.width / ${w};
        // Just right of each label's text, inside its backing; and well left of it, on the band.
        const at = (x, y) => Array.from(ctx.getImageData(Math.round(x * sx), Math.round(y * sx), 1, 1).data.slice(0, 3));
        return [1, 2, 3].map((k) => [at(${w} - 7, (${h} * k) / 4), at(${w} - 80, (${h} * k) / 4 - 20)]);
      })()`,
    )) as number[][][];
    for (const [backing, band] of pixels) {
      expect(Math.min(...band)).toBeLessThan(215);
      expect(Math.min(...backing)).toBeGreaterThan(230);
    }
    await page.close();
  });
});
