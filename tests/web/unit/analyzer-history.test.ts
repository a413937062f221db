import { describe, expect, it } from 'vitest';
import { AnalyzerHistory, COLUMN_INTERVAL_MS } from '../../../web/src/analyzer/analyzer-history';
import type { HistoryBatch } from '../../../web/src/analyzer/analyzer-frames';

const L = 300;

interface FrameFill {
  input?: (f: number) => number;
  stageCount?: number;
  chainDownward?: number;
  startDownward?: number;
  endDownward?: number;
  /** Per-stage accumulated downward gain; omitted means no per-stage figures. */
  cumulativeDownward?: number[];
}

function makeBatch(sequence: number, frames: number, fill: FrameFill = {}): HistoryBatch {
  const series = (value: (f: number) => number) => Float32Array.from({ length: frames }, (_, f) => value(f));
  const constant = (value = 0) => series(() => value);
  const batch: HistoryBatch = {
    sequence,
    input: series(fill.input ?? (() => 0.5)),
    output: constant(0.4),
    stageCount: Int16Array.from({ length: frames }, () => fill.stageCount ?? 1),
    chainDownward: constant(fill.chainDownward),
    chainUpward: constant(),
    startDownward: constant(fill.startDownward),
    startUpward: constant(),
    endDownward: constant(fill.endDownward),
    endUpward: constant(),
  };
  if (fill.cumulativeDownward) {
    const stages = fill.cumulativeDownward;
    batch.cumulativeDownwardByStage = Array.from({ length: 6 }, (_, k) =>
      constant(stages[Math.min(k, stages.length - 1)]),
    );
    batch.cumulativeUpwardByStage = Array.from({ length: 6 }, () => constant());
  }
  return batch;
}

/** Ticks at the display rate from `from` to `to` (ms), returning the last tick time. */
function tickThrough(history: AnalyzerHistory, from: number, to: number, step = COLUMN_INTERVAL_MS): number {
  let now = from;
  while (now + step <= to) {
    now += step;
    history.tick(now);
  }
  return now;
}

describe('analyser history', () => {
  it('shows a full view at once when a whole history arrives on a fresh instance', () => {
    const history = new AnalyzerHistory(L);
    history.append(makeBatch(300, 300, { input: (f) => (f + 1) / 1000 }), 1000);
    const view = history.view;
    expect(view.offset).toBe(0);
    // Column 0 lies one column left of the canvas; columns 1..L span it.
    expect(view.input[0]).toBe(0);
    for (let i = 1; i <= L; i++) expect(view.input[i]).toBeCloseTo(i / 1000, 6);
  });

  it('ignores a batch whose sequence is not newer', () => {
    const history = new AnalyzerHistory(L);
    history.append(makeBatch(10, 10), 0);
    history.append(makeBatch(10, 10, { input: () => 0.9 }), 5);
    history.append(makeBatch(8, 4, { input: () => 0.9 }), 6);
    expect(history.written).toBe(10);
    history.append(makeBatch(12, 2, { input: () => 0.9 }), 7);
    expect(history.written).toBe(12);
  });

  it('adds only the new frames of a resent batch, but takes a whole resent history as the view', () => {
    const history = new AnalyzerHistory(L);
    history.append(makeBatch(100, 100, { input: (f) => f / 1000 }), 0);
    // After a resync the bridge resends everything it holds: 100 old frames (marked here) and 20 new ones.
    history.append(makeBatch(120, 120, { input: (f) => f / 1000 + (f < 100 ? 0.5 : 0) }), 300);
    expect(history.written).toBe(120);
    history.tick(340); // the painter caught up after a pause: the view jumps to the newest column
    const view = history.view;
    expect(view.input[L]).toBeCloseTo(119 / 1000, 6);
    expect(view.input[L - 20]).toBeCloseTo(99 / 1000, 6);
    // A full ring replaces the view even when most of it was shown before.
    history.append(makeBatch(420, 300, { input: (f) => 0.5 + f / 1000 }), 20);
    expect(history.readPosition).toBe(history.written - 1);
    expect(view.input[1]).toBeCloseTo(0.5, 6);
    expect(view.input[L]).toBeCloseTo(0.5 + 299 / 1000, 6);
  });

  it('keeps scrolling without writing columns during the 50 ms grace, then writes silent columns', () => {
    const history = new AnalyzerHistory(L);
    history.append(makeBatch(20, 20, { chainDownward: 6, stageCount: 1 }), 0);
    let now = tickThrough(history, 0, 45);
    expect(history.written).toBe(20);
    now = 60;
    history.tick(now);
    // The first silent tick owes columns for all 60 ms since the last frame.
    expect(history.written).toBe(23);
    tickThrough(history, now, 400);
    const view = history.view;
    for (let i = L - 3; i <= L; i++) {
      expect(view.sequence[i]).toBeGreaterThanOrEqual(20);
      expect(view.input[i]).toBe(0);
      expect(view.outputL[i]).toBe(0);
    }
  });

  it('decays each stage with its own release time when per-stage figures exist', () => {
    const history = new AnalyzerHistory(L);
    history.setReleaseTimes(100, 400);
    // Two stages: the start stage takes 6 dB, the end stage 4 dB more.
    history.append(
      makeBatch(10, 10, {
        stageCount: 2,
        chainDownward: 10,
        startDownward: 6,
        endDownward: 4,
        cumulativeDownward: [6, 10],
      }),
      0,
    );
    tickThrough(history, 0, 500);
    const view = history.view;
    let checked = 0;
    for (let i = 0; i <= L; i++) {
      const released = view.sequence[i] - 9; // columns decayed since the last frame
      if (released < 1 || released > 20) continue;
      const start = 6 * Math.exp((-released * COLUMN_INTERVAL_MS) / 100);
      const end = 4 * Math.exp((-released * COLUMN_INTERVAL_MS) / 400);
      expect(view.startDownward[i]).toBeCloseTo(start, 4);
      expect(view.endDownward[i]).toBeCloseTo(end, 4);
      expect(view.chainDownward[i]).toBeCloseTo(start + end, 4);
      expect(view.cumulativeDownward[i * 6]).toBeCloseTo(start, 4);
      expect(view.cumulativeDownward[i * 6 + 1]).toBeCloseTo(start + end, 4);
      expect(view.chainDownwardEndWeight[i]).toBeCloseTo(end / (start + end), 4);
      checked++;
    }
    expect(checked).toBe(20);
  });

  it('decays the chain with the geometric middle of both releases without per-stage figures, down to zero', () => {
    const history = new AnalyzerHistory(L);
    history.setReleaseTimes(50, 200);
    history.append(makeBatch(10, 10, { chainDownward: 8, startDownward: 8, endDownward: 8 }), 0);
    let now = tickThrough(history, 0, 300);
    const view = history.view;
    const released = 10;
    const i = view.sequence.indexOf(9 + released);
    expect(i).toBeGreaterThan(0);
    const t = released * COLUMN_INTERVAL_MS;
    expect(view.chainDownward[i]).toBeCloseTo(8 * Math.exp(-t / 100), 4);
    expect(view.startDownward[i]).toBeCloseTo(8 * Math.exp(-t / 50), 4);
    expect(view.endDownward[i]).toBeCloseTo(8 * Math.exp(-t / 200), 4);
    now = tickThrough(history, now, 5000);
    expect(view.chainDownward[L]).toBe(0);
    expect(view.endDownward[L]).toBe(0);
  });

  it('bends the scroll speed by at most 12 % to stay one column behind', () => {
    const history = new AnalyzerHistory(L);
    let sequence = 1;
    history.append(makeBatch(sequence, 1), 0);
    let now = 0;
    // Steady feed: one frame per tick keeps the read position at the newest column.
    for (let k = 0; k < 120; k++) {
      now += COLUMN_INTERVAL_MS;
      history.append(makeBatch(++sequence, 1), now);
      history.tick(now);
    }
    expect(Math.abs(history.written - 1 - history.readPosition)).toBeLessThanOrEqual(1);

    // A burst of 40 frames: the read position may speed up by 12 % at most.
    sequence += 40;
    history.append(makeBatch(sequence, 40), now);
    const before = history.readPosition;
    now += COLUMN_INTERVAL_MS;
    history.tick(now);
    expect(history.readPosition - before).toBeCloseTo(1.12, 9);

    // Ahead of the data (a stalled feed inside the grace time): slow down by 12 % at most.
    const ahead = new AnalyzerHistory(L);
    ahead.append(makeBatch(1, 1), 0);
    ahead.tick(COLUMN_INTERVAL_MS * 1.5);
    const start = ahead.readPosition;
    ahead.tick(COLUMN_INTERVAL_MS * 2.5);
    expect(ahead.readPosition - start).toBeGreaterThanOrEqual(0.88 - 1e-9);
    expect(ahead.readPosition - start).toBeLessThan(1);
  });

  it('fills a painter stall longer than 250 ms with release columns and jumps to the present', () => {
    const history = new AnalyzerHistory(L);
    history.append(makeBatch(5, 5, { chainDownward: 3 }), 0);
    history.tick(10);
    history.tick(1010);
    // About one second of columns was owed.
    expect(history.written).toBe(5 + 60);
    expect(history.readPosition).toBe(history.written - 1);
  });
});
