import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { launch, openPage, type Session } from './page';

/*
 * Measurement, not a pass/fail timing test: what one painted frame of the analyser costs, six stages
 * compressing, with and without the curve view cross-fading (curve presence toggled every 150 ms, so
 * the 120 ms fade never settles). Prints, per size:
 *   - paintJs: the painter's own time per frame (history tick, animation, canvas calls), p50 / p95;
 *   - mainThreadCpuPerFrame: CPU time of the renderer's main thread per painted frame, read from
 *     /proc; with --disable-gpu the canvas rasterises in software on that thread, so this includes
 *     the drawing itself (and the rest of the page, about 1.5 ms per frame without the analyser);
 *   - framesPerSecond actually painted.
 * Asserts only that painting happened. Run with VANTOR_MEASURE=1 (about 40 s), one file at a time:
 *   cd web && npm run build && VANTOR_MEASURE=1 npx vitest run --config vitest.browser.config.ts analyzer-paint-timing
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

async function openAt(width: number, height: number, zoom: number): Promise<Page> {
  const page = await openPage(s);
  await page.setViewportSize({ width: Math.round(width * zoom), height: Math.round(height * zoom) });
  await page.waitForFunction(`!!${analyzer}?.shadowRoot?.querySelector('canvas')`);
  const act = (detail: Record<string, unknown>) =>
    page.evaluate(
      `${app}.dispatchEvent(new CustomEvent('vx-action', { detail: ${JSON.stringify(detail)}, bubbles: true, composed: true }))`,
    );
  await act({ action: 'resize', windowWidth: width, windowHeight: height });
  await act({ action: 'resize', scale: zoom });
  await page.evaluate(`${app}.backend.param('stageCount').set(1)`); // six stages
  await page.waitForTimeout(5500); // a full history
  return page;
}

/** CPU time (ms) of the main threads of all renderer processes; null where /proc is unavailable. */
function rendererMainThreadsMs(): number | null {
  if (!existsSync('/proc/self/stat')) return null;
  let ticks = 0;
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const fields = readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      /* the process ended meanwhile */
    }
  }
  return ticks * 10; // USER_HZ is 100 on Linux
}

interface Measurement {
  frames: number;
  framesPerSecond: number;
  paintJsP50Ms: number;
  paintJsP95Ms: number;
  canvas: [number, number];
  stages: number;
  fadeSteps: number;
}

async function measure(
  page: Page,
  crossFade: boolean,
): Promise<Measurement & { mainThreadCpuPerFrame: number | null }> {
  const before = rendererMainThreadsMs();
  const result = (await page.evaluate(`(async () => {
    const el = ${analyzer};
    const shell = ${app};
    const times = [];
    const fades = new Set();
    const paint = el.paint.bind(el);
    el.paint = (now) => {
      const t0 = performance.now();
      paint(now);
      times.push(performance.now() - t0);
      fades.add(Math.round(el.curveMix * 10));
    };
    let present = false;
    const toggle = ${crossFade}
      ? setInterval(() => {
          present = !present;
          shell.dispatchEvent(new CustomEvent('vx-curve-presence', { detail: { side: 'start', control: 'ratio', source: 'hover', present }, bubbles: true, composed: true }));
        }, 150)
      : 0;
    await new Promise((r) => setTimeout(r, ${SECONDS} * 1000));
    clearInterval(toggle);
    el.paint = paint;
    const sorted = [...times].sort((a, b) => a - b);
    const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
    const canvas = el.shadowRoot.querySelector('canvas');
    return {
      frames: times.length,
      framesPerSecond: times.length / ${SECONDS},
      paintJsP50Ms: q(0.5),
      paintJsP95Ms: q(0.95),
      canvas: [canvas.width, canvas.height],
      stages: shell.stages,
      fadeSteps: fades.size,
    };
  })()`)) as Measurement;
  const after = rendererMainThreadsMs();
  const mainThreadCpuPerFrame = before === null || after === null ? null : (after - before) / result.frames;
  return { ...result, mainThreadCpuPerFrame };
}

describe.runIf(process.env.VANTOR_MEASURE)('analyser paint time (measurement)', () => {
  it.each([
    ['Large at 150 %', 1250, 600, 1.5],
    ['Medium at 100 %', 1000, 500, 1],
  ])(
    '%s with six stages, steady and while the curve view cross-fades',
    async (label, width, height, zoom) => {
      const page = await openAt(width, height, zoom);
      const steady = await measure(page, false);
      const fading = await measure(page, true);
      console.log(`analyser, ${label}, steady:`, JSON.stringify(steady));
      console.log(`analyser, ${label}, cross-fading:`, JSON.stringify(fading));
      expect(steady.frames).toBeGreaterThan(0);
      expect(steady.stages).toBe(6);
      expect(fading.fadeSteps).toBeGreaterThan(2); // the curve view really was cross-fading
      await page.close();
    },
    60_000,
  );
});
