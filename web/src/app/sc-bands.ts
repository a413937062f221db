/**
 * The shell's copy of the six sidechain EQ bands (Part 5.5 data model) and their parameter mapping
 * (Part 5.5 table, used by the shell of Part 5.1). Structurally the `EqBand` of the sidechain panel.
 */
export type BandShape = 'hp' | 'ls' | 'pk' | 'hs' | 'lp';
export const BAND_SHAPES: readonly BandShape[] = ['hp', 'ls', 'pk', 'hs', 'lp'];

export interface ScBand {
  shape: BandShape;
  freq: number;
  gain: number;
  q: number;
  slope: number;
  bypass: boolean;
  active: boolean;
}

export type ScBandField = 'shape' | 'freq' | 'gain' | 'q' | 'slope' | 'bypass';
export const SC_BAND_FIELDS: readonly ScBandField[] = ['shape', 'freq', 'gain', 'q', 'slope', 'bypass'];

export function defaultScBands(): ScBand[] {
  return [0, 1, 2, 3, 4, 5].map((i) => ({
    shape: i === 0 ? 'hp' : 'pk',
    freq: i === 0 ? 100 : 1000,
    gain: 0,
    q: 1,
    slope: 1,
    bypass: i === 0,
    active: i < 2,
  }));
}

/** "scBand1Freq" … for a 0-based band index. */
export const scBandParamId = (band: number, field: ScBandField) => `scBand${band + 1}${field[0].toUpperCase()}${field.slice(1)}`;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function bandToNormalised(field: ScBandField, value: unknown): number {
  switch (field) {
    case 'shape':
      return Math.max(0, BAND_SHAPES.indexOf(value as BandShape)) / 4;
    case 'freq':
      return Math.pow((clamp(Number(value), 20, 20000) - 20) / 19980, 0.25);
    case 'gain':
      return clamp((Number(value) + 18) / 36, 0, 1);
    case 'q':
      return Math.pow((clamp(Number(value), 0.1, 10) - 0.1) / 9.9, 0.4);
    case 'slope':
      return clamp(Math.round(Number(value)), 0, 6) / 6;
    case 'bypass':
      return value ? 1 : 0;
  }
}

export function bandFromNormalised(field: ScBandField, v: number): ScBand[ScBandField] {
  v = clamp(v, 0, 1);
  switch (field) {
    case 'shape':
      return BAND_SHAPES[Math.round(v * 4)];
    case 'freq':
      return 20 + 19980 * Math.pow(v, 4);
    case 'gain':
      return -18 + 36 * v;
    case 'q':
      return 0.1 + 9.9 * Math.pow(v, 2.5);
    case 'slope':
      return Math.round(v * 6);
    case 'bypass':
      return v >= 0.5;
  }
}
