/**
 * The sidechain equaliser's bands as the page sees them: shape names, pass-filter slopes, the band mask
 * and where new bands go. The band model and its parameter mapping live in ../bridge/eq-band-params.ts
 * (shared with the shell) and are re-exported here.
 */
import type { EqBand, EqShape } from '../bridge/eq-band-params';

export {
  EQ_BAND_FIELDS,
  EQ_GAIN_RANGE,
  EQ_MAX_FREQ,
  EQ_MAX_Q,
  EQ_MIN_FREQ,
  EQ_MIN_Q,
  EQ_SHAPES,
  defaultEqBands,
  eqFromNormalised,
  eqParamId,
  eqToNormalised,
  type EqBand,
  type EqBandField,
  type EqShape,
} from '../bridge/eq-band-params';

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

export const isPassShape = (shape: EqShape): boolean => shape === 'hp' || shape === 'lp';

/** A pass filter at 6 dB/oct is first order: it has no resonance to set. */
export const hasQ = (band: Pick<EqBand, 'shape' | 'slope'>): boolean =>
  !isPassShape(band.shape) || band.slope >= 1;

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
