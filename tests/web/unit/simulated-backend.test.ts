import { afterEach, describe, expect, it, vi } from 'vitest';
import { HISTORY_LIMIT, SIM_PRESETS, SimulatedBackend } from '../../../web/src/bridge/simulated';
import { ALL_PARAM_IDS } from '../../../web/src/bridge/params';
import type { HostState } from '../../../web/src/bridge/types';

const make = () => {
  let now = 0;
  const b = new SimulatedBackend({ autoStart: false, now: () => now });
  return { b, advance: (ms: number) => (now += ms) };
};

afterEach(() => vi.useRealTimers());

describe('simulated backend', () => {
  it('starts with 70 parameters and answers "ready" with the state', async () => {
    const { b } = make();
    expect(ALL_PARAM_IDS).toHaveLength(70);
    expect(new Set(ALL_PARAM_IDS).size).toBe(70);
    for (const id of ALL_PARAM_IDS) expect(b.param(id).get()).toBeTypeOf('number');
    expect(b.param('startRatio').get()).toBeCloseTo(0.5, 9);
    expect(b.param('stageCount').get()).toBeCloseTo(0.4, 9);
    const states: HostState[] = [];
    b.onState((s) => states.push(s));
    await Promise.resolve();
    expect(states[0]).toMatchObject({
      presetName: 'Default',
      slotAB: 'A',
      canUndo: false,
      canRedo: false,
      scBandMask: 3,
    });
    expect(states[0].presetPaths).toHaveLength(10);
  });

  it('a grouped drag is one undo step; a lone param is its own step', () => {
    const { b } = make();
    b.beginEdit();
    for (let i = 1; i <= 10; i++) b.param('startRatio').set(0.5 + i / 100);
    b.endEdit();
    expect(b.undoDepth).toBe(1);
    b.param('endRatio').set(0.9);
    expect(b.undoDepth).toBe(2);
    b.beginEdit();
    b.endEdit();
    expect(b.undoDepth).toBe(2);
  });

  it('undo and redo restore values and notify subscribers', () => {
    const { b } = make();
    const seen: number[] = [];
    b.param('startRatio').subscribe((v) => seen.push(v));
    b.beginEdit();
    b.param('startRatio').set(0.7);
    b.param('startRatio').set(0.8);
    b.endEdit();
    b.action('undo');
    expect(b.param('startRatio').get()).toBeCloseTo(0.5, 9);
    expect(b.canRedo).toBe(true);
    b.action('redo');
    expect(b.param('startRatio').get()).toBeCloseTo(0.8, 9);
    expect(seen.at(-1)).toBeCloseTo(0.8, 9);
    expect(b.canRedo).toBe(false);
  });

  it('undo during a drag closes the drag first', () => {
    const { b } = make();
    b.beginEdit();
    b.param('startKnee').set(0.9);
    b.action('undo');
    expect(b.param('startKnee').get()).toBeCloseTo(0.25, 9);
    expect(b.undoDepth).toBe(0);
  });

  it('keeps at most 100 steps, and a new edit clears redo', () => {
    const { b } = make();
    for (let i = 0; i < HISTORY_LIMIT + 20; i++) b.param('input').set((i % 50) / 100 + 0.01);
    expect(b.undoDepth).toBe(HISTORY_LIMIT);
    b.action('undo');
    expect(b.canRedo).toBe(true);
    b.param('output').set(0.1);
    expect(b.canRedo).toBe(false);
  });

  it('A/B, copy and presets', () => {
    const { b } = make();
    b.param('startThreshold').set(0.2);
    b.action('ab', { slot: 'B' });
    b.param('startThreshold').set(0.9);
    b.action('ab', { slot: 'A' });
    expect(b.param('startThreshold').get()).toBeCloseTo(0.2, 9);
    b.action('ab', { slot: 'B' });
    expect(b.param('startThreshold').get()).toBeCloseTo(0.9, 9);
    b.action('copy');
    b.action('ab', { slot: 'A' });
    expect(b.param('startThreshold').get()).toBeCloseTo(0.9, 9);
    const states: HostState[] = [];
    b.onState((s) => states.push(s));
    b.action('preset', { step: 1 });
    expect(states.at(-1)).toMatchObject({
      presetName: 'Bus Glue',
      presetPath: SIM_PRESETS[1].path,
      presetDirty: false,
    });
    b.action('preset', { step: -1 });
    b.action('preset', { step: -1 });
    expect(states.at(-1)!.presetPath).toBe(SIM_PRESETS[9].path);
    b.param('startMix').set(0.5);
    expect(states.at(-1)!.presetDirty).toBe(true);
    b.action('preset', { path: 'Default.pap' });
    expect(b.param('startMix').get()).toBe(1);
  });

  it('feeds frames at 60 Hz and curves while active', () => {
    const { b, advance } = make();
    const batches: number[] = [];
    let curves = 0;
    let alive = 0;
    b.onAnalyzerFrame((x) => batches.push(x.input.length));
    b.onCompressionCurve((c) => {
      curves++;
      expect(c.stage).toHaveLength(3);
    });
    b.onAnalyzerAlive(() => alive++);
    advance(1000);
    b.tick();
    expect(batches).toEqual([60]);
    b.tick();
    expect(alive).toBe(1);
    b.action('compressionCurve', { active: true });
    advance(17);
    b.tick();
    b.tick();
    expect(curves).toBe(1);
    b.param('startAttack').set(0.1);
    b.tick();
    expect(curves).toBe(1);
    b.param('startRatio').set(0.9);
    b.tick();
    expect(curves).toBe(2);
    b.action('analyzerResync');
    advance(17);
    b.tick();
    expect(batches.at(-1)).toBe(62); // the whole ring so far (62 frames < 300)
  });
});
