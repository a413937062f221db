import { describe, expect, it } from 'vitest';
import { addPreviewAt, hitBands, pressedBand } from '../../../web/src/sidechain/eq-hit';
import { defaultEqBands, type EqBand } from '../../../web/src/sidechain/eq-band';
import { EqGeometry } from '../../../web/src/sidechain/eq-geometry';
import { combinedSections } from '../../../web/src/sidechain/eq-response';

const geometry = new EqGeometry(560, 176);
const FS = 48000;

describe('EQ pointer targets', () => {
  it('finds the nodes within 30 px, nearest first, ignoring inactive bands', () => {
    const bands = defaultEqBands(); // band 1: high-pass at 100 Hz; band 2: peak at 1 kHz; 3..6 inactive at 1 kHz
    const node = geometry.nodePosition(bands[1]);
    expect(hitBands(bands, geometry, node)).toEqual([1]);
    expect(hitBands(bands, geometry, { x: node.x + 29, y: node.y })).toEqual([1]);
    expect(hitBands(bands, geometry, { x: node.x + 31, y: node.y })).toEqual([]);
    const stacked: EqBand[] = bands.map((b, i) => (i === 2 ? { ...b, active: true, freq: 1100 } : b));
    expect(hitBands(stacked, geometry, geometry.nodePosition(stacked[2]))).toEqual([2, 1]);
  });

  it.each([
    ['nothing shown: the nearest', [3, 1, 4], null, false, 3],
    ['shown and unpinned: stays with it', [3, 1, 4], 4, false, 4],
    ['shown and pinned: the next in index order', [3, 1, 4], 3, true, 4],
    ['pinned on the last: cycles to the first', [3, 1, 4], 4, true, 1],
    ['shown band not under the pointer: the nearest', [3, 1], 5, true, 3],
  ] as const)('a press on stacked nodes, %s', (_name, hits, shown, pinned, expected) => {
    expect(pressedBand(hits, shown, pinned)).toBe(expected);
  });

  it('previews a new band on the curve with the shape its frequency calls for, and none when all bands exist', () => {
    const bands = defaultEqBands();
    const sections = combinedSections(bands, FS);
    const onCurve = { x: geometry.x(60), y: geometry.y(0) };
    expect(addPreviewAt(bands, sections, FS, geometry, onCurve)).toMatchObject({ index: 2, shape: 'ls' });
    expect(addPreviewAt(bands, sections, FS, geometry, { x: onCurve.x, y: onCurve.y + 23 })).toBeNull();
    expect(addPreviewAt(bands, sections, FS, geometry, { x: 2, y: onCurve.y })).toBeNull(); // outside the plot
    const full = bands.map((b) => ({ ...b, active: true }));
    expect(addPreviewAt(full, combinedSections(full, FS), FS, geometry, onCurve)).toBeNull();
  });
});
