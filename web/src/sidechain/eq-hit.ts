import { firstFreeBand, shapeForNewBand, type EqBand, type EqShape } from './eq-band';
import type { EqGeometry } from './eq-geometry';
import { magnitudeToDb, sectionsMagnitude, type Section } from './eq-response';

/** Nodes within this distance of the pointer count as under it. */
export const NODE_HIT_RADIUS = 30;
/** The add preview appears this close (vertically) to the combined curve. */
export const PREVIEW_REACH = 22;

export interface Point {
  x: number;
  y: number;
}

/** Active bands whose node lies within reach, nearest first. */
export function hitBands(bands: readonly EqBand[], geometry: EqGeometry, at: Point): number[] {
  const hits: { index: number; distance: number }[] = [];
  bands.forEach((band, index) => {
    if (!band.active) return;
    const node = geometry.nodePosition(band);
    const distance = Math.hypot(node.x - at.x, node.y - at.y);
    if (distance <= NODE_HIT_RADIUS) hits.push({ index, distance });
  });
  return hits.sort((a, b) => a.distance - b.distance).map((hit) => hit.index);
}

/**
 * Which band a press on overlapping nodes takes: the band already shown
 * stays when unpinned; when pinned, repeated presses cycle through the
 * stacked bands in index order; otherwise the nearest.
 */
export function pressedBand(hits: readonly number[], shown: number | null, pinned: boolean): number {
  if (shown === null || !hits.includes(shown)) return hits[0];
  if (!pinned) return shown;
  const ordered = [...hits].sort((a, b) => a - b);
  return ordered[(ordered.indexOf(shown) + 1) % ordered.length];
}

export interface AddPreview {
  /** The free band a new band would take. */
  index: number;
  x: number;
  /** On the combined curve. */
  y: number;
  freq: number;
  shape: EqShape;
}

/** Where a click would create a band: on the combined curve, near the pointer, when a band is free. */
export function addPreviewAt(
  bands: readonly EqBand[],
  sections: readonly Section[],
  sampleRate: number,
  geometry: EqGeometry,
  at: Point,
): AddPreview | null {
  const index = firstFreeBand(bands);
  if (index < 0 || !geometry.insidePlot(at.x, at.y)) return null;
  if (hitBands(bands, geometry, at).length > 0) return null;
  const freq = geometry.freqAt(at.x);
  const y = geometry.y(magnitudeToDb(sectionsMagnitude(sections, freq, sampleRate)));
  if (Math.abs(at.y - y) > PREVIEW_REACH) return null;
  return { index, x: at.x, y, freq, shape: shapeForNewBand(freq) };
}

/** A band created where the user clicked, with neutral gain and resonance. */
export function newBandAt(freq: number): EqBand {
  return { shape: shapeForNewBand(freq), freq, gain: 0, q: 1, slope: 1, bypass: false, active: true };
}
