import { describe, expect, it } from 'vitest';
import {
  CalloutTracker,
  DOWN,
  UP,
  formatDbLabel,
  placeCalloutBox,
  type Callout,
  type Direction,
} from '../../../web/src/analyzer/analyzer-callouts';
import { emptyBox, type Box } from '../../../web/src/analyzer/analyzer-labels';
import { HistoryView } from '../../../web/src/analyzer/analyzer-history';
import { easeStagePosition, mixOklch, parseColor } from '../../../web/src/analyzer/analyzer-colors';

const COLUMNS = 301;

/** A view whose first column shows frame `first`, columns 3 px apart, labels anchored on the column. */
function viewFrom(first: number): HistoryView {
  const view = new HistoryView(COLUMNS);
  for (let i = 0; i < COLUMNS; i++) view.sequence[i] = first + i;
  return view;
}
const place = (callout: Callout, column: number) => {
  callout.x = column * 3;
  callout.y = callout.direction === DOWN ? 0 : 200;
};
const live = (tracker: CalloutTracker) =>
  tracker.labels
    .filter((l) => l.live)
    .map((l) => ({ sequence: l.sequence, text: l.text, direction: l.direction }));

describe('analyser labels', () => {
  it.each([
    [-6, '\u22126'],
    [-4.5, '\u22124.5'],
    [3, '+3'],
    [0, '0'],
    [-0, '0'],
  ])('formats %d dB as %s', (value, text) => {
    expect(formatDbLabel(value)).toBe(text);
  });

  it('labels the largest peaks, spaced apart, ignoring the edges and the newest 100 ms', () => {
    const down = new Float32Array(COLUMNS);
    const up = new Float32Array(COLUMNS);
    down[1] = 30; // too close to the old edge
    down[298] = 30; // newest columns
    down[40] = 9;
    down[45] = 12; // beats its neighbour 40, 5 columns away
    down[100] = 6;
    down[200] = 3;
    up[150] = 4.25;
    const tracker = new CalloutTracker();
    tracker.update(viewFrom(1000), 'chain', down, up, place);
    expect(live(tracker)).toEqual([
      { sequence: 1045, text: '\u221212.0', direction: DOWN },
      { sequence: 1100, text: '\u22126.0', direction: DOWN },
      { sequence: 1150, text: '+4.3', direction: UP },
      { sequence: 1200, text: '\u22123.0', direction: DOWN },
    ]);
  });

  it('keeps a label while its column is in view and drops it with the series', () => {
    const down = new Float32Array(COLUMNS);
    down[20] = 8;
    const tracker = new CalloutTracker();
    tracker.update(viewFrom(0), 'chain', down, new Float32Array(COLUMNS), place);
    expect(live(tracker)).toHaveLength(1);
    // Scrolled by 10 columns: the peak moved to column 10 and no longer is one, but the label stays.
    tracker.update(viewFrom(10), 'chain', new Float32Array(COLUMNS), new Float32Array(COLUMNS), place);
    expect(live(tracker)).toEqual([{ sequence: 20, text: '\u22128.0', direction: DOWN }]);
    tracker.update(viewFrom(25), 'chain', new Float32Array(COLUMNS), new Float32Array(COLUMNS), place);
    expect(live(tracker)).toHaveLength(0);
    tracker.update(viewFrom(0), 'chain', down, new Float32Array(COLUMNS), place);
    tracker.update(viewFrom(0), 'start', new Float32Array(COLUMNS), new Float32Array(COLUMNS), place);
    expect(live(tracker)).toHaveLength(0);
  });
});

describe('peak label placement', () => {
  // A 600 x 366 analyser: the stage plate on the bottom centre, a grid label at the right, the range control.
  const W = 600;
  const H = 366;
  const box = (left: number, top: number, right: number, bottom: number): Box => ({
    left,
    top,
    right,
    bottom,
  });
  const plate = box(227, 268, 373, 366);
  const gridLabel = box(570, 84.5, 595, 98.5);
  const range = box(543, 330, 591, 357);
  const keepClear = [gridLabel, plate, range];
  const place = (x: number, y: number, direction: Direction, clear: Box[] = keepClear) => {
    const out = emptyBox();
    return placeCalloutBox(out, x, y, direction, W, H, clear) ? out : null;
  };

  it.each([
    ['below a downward point', 100, 50, DOWN, box(74, 64, 126, 82)],
    ['above an upward point', 100, 300, UP, box(74, 268, 126, 286)],
    ['above a downward point that would sit on the plate', 300, 259, DOWN, box(274, 227, 326, 245)],
    ['above a downward point that would cover a grid label', 570, 70, DOWN, box(544, 38, 596, 56)],
    ['slid clear of the plate when its point is on it', 240, 300, UP, box(173, 268, 225, 286)],
  ] as const)('goes %s', (_, x, y, direction, expected) => {
    expect(place(x, y, direction)).toEqual(expected);
  });

  it('stays inside the canvas, and gives up when nothing near is clear', () => {
    expect(place(2, 2, DOWN, [])).toEqual(box(4, 16, 56, 34));
    const everywhere = [box(0, 0, W, H)];
    expect(place(300, 100, DOWN, everywhere)).toBeNull();
  });
});

describe('stage colours', () => {
  it('parses computed colours', () => {
    expect(parseColor('rgb(255, 121, 22)')).toEqual([255, 121, 22]);
    expect(parseColor('rgb(0 120 255 / 0.5)')).toEqual([0, 120, 255]);
    expect(parseColor('#009eaa')).toEqual([0, 158, 170]);
    expect(parseColor('var(--x)')).toBeNull();
  });

  it('mixes in OKLCH with the ends exact and eases the middle stages towards them', () => {
    expect(mixOklch([255, 121, 22], [0, 120, 255], 0)).toEqual([255, 121, 22]);
    expect(mixOklch([255, 121, 22], [0, 120, 255], 1)).toEqual([0, 120, 255]);
    expect(easeStagePosition(0.5)).toBeCloseTo(0.5, 12);
    expect(easeStagePosition(0.25)).toBeCloseTo(0.5 * 0.5 ** 2.6, 12);
    expect(easeStagePosition(0.75)).toBeCloseTo(1 - 0.5 * 0.5 ** 2.6, 12);
  });
});
