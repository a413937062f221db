/** The shell's unit conversions between its state and parameter values. */
import type { BookendField } from '../bridge/params';

export const bookendToNormalised = (field: BookendField, value: number): number =>
  field === 'type' ? value / 6 : value;
export const bookendFromNormalised = (field: BookendField, v: number): number =>
  field === 'type' ? Math.round(v * 6) : v;
export const stagesToNormalised = (n: number) => (n - 1) / 5;
export const stagesFromNormalised = (v: number) => Math.round(1 + v * 5);
export const qualityToNormalised = (n: number) => n / 2;
export const qualityFromNormalised = (v: number) => Math.round(v * 2);
export const autoGainToNormalised = (v: number) => (v >= 0.5 ? 1 : 0);
export const scGainToNormalised = (db: number) => (db + 24) / 48;
export const scGainFromNormalised = (v: number) => -24 + v * 48;
export const powerToBypass = (power: boolean) => (power ? 0 : 1);
export const powerFromBypass = (v: number) => v < 0.5;

/** "vx-global" param names to parameter ids. */
export const GLOBAL_PARAM_IDS: Record<string, string> = {
  quality: 'oversampling',
  input: 'input',
  inGain: 'input',
  output: 'output',
  outGain: 'output',
  outputBalance: 'outputBalance',
  autoGain: 'autoGain',
};
