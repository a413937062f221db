import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launch, openPage, type Session } from './page';

/*
 * Measurement, not a pass/fail timing test: the analyser's time per painted frame at the Large size
 * and 150 % zoom, six stages compressing, with the curve view cross-fading all the time. Prints the
 * figures; asserts only that painting happened. Run with VANTOR_MEASURE=1 (it takes ~15 s):
 *   cd web && VANTOR_MEASURE=1 npx vitest run --config vitest.browser.config.ts analyzer-paint-timing
 */
const SECONDS = 5;

let s: Session;

beforeAll(async () => {
  if (process.env.VANTOR_MEASURE) s = await launch();
});

afterAll(async () => {
  await s?.close();
});

const app = `document.querySelector('vx-app')`;
const analyzer = `${app}.shadowRoot.querySelector('vx-analyzer')`;

async function largeAt150(): Promise<Page> {
  const page = await openPage(s);
  await page.setViewportSize({ width: 1875, height: 900 });
  await page.waitForFunction(`!!${analyzer}?.shadowRoot?.querySelector('canvas')`);
  const act = (detail: Record<string, unknown>) =>
    page.evaluate(`${app}.dispatchEvent(new CustomEvent('vx-action', { detail: ${JSON.stringify(detail)}, bubbles: true, composed: true }))`);
  await act({ action: 'resize', windowWidth: 1250, windowHeight: 600 });
  await act({ action: 'resize', scale: 1.5 });
  await page.evaluate(`${app}.backend.param('stageCount').set(1)`); // six stages
  await page.waitForTimeout(2000);
  return page;
}

/**
 * Times `seconds` of painting while the curve presence toggles every 150 ms, so the 120 ms
 * cross-fade is always running. With `flush`, every frame also reads one pixel back, which
 * forces the canvas to rasterise on the CPU inside the frame: the cost a software-rendered web
 * view pays on its main thread.
 */
function measure(page: Page, flush: boolean) {
  return page.evaluate(`(async () => {
    const el = ${analyzer};
    const shell = ${app};
    const ctx = el.shadowRoot.querySelector('canvas').getContext('2d');
    const times = [];
    const gaps = [];
    let last = 0;
    const mixes = new Set();
    const paint = el.paint.bind(el);
    el.paint = (now) => {
      const t0 = performance.now();
      paint(now);
      if (${flush}) ctx.getImageData(0, 0, 1, 1);
      times.push(performance.now() - t0);
      if (last) gaps.push(t0 - last);
      last = t0;
      mixes.add(Math.round(el.curveMix * 10));
    };
    let present = false;
    const toggle = setInterval(() => {
      present = !present;
      shell.dispatchEvent(new CustomEvent('vx-curve-presence', { detail: { side: 'start', control: 'ratio', source: 'hover', present }, bubbles: true, composed: true }));
    }, 150);
    await new Promise((r) => setTimeout(r, ${SECONDS} * 1000));
    clearInterval(toggle);
    el.paint = paint;
    const sorted = [...times].sort((a, b) => a - b);
    const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
    return {
      frames: times.length,
      framesPerSecond: times.length / ${SECONDS},
      framesOver20ms: gaps.filter((g) => g > 20).length,
      meanMs: times.reduce((a, b) => a + b, 0) / times.length,
      p50Ms: q(0.5),
      p95Ms: q(0.95),
      maxMs: sorted[sorted.length - 1],
      canvas: [ctx.canvas.width, ctx.canvas.height],
      stages: shell.compressionCurve?.stage.length ?? 0,
      fadeSteps: mixes.size,
    };
  })()`) as Promise<Record<string, number | number[]>>;
}

describe.runIf(process.env.VANTOR_MEASURE)('analyser paint time (measurement)', () => {
  it('paints Large at 150 % with six stages while the curve view cross-fades', async () => {
    const page = await largeAt150();
    const recording = await measure(page, false);
    const rastered = await measure(page, true);
    console.log('analyser painter, JS per frame:', JSON.stringify(recording));
    console.log('analyser painter, JS + CPU raster per frame:', JSON.stringify(rastered));
    expect(recording.frames).toBeGreaterThan(0);
    expect(recording.stages).toBe(6);
    expect(recording.fadeSteps).toBeGreaterThan(2); // the curve view really was cross-fading
    await page.close();
  }, 60_000);
});
