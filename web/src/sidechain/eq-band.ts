/**
 * The sidechain equaliser's bands as the page sees them, in physical units,
 * and their mapping to the normalised values of the "scBand…" parameters.
 */

export type EqShape = 'hp' | 'ls' | 'pk' | 'hs' | 'lp';

export const EQ_SHAPES: readonly EqShape[] = ['hp', 'ls', 'pk', 'hs', 'lp'];
export const EQ_SHAPE_NAMES: Record<EqShape, string> = {
  hp: 'High-pass',
  ls: 'Low shelf',
  pk: 'Peak',
  hs: 'High shelf',
  lp: 'Low-pass',
};
/** Pass-filter slopes in dB/oct, indexed by the band's slope field. */
export const EQ_SLOPES_DB: readonly number[] = [6, 12, 18, 24, 30, 36, 48];
export const EQ_BAND_COUNT = 6;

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

export const isPassShape = (shape: EqShape): boolean => shape === 'hp' || shape === 'lp';

/** A pass filter at 6 dB/oct is first order: it has no resonance to set. */
export const hasQ = (band: Pick<EqBand, 'shape' | 'slope'>): boolean =>
  !isPassShape(band.shape) || band.slope >= 1;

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

export function eqToNormalised(field: EqBandField, value: number | boolean | EqShape): number {
  switch (field) {
    case 'shape':
      return Math.max(0, EQ_SHAPES.indexOf(value as EqShape)) / 4;
    case 'freq':
      return ((clamp(value as number, EQ_MIN_FREQ, EQ_MAX_FREQ) - 20) / 19980) ** 0.25;
    case 'gain':
      return clamp(((value as number) + 18) / 36, 0, 1);
    case 'q':
      return ((clamp(value as number, EQ_MIN_Q, EQ_MAX_Q) - 0.1) / 9.9) ** 0.4;
    case 'slope':
      return clamp(Math.round(value as number), 0, 6) / 6;
    case 'bypass':
      return value ? 1 : 0;
  }
}

export function eqFromNormalised(field: EqBandField, v: number): number | boolean | EqShape {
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

/** Bit n of the band mask means band n + 1 exists. */
export function maskFromBands(bands: readonly EqBand[]): number {
  return bands.reduce((mask, band, i) => (band.active ? mask | (1 << i) : mask), 0);
}

/** The shape a new band gets where the user creates it. */
export function shapeForNewBand(freq: number): EqShape {
  if (freq < 50) return 'hp';
  if (freq < 100) return 'ls';
  if (freq < 5000) return 'pk';
  if (freq < 10000) return 'hs';
  return 'lp';
}

export const firstFreeBand = (bands: readonly EqBand[]): number => bands.findIndex((band) => !band.active);
