import type { EqGeometry } from './eq-geometry';

/** The sidechain spectrum as served by "/sc-fft": its sample rate and dB levels of FFT bins 0.. */
export interface ScSpectrum {
  rate: number;
  bins: Float32Array;
}

const FLOOR_DB = -144;
const CEILING_DB = 6;
/** Points at or below this are the analyser's silence floor, not signal. */
const SILENCE_DB = -143.5;
const MAX_DRAWN_FREQ = 20000;
const MIN_FREQ = 20;

/**
 * Reads a "/sc-fft" body: little-endian float32 sample rate, then the bins.
 * Anything else (empty before the first spectrum, truncated, a rate that is
 * not a positive finite number) is rejected so the previous spectrum stays.
 */
export function parseSpectrumBody(body: ArrayBuffer | null | undefined): ScSpectrum | null {
  if (!body || body.byteLength < 8 || body.byteLength % 4 !== 0) return null;
  const data = new DataView(body);
  const rate = data.getFloat32(0, true);
  if (!Number.isFinite(rate) || rate <= 0) return null;
  const bins = new Float32Array(body.byteLength / 4 - 1);
  for (let k = 0; k < bins.length; k++) bins[k] = data.getFloat32(4 + 4 * k, true);
  return { rate, bins };
}

/**
 * Points of the spectrum curve in graph pixels, evenly spaced on the log
 * frequency axis from 20 Hz up to 20 kHz or the Nyquist frequency, whichever
 * is lower. Silent points are dropped.
 */
export function spectrumPoints(spectrum: ScSpectrum, geometry: EqGeometry): { x: number[]; y: number[] } {
  const x: number[] = [];
  const y: number[] = [];
  const { rate, bins } = spectrum;
  const nyquist = rate / 2;
  const top = Math.min(MAX_DRAWN_FREQ, nyquist);
  if (top <= MIN_FREQ || bins.length === 0) return { x, y };
  const segments = Math.max(1, Math.round((120 * Math.log(top / MIN_FREQ)) / Math.log(1000)));
  const span = geometry.plotHeight;
  for (let m = 0; m <= segments; m++) {
    const f = MIN_FREQ * (top / MIN_FREQ) ** (m / segments);
    const position = Math.min(bins.length - 1, Math.max(0, (f / nyquist) * bins.length));
    const low = Math.floor(position);
    const high = Math.min(bins.length - 1, low + 1);
    const level = bins[low] + (bins[high] - bins[low]) * (position - low);
    if (!(level > SILENCE_DB)) continue;
    const clamped = Math.min(CEILING_DB, Math.max(FLOOR_DB, level));
    x.push(geometry.x(f));
    y.push(6 + ((CEILING_DB - clamped) / (CEILING_DB - FLOOR_DB)) * span);
  }
  return { x, y };
}

const fixed = (v: number) => v.toFixed(2);

/**
 * A smooth cubic path through the points (Catmull-Rom style: each segment's
 * control points follow the neighbours' direction, end points repeated).
 */
export function smoothPath(x: readonly number[], y: readonly number[]): string {
  const n = x.length;
  if (n < 2) return '';
  const parts = [`M${fixed(x[0])},${fixed(y[0])}`];
  for (let i = 0; i < n - 1; i++) {
    const before = Math.max(0, i - 1);
    const after = Math.min(n - 1, i + 2);
    const c1x = x[i] + (x[i + 1] - x[before]) / 6;
    const c1y = y[i] + (y[i + 1] - y[before]) / 6;
    const c2x = x[i + 1] - (x[after] - x[i]) / 6;
    const c2y = y[i + 1] - (y[after] - y[i]) / 6;
    parts.push(
      `C${fixed(c1x)},${fixed(c1y)} ${fixed(c2x)},${fixed(c2y)} ${fixed(x[i + 1])},${fixed(y[i + 1])}`,
    );
  }
  return parts.join('');
}

/** The same path closed down to the plot's bottom, for the filled area. */
export function filledPath(x: readonly number[], y: readonly number[], bottom: number): string {
  const line = smoothPath(x, y);
  if (!line) return '';
  return `${line}L${fixed(x[x.length - 1])},${fixed(bottom)}L${fixed(x[0])},${fixed(bottom)}Z`;
}
