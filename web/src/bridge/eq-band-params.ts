/**
 * The sidechain equaliser's bands in physical units and their mapping to the normalised values of the
 * "scBand…" parameters. Here in the bridge so that the shell and the sidechain panel share one mapping
 * without either importing the other.
 */

export type EqShape = 'hp' | 'ls' | 'pk' | 'hs' | 'lp';
export const EQ_SHAPES: readonly EqShape[] = ['hp', 'ls', 'pk', 'hs', 'lp'];

export const EQ_MIN_FREQ = 20;
export const EQ_MAX_FREQ = 20000;
export const EQ_GAIN_RANGE = 18;
export const EQ_MIN_Q = 0.1;
export const EQ_MAX_Q = 10;

export interface EqBand {
  shape: EqShape;
  /** Hz */
  freq: number;
  /** dB */
  gain: number;
  q: number;
  /** Index into EQ_SLOPES_DB. */
  slope: number;
  bypass: boolean;
  /** The band exists (its bit in the band mask is set). */
  active: boolean;
}

/** The fields of a band that are parameters (everything but `active`). */
export type EqBandField = 'shape' | 'freq' | 'gain' | 'q' | 'slope' | 'bypass';
export const EQ_BAND_FIELDS: readonly EqBandField[] = ['shape', 'freq', 'gain', 'q', 'slope', 'bypass'];

export function defaultEqBands(): EqBand[] {
  const band = (shape: EqShape, freq: number, bypass: boolean, active: boolean): EqBand => ({
    shape,
    freq,
    gain: 0,
    q: 1,
    slope: 1,
    bypass,
    active,
  });
  return [
    band('hp', 100, true, true),
    band('pk', 1000, false, true),
    band('pk', 1000, false, false),
    band('pk', 1000, false, false),
    band('pk', 1000, false, false),
    band('pk', 1000, false, false),
  ];
}

/** Parameter id of one band field; `band` counts from 0. */
export function eqParamId(band: number, field: EqBandField): string {
  return `scBand${band + 1}${field[0].toUpperCase()}${field.slice(1)}`;
}

const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));

/** Numbers are coerced with Number(): the shell passes values straight from its events. */
export function eqToNormalised(field: EqBandField, value: unknown): number {
  switch (field) {
    case 'shape':
      return Math.max(0, EQ_SHAPES.indexOf(value as EqShape)) / 4;
    case 'freq':
      return ((clamp(Number(value), EQ_MIN_FREQ, EQ_MAX_FREQ) - 20) / 19980) ** 0.25;
    case 'gain':
      return clamp((Number(value) + 18) / 36, 0, 1);
    case 'q':
      return ((clamp(Number(value), EQ_MIN_Q, EQ_MAX_Q) - 0.1) / 9.9) ** 0.4;
    case 'slope':
      return clamp(Math.round(Number(value)), 0, 6) / 6;
    case 'bypass':
      return value ? 1 : 0;
  }
}

export function eqFromNormalised(field: EqBandField, v: number): EqBand[EqBandField] {
  const n = clamp(v, 0, 1);
  switch (field) {
    case 'shape':
      return EQ_SHAPES[Math.round(n * 4)];
    case 'freq':
      return 20 + 19980 * n ** 4;
    case 'gain':
      return -18 + 36 * n;
    case 'q':
      return 0.1 + 9.9 * n ** 2.5;
    case 'slope':
      return Math.round(n * 6);
    case 'bypass':
      return n >= 0.5;
  }
}
