import type { EqBand } from './eq-band';
import type { EqGeometry } from './eq-geometry';
import { bandSections, combinedSections, sampleResponse, type Section } from './eq-response';

const COMBINED_POINTS = 480;
const GHOST_POINTS = 160;
/** Curves are clipped to the plot; this keeps deep stop bands from making huge coordinates. */
const DRAW_LIMIT_DB = 40;

const logSweep = (count: number) =>
  Float64Array.from({ length: count }, (_, i) => 20 * 1000 ** (i / (count - 1)));
const COMBINED_FREQS = logSweep(COMBINED_POINTS);
const GHOST_FREQS = logSweep(GHOST_POINTS);

export interface EqCurvePaths {
  /** The response of all active, non-bypassed bands. */
  combined: string;
  /** Each active band alone (bypass ignored), by band index. */
  ghosts: { index: number; path: string }[];
  /** Sections of the combined response, for reading it at the pointer. */
  sections: Section[];
}

function polyline(freqs: Float64Array, levels: Float64Array, geometry: EqGeometry): string {
  let d = '';
  for (let i = 0; i < freqs.length; i++) {
    const level = Math.max(-DRAW_LIMIT_DB, Math.min(DRAW_LIMIT_DB, levels[i]));
    d += `${i === 0 ? 'M' : 'L'}${geometry.x(freqs[i]).toFixed(2)},${geometry.y(level).toFixed(2)}`;
  }
  return d;
}

/** The graph's curves for a set of bands; the graph recomputes them only when bands, rate or size change. */
export function computeCurvePaths(
  bands: readonly EqBand[],
  sampleRate: number,
  geometry: EqGeometry,
): EqCurvePaths {
  const sections = combinedSections(bands, sampleRate);
  const combined = polyline(
    COMBINED_FREQS,
    sampleResponse(sections, COMBINED_FREQS, sampleRate, new Float64Array(COMBINED_POINTS)),
    geometry,
  );
  const ghosts: EqCurvePaths['ghosts'] = [];
  const levels = new Float64Array(GHOST_POINTS);
  bands.forEach((band, index) => {
    if (!band.active) return;
    const own = bandSections({ ...band, bypass: false }, sampleRate);
    ghosts.push({
      index,
      path: polyline(GHOST_FREQS, sampleResponse(own, GHOST_FREQS, sampleRate, levels), geometry),
    });
  });
  return { combined, ghosts, sections };
}

/** A cache key that changes whenever anything drawn from the bands would. */
export function curveKey(bands: readonly EqBand[], sampleRate: number, geometry: EqGeometry): string {
  const fields = bands.map(
    (b) => `${b.active ? 1 : 0}${b.bypass ? 1 : 0}${b.shape}${b.freq}/${b.gain}/${b.q}/${b.slope}`,
  );
  return `${sampleRate}|${geometry.width}x${geometry.height}|${fields.join(';')}`;
}
