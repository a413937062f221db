import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { PAGE_URL, centreOf, launch, type Session } from './page';

let s: Session;
beforeAll(async () => {
  s = await launch();
});
afterAll(async () => {
  await s?.close();
});

/** A stand-in for JUCE's native integration object: records what the page sends, delivers events. */
const fakeJuce = () => {
  const listeners = new Map<string, Array<(p: unknown) => void>>();
  const sent: Array<[string, any]> = [];
  (window as any).__sent = sent;
  (window as any).__JUCE__ = {
    backend: {
      emitEvent: (id: string, payload: unknown) => sent.push([id, JSON.parse(JSON.stringify(payload))]),
      addEventListener: (id: string, fn: (p: unknown) => void) => {
        if (!listeners.has(id)) listeners.set(id, []);
        listeners.get(id)!.push(fn);
        return [id, fn];
      },
      emitByBackend: (id: string, text: string) => listeners.get(id)?.forEach((fn) => fn(JSON.parse(text))),
    },
  };
  (window as any).__emit = (id: string, payload: unknown) => listeners.get(id)?.forEach((fn) => fn(payload));
};

async function openInPlugin(): Promise<Page> {
  const page = await s.context.newPage();
  await page.addInitScript(fakeJuce);
  await page.goto(PAGE_URL);
  await page.waitForFunction(
    () => !!document.querySelector('vx-app')?.shadowRoot?.querySelector('vx-bottom-bar'),
  );
  return page;
}

const sent = (page: Page) => page.evaluate(() => (window as any).__sent as Array<[string, any]>);
const actionsSent = async (page: Page) =>
  (await sent(page)).filter(([id]) => id === 'action').map(([, p]) => p);
const emit = (page: Page, id: string, payload: unknown) =>
  page.evaluate(([i, p]) => (window as any).__emit(i, p), [id, payload] as const);

describe('inside the plug-in (window.__JUCE__ present)', () => {
  it('sends "ready" first and shows what the native side sends', async () => {
    const page = await openInPlugin();
    const first = (await sent(page))[0];
    expect(first).toEqual(['ready', {}]);
    await emit(page, 'param', { id: 'startRatio', value: 0.75 });
    await emit(page, 'param', { id: 'stageCount', value: 1 });
    await emit(page, 'param', { id: 7, value: 0.2 });
    await emit(page, 'state', {
      presetName: 'Kick Snap',
      presetDirty: true,
      canUndo: true,
      baseWidth: 1250,
      windowHeight: 600,
      baseHeight: 840,
      scale: 1.25,
    });
    const app = await page.evaluate(() => {
      const a = document.querySelector('vx-app') as any;
      return {
        ratio: a.start.ratio,
        stages: a.stages,
        preset: a.preset,
        dirty: a.presetDirty,
        scOpen: a.scOpen,
        w: a.windowWidth,
        scale: a.scaleStep,
      };
    });
    expect(app).toEqual({
      ratio: 0.75,
      stages: 6,
      preset: 'Kick Snap',
      dirty: true,
      scOpen: true,
      w: 1250,
      scale: 1.25,
    });
    expect(await page.locator('vx-top-bar .preset .name').textContent()).toContain('Kick Snap*');
    await emit(page, 'state', { baseHeight: 600 });
    expect(await page.evaluate(() => (document.querySelector('vx-app') as any).scOpen)).toBe(false);
    await page.close();
  });

  it('a knob drag sends historyBegin, params and historyEnd; the preset name opens the native menu', async () => {
    const page = await openInPlugin();
    const c = await centreOf(page, 'vx-bookend[side="end"] vx-knob[label="RATIO"] .knob');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 30, { steps: 5 });
    await page.mouse.up();
    const log = await sent(page);
    const begin = log.findIndex(([id, p]) => id === 'action' && p.action === 'historyBegin');
    const end = log.findIndex(([id, p]) => id === 'action' && p.action === 'historyEnd');
    const params = log.filter(([id, p]) => id === 'param' && p.id === 'endRatio');
    expect(begin).toBeGreaterThan(0);
    expect(end).toBeGreaterThan(begin);
    expect(params.length).toBeGreaterThan(0);
    expect(params.at(-1)![1].value).toBeCloseTo(0.65, 3);
    await page.locator('vx-top-bar .preset .name').click();
    const menu = (await actionsSent(page)).find((a) => a.action === 'presetMenu');
    expect(menu).toMatchObject({ anchorX: expect.any(Number), anchorWidth: expect.any(Number) });
    expect(await page.locator('vx-top-bar .menu').count()).toBe(0);
    await page.close();
  });

  it('the cursor watcher sends each cursor name once per change', async () => {
    const page = await openInPlugin();
    const c = await centreOf(page, 'vx-bookend[side="start"] vx-knob[label="RATIO"] .knob');
    await page.mouse.move(c.x, c.y);
    await page.mouse.move(c.x + 2, c.y + 2);
    await page.mouse.move(c.x + 4, c.y + 1);
    await page.mouse.move(500, 25);
    const cursors = (await actionsSent(page)).filter((a) => a.action === 'cursor').map((a) => a.cursor);
    expect(cursors.filter((x) => x === 'ns-resize')).toHaveLength(1);
    await page.close();
  });

  it('validated analyser frames feed the meters; the watchdog asks for a resync when they stop', async () => {
    const page = await openInPlugin();
    const frames = {
      sequence: 10,
      input: [0.5, 0.6],
      output: [0.4, 0.5],
      stageCount: [3, 3],
      chainDownward: [1, 2],
      chainUpward: [0, 0],
      startDownward: [1, 1],
      startUpward: [0, 0],
      endDownward: [0, 1],
      endUpward: [0, 0],
      inStartL: 0.7,
      inStartR: 0.65,
    };
    await page.evaluate(
      (f) => (window as any).__JUCE__.backend.emitByBackend('analyzer', JSON.stringify(f)),
      frames,
    );
    const levels = await page.evaluate(() => {
      const a = document.querySelector('vx-app') as any;
      return [a.levelStart, a.levelStartR, a.levelEnd, a.levelSc];
    });
    expect(levels.slice(0, 3)).toEqual([0.7, 0.65, 0.7]);
    expect(levels[3]).toBeCloseTo(0.6, 6);
    await expect
      .poll(async () => (await actionsSent(page)).some((a) => a.action === 'analyzerResync'), {
        timeout: 4000,
      })
      .toBe(true);
    await page.close();
  });

  it('Control+Z sends undo after closing an open wheel edit', async () => {
    const page = await openInPlugin();
    const c = await centreOf(page, 'vx-bookend[side="start"] vx-knob[label="ATTACK"] .knob');
    await page.mouse.move(c.x, c.y);
    await page.mouse.wheel(0, -100);
    await page.keyboard.press('Control+z');
    const acts = (await actionsSent(page))
      .map((a) => a.action)
      .filter((a) => a.startsWith('history') || a === 'undo');
    expect(acts).toEqual(['historyBegin', 'historyEnd', 'undo']);
    await page.close();
  });
});
