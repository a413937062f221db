import { describe, expect, it, vi } from 'vitest';
import { EditTracker } from '../../../web/src/bridge/edit-tracker';

function setup() {
  const log: string[] = [];
  vi.useFakeTimers();
  const t = new EditTracker({ begin: () => log.push('begin'), end: () => log.push('end') });
  return { t, log };
}

describe('edit tracker', () => {
  it('a drag is one begin/end pair', () => {
    const { t, log } = setup();
    t.beginContinuous();
    t.beginContinuous();
    t.endContinuous();
    t.endContinuous();
    expect(log).toEqual(['begin', 'end']);
  });

  it('a wheel burst closes 350 ms after its last step', () => {
    const { t, log } = setup();
    t.wheel('a');
    vi.advanceTimersByTime(300);
    t.wheel('a');
    vi.advanceTimersByTime(349);
    expect(log).toEqual(['begin']);
    vi.advanceTimersByTime(1);
    expect(log).toEqual(['begin', 'end']);
    expect(t.mode).toBe('idle');
  });

  it('a wheel step from another source finishes the open wheel edit first', () => {
    const { t, log } = setup();
    t.wheel('a');
    t.wheel('b');
    expect(log).toEqual(['begin', 'end', 'begin']);
  });

  it('wheel is ignored while continuous; continuous finishes a wheel edit', () => {
    const { t, log } = setup();
    t.wheel('a');
    t.beginContinuous();
    t.wheel('a');
    vi.advanceTimersByTime(1000);
    expect(log).toEqual(['begin', 'end', 'begin']);
    t.endContinuous();
    expect(log).toEqual(['begin', 'end', 'begin', 'end']);
  });

  it('finish closes any open edit and cancels the wheel timer', () => {
    const { t, log } = setup();
    t.finish();
    t.wheel('a');
    t.finish();
    vi.advanceTimersByTime(1000);
    expect(log).toEqual(['begin', 'end']);
  });

  it('a discrete change gets its own pair unless an edit is open', () => {
    const { t, log } = setup();
    t.discrete(() => log.push('set'));
    t.beginContinuous();
    t.discrete(() => log.push('set'));
    t.endContinuous();
    expect(log).toEqual(['begin', 'set', 'end', 'begin', 'set', 'end']);
  });
});
