import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launch, openPage, undoDepth, type Session } from './page';

// The sidechain panel in the built page, on the simulated backend, in Debian's Chromium.
let s: Session;

beforeAll(async () => {
  s = await launch();
});

afterAll(async () => {
  await s?.close();
});

const app = `document.querySelector('vx-app')`;
const panel = `${app}.shadowRoot.querySelector('vx-sc-panel')`;
const eq = `${panel}.shadowRoot.querySelector('vx-eq')`;

interface Graph {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Opens the page with the sidechain panel open; returns the graph's box. */
async function openPanel(): Promise<{ page: Page; graph: Graph }> {
  const page = await openPage(s);
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.evaluate(
    `${app}.dispatchEvent(new CustomEvent('vx-action', { detail: { action: 'sidechain', active: true }, bubbles: true, composed: true }))`,
  );
  await page.waitForFunction(`!!${eq}?.shadowRoot?.querySelector('circle.node')`);
  const box = (await page.locator('vx-eq').boundingBox())!;
  return { page, graph: { left: box.x, top: box.y, width: box.width, height: box.height } };
}

/** Page position of a frequency and gain on the graph. */
const at = (g: Graph, freq: number, gain: number) => ({
  x: g.left + 6 + (Math.log(freq / 20) / Math.log(1000)) * (g.width - 12),
  y: g.top + 6 + (1 - (gain + 18) / 36) * (g.height - 12),
});

const bands = (page: Page) =>
  page.evaluate(`${app}.scBands`) as Promise<{ gain: number; active: boolean; freq: number }[]>;
const simulated = (page: Page, expression: string) => page.evaluate(`${app}.backend.${expression}`);
const hasPreview = (page: Page) =>
  page.evaluate(`!!${eq}.shadowRoot.querySelector('.add-preview')`) as Promise<boolean>;

describe('sidechain EQ graph', () => {
  it('offers to add a band on the curve only while a band is free', async () => {
    const { page, graph } = await openPanel();
    const sweep = [40, 300, 3000, 8000, 15000];
    const seen: boolean[] = [];
    for (const f of sweep) {
      const p = at(graph, f, 0); // the combined curve is flat at 0 dB
      await page.mouse.move(p.x, p.y);
      seen.push(await hasPreview(page));
    }
    expect(seen).toEqual([true, true, true, true, true]);

    await simulated(page, `action('scBandMask', { mask: 63 })`);
    await expect.poll(async () => (await bands(page)).every((b) => b.active)).toBe(true);
    for (const f of sweep) {
      const p = at(graph, f, 0);
      await page.mouse.move(p.x, p.y - 1);
      await page.mouse.move(p.x, p.y);
      expect(await hasPreview(page)).toBe(false);
      await page.mouse.dblclick(p.x, p.y);
    }
    // Double-clicking where a preview would be adds nothing either.
    expect(
      await simulated(page, `log.filter((a) => a.action === 'scBandMask' && a.mask !== 63).length`),
    ).toBe(0);
    await page.close();
  });

  it('creates a band by dragging the add preview, shaped by where it starts', async () => {
    const { page, graph } = await openPanel();
    const start = at(graph, 60, 0);
    await page.mouse.move(start.x, start.y);
    expect(await hasPreview(page)).toBe(true);
    const depth = await undoDepth(page);
    await page.mouse.down();
    await page.mouse.move(start.x, start.y - 30, { steps: 5 });
    await page.mouse.up();
    const created = (await page.evaluate(`${app}.scBands[2]`)) as {
      shape: string;
      active: boolean;
      freq: number;
      gain: number;
    };
    expect(created.active).toBe(true);
    expect(created.shape).toBe('ls');
    expect(created.freq).toBeCloseTo(60, 0);
    expect(created.gain).toBeCloseTo((30 * 36) / (graph.height - 12), 1);
    expect(await undoDepth(page)).toBe(depth + 1);
    await page.close();
  });

  it('moves a peak by 36 × 0.25 / (h − 12) dB per pixel with Shift', async () => {
    const { page, graph } = await openPanel();
    const node = at(graph, 1000, 0); // band 2: a peak at 1 kHz, 0 dB
    const step = (36 * 0.25) / (graph.height - 12);
    await page.mouse.move(node.x, node.y);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    await page.mouse.move(node.x, node.y + 4); // past the 3 px dead zone
    const first = (await bands(page))[1].gain;
    await page.mouse.move(node.x, node.y + 5);
    const second = (await bands(page))[1].gain;
    await page.keyboard.up('Shift');
    await page.mouse.up();
    expect(first).toBeCloseTo(-4 * step, 6);
    expect(first - second).toBeCloseTo(step, 6);
    expect((await bands(page))[1].freq).toBeCloseTo(1000, 3);
    await page.close();
  });

  it('closes the popover of a deleted band and clears its bit in one undo step', async () => {
    const { page, graph } = await openPanel();
    const node = at(graph, 1000, 0);
    await page.mouse.move(node.x, node.y);
    await page.waitForFunction(`${eq}.popoverBand === 1`);
    await page.mouse.click(node.x, node.y);
    expect(await page.evaluate(`${eq}.popoverPinned`)).toBe(true);
    const masksBefore = (await simulated(
      page,
      `log.filter((a) => a.action === 'scBandMask').length`,
    )) as number;
    const depth = await undoDepth(page);

    await page.locator('vx-eq-popover button[aria-label="Delete band"]').click();
    await expect
      .poll(() => page.evaluate(`${eq}.shadowRoot.querySelector('vx-eq-popover') === null`))
      .toBe(true);
    expect((await bands(page))[1].active).toBe(false);
    expect(await simulated(page, `log.filter((a) => a.action === 'scBandMask').length`)).toBe(
      masksBefore + 1,
    );
    expect(await simulated(page, `log.filter((a) => a.action === 'scBandMask').at(-1).mask`)).toBe(1);
    expect(await undoDepth(page)).toBe(depth + 1);

    await page.mouse.click(graph.left + graph.width - 20, graph.top + graph.height - 10);
    await page.keyboard.press('Control+z');
    await expect.poll(async () => (await bands(page))[1].active).toBe(true);
    await page.close();
  });
});

describe('sidechain band popover and wheel', () => {
  it('types a frequency after a double-click on a node, and Escape closes the popover before the panel', async () => {
    const { page, graph } = await openPanel();
    const node = at(graph, 1000, 0);
    await page.mouse.dblclick(node.x, node.y);
    const editor = page.locator('vx-eq-popover vx-value-editor input');
    await expect.poll(() => editor.count()).toBe(1);
    const depth = await undoDepth(page);
    await editor.fill('2.5 kHz');
    await editor.press('Enter');
    await expect.poll(async () => (await bands(page))[1].freq).toBeCloseTo(2500, 6);
    expect(await undoDepth(page)).toBe(depth + 1);

    await page.mouse.move(graph.left + 40, graph.top + 10); // pinned: leaving does not close it
    await page.keyboard.press('Escape');
    await expect.poll(() => page.evaluate(`${eq}.popoverBand`)).toBe(null);
    expect(await page.evaluate(`${app}.scOpen`)).toBe(true);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.evaluate(`${app}.scOpen`)).toBe(false);
    await page.close();
  });

  it("steps a pass filter's slope once per 30 wheel units and sweeps a peak's q", async () => {
    const { page, graph } = await openPanel();
    const highPass = at(graph, 100, 0); // band 1: 12 dB/oct, q 1, node on the 0 dB line
    await page.mouse.move(highPass.x, highPass.y);
    await page.mouse.wheel(0, 20); // less than one step
    expect(await page.evaluate(`${app}.scBands[0].slope`)).toBe(1);
    await page.waitForTimeout(450); // a pause starts the count afresh
    await page.mouse.wheel(0, 40);
    await expect.poll(() => page.evaluate(`${app}.scBands[0].slope`)).toBe(0);
    await page.waitForTimeout(450);
    await page.mouse.wheel(0, -60);
    await expect.poll(() => page.evaluate(`${app}.scBands[0].slope`)).toBe(2);

    const peak = at(graph, 1000, 0);
    await page.mouse.move(peak.x, peak.y);
    await page.mouse.wheel(0, 50);
    await expect.poll(() => page.evaluate(`${app}.scBands[1].q`)).toBeCloseTo(0.5, 9);
    await page.close();
  });
});

describe('sidechain spectrum', () => {
  /** Serves a flat -40 dB spectrum at the given rate to the panel; returns the highest drawn frequency. */
  async function highestDrawnFrequency(page: Page, graph: Graph, rate: number): Promise<number> {
    await page.evaluate(
      `(() => {
        const body = new Float32Array(1025).fill(-40);
        body[0] = ${rate};
        ${panel}.spectrumSource = async () => body.buffer.slice(0);
      })()`,
    );
    await page.waitForFunction(`(${eq}.spectrumRate === ${rate})`);
    await page.waitForFunction(`!!${eq}.shadowRoot.querySelector('.spectrum-line')?.getAttribute('d')`);
    const d = (await page.evaluate(
      `${eq}.shadowRoot.querySelector('.spectrum-line').getAttribute('d')`,
    )) as string;
    const last = d.trim().split(/[ C]/).pop()!.split(',').map(Number);
    return 20 * 1000 ** ((last[0] - 6) / (graph.width - 12));
  }

  it('draws the spectrum up to 20 kHz at 44.1 kHz and up to 16 kHz at 32 kHz', async () => {
    const { page, graph } = await openPanel();
    expect(await highestDrawnFrequency(page, graph, 44100)).toBeCloseTo(20000, -1);
    expect(await highestDrawnFrequency(page, graph, 32000)).toBeCloseTo(16000, -1);
    await page.close();
  });

  it('keeps one request outstanding and the last good spectrum when a body is rejected', async () => {
    const { page } = await openPanel();
    const result = await page.evaluate(`(async () => {
      const el = ${panel};
      const good = new Float32Array(1025).fill(-50);
      good[0] = 48000;
      let calls = 0;
      let release;
      el.spectrumSource = () => { calls++; return new Promise((resolve) => { release = () => resolve(good.buffer.slice(0)); }); };
      const wait = (ms) => new Promise((r) => setTimeout(r, ms));
      await wait(50);
      calls = 0;
      release(); // the request started before the swap ends
      await wait(200);
      const whilePending = calls;
      release();
      await wait(100);
      const afterAnswer = calls;
      // Rejected bodies (not a multiple of 4 bytes, a NaN rate) leave the spectrum alone.
      const loudButInvalid = new Float32Array(1025).fill(-10);
      loudButInvalid[0] = NaN;
      let rejected = 0;
      el.spectrumSource = async () => (rejected++ % 2 ? new ArrayBuffer(4102) : loudButInvalid.buffer.slice(0));
      release();
      await wait(150);
      const eqEl = ${eq};
      return { whilePending, afterAnswer, consulted: rejected >= 2, rate: eqEl.spectrumRate, level: eqEl.spectrum?.[10] };
    })()`);
    expect(result).toEqual({ whilePending: 1, afterAnswer: 2, consulted: true, rate: 48000, level: -50 });
    await page.close();
  });
});
