import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  BookendFocus,
  CurvePresence,
  HintDelay,
  LinkWatchdog,
  normaliseCursor,
} from '../../../web/src/app/shell-logic';
import {
  eqFromNormalised,
  eqToNormalised,
  EQ_BAND_FIELDS,
  defaultEqBands,
} from '../../../web/src/bridge/eq-band-params';
import { balanceSegments } from '../../../web/src/controls/vx-focus-segments';
import { meterStep, levelFillShare } from '../../../web/src/bookend/meter';
import { HINTS } from '../../../web/src/bars/hints';

afterEach(() => vi.useRealTimers());

describe('curve presence', () => {
  it('is active while any presence is set; its side is the last one set', () => {
    const p = new CurvePresence();
    expect(p.report('start', 'ratio', 'hover', true)).toBe(true);
    expect(p.report('end', 'knee', 'pointer', true)).toBe(false);
    expect(p.side).toBe('end');
    expect(p.report('start', 'ratio', 'hover', false)).toBe(false);
    expect(p.clearPointer()).toBe(true);
    expect(p.active).toBe(false);
    p.report('start', 'stages', 'hover', true);
    expect(p.chainLevel).toBe(true);
  });
});

describe('bookend focus', () => {
  it('prefers edit, pointer or focus over hover, then the newest stamp', () => {
    const f = new BookendFocus();
    expect(f.focused).toBeNull();
    f.report('end', 'hover', true);
    expect(f.focused).toBe('end');
    f.report('start', 'focus', true);
    expect(f.focused).toBe('start');
    f.report('end', 'pointer', true);
    expect(f.focused).toBe('end');
    f.clearPointer();
    expect(f.focused).toBe('start');
    f.report('start', 'focus', false);
    expect(f.focused).toBe('end');
  });
});

describe('hint delay', () => {
  it('shows after 1500 ms, not 1400; a new report clears at once', () => {
    vi.useFakeTimers();
    const shown: Array<string | null> = [];
    const h = new HintDelay((k) => shown.push(k));
    h.report('ratio');
    vi.advanceTimersByTime(1400);
    expect(shown).toEqual([null]);
    vi.advanceTimersByTime(100);
    expect(shown).toEqual([null, 'ratio']);
    h.report('attack');
    expect(shown.at(-1)).toBeNull();
    h.report(null);
    vi.advanceTimersByTime(5000);
    expect(shown.at(-1)).toBeNull();
    h.report('mix', false);
    vi.advanceTimersByTime(5000);
    expect(shown.at(-1)).toBeNull();
  });

  it('has all 26 records', () => {
    expect(Object.keys(HINTS)).toHaveLength(26);
    expect(HINTS.power).toEqual({
      title: 'Bypass',
      text: 'Temporarily bypasses audio processing so you can compare the processed signal with the original.',
    });
  });
});

describe('cursor names', () => {
  it('normalises the CSS cursor', () => {
    expect(normaliseCursor('pointer')).toBe('pointer');
    expect(normaliseCursor('row-resize')).toBe('ns-resize');
    expect(normaliseCursor('col-resize')).toBe('ew-resize');
    expect(normaliseCursor('vertical-text')).toBe('text');
    expect(normaliseCursor('url(x.png), pointer')).toBe('default');
    expect(normaliseCursor('e-resize, pointer')).toBe('ew-resize');
    expect(normaliseCursor('grab')).toBe('default');
  });
});

describe('link watchdog', () => {
  it('asks for a resync after 1200 ms of silence and then waits again', () => {
    let now = 0;
    const calls: number[] = [];
    const w = new LinkWatchdog(
      () => calls.push(now),
      () => now,
    );
    now = 800;
    w.check();
    w.feed();
    now = 1999;
    w.check();
    now = 2000;
    w.check();
    now = 2400;
    w.check();
    expect(calls).toEqual([2000]);
  });
});

describe('sidechain band mapping', () => {
  it('round-trips every field', () => {
    for (const b of defaultEqBands()) {
      for (const f of EQ_BAND_FIELDS) {
        const back = eqFromNormalised(f, eqToNormalised(f, b[f]));
        if (typeof back === 'number') expect(back).toBeCloseTo(b[f] as number, 6);
        else expect(back).toBe(b[f]);
      }
    }
    expect(eqToNormalised('freq', 1000)).toBeCloseTo(0.470605, 5);
  });
});

describe('balance segments and meters', () => {
  it('left/right and mid/side segments merge when touching', () => {
    expect(balanceSegments(0.5, false)).toEqual([[0, 1]]);
    expect(balanceSegments(0.75, false)).toEqual([[0.25, 1]]);
    expect(balanceSegments(0, false)).toEqual([[0, 0.5]]);
    const ms = balanceSegments(0.5, true);
    expect(ms).toHaveLength(1);
    expect(ms[0][0]).toBeCloseTo(0, 9);
    expect(ms[0][1]).toBeCloseTo(1, 9);
    expect(balanceSegments(1, true)).toEqual([
      [0, 1 / 3],
      [2 / 3, 1],
    ]);
  });

  it('meter ballistics: jump up, fall 24 dB/s, hold the peak', () => {
    expect(meterStep(0.2, 0.2, 0.8, 0.016)).toEqual([0.8, 0.8]);
    const [s, h] = meterStep(0.8, 0.8, 0, 0.05);
    expect(s).toBeCloseTo(0.775, 9);
    expect(h).toBe(0.8);
    expect(meterStep(0.8, 0.8, 0, 1)[0]).toBeCloseTo(0.75, 9);
    expect(levelFillShare(0)).toBe(100);
    expect(levelFillShare(0.5)).toBe(25);
    expect(levelFillShare(0.9)).toBe(25);
  });
});
