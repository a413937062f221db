/** Display formats: text from a normalised value. Pure. */
import { SPECS } from './specs';

export type FormatName =
  'ratio' | 'attack' | 'release' | 'look' | 'pct' | 'drive' | 'db' | 'gain' | 'balance';

/** Fixed decimals with trailing zeros (and then a trailing point) removed. */
export function trimZeros(x: number, decimals: number): string {
  let s = x.toFixed(decimals);
  if (s.includes('.')) s = s.replace(/0+$/, '').replace(/\.$/, '');
  return s === '-0' ? '0' : s;
}

/** x with one decimal, never "-0.0". */
const oneDecimal = (x: number) => {
  const s = x.toFixed(1);
  return s === '-0.0' ? '0.0' : s;
};

export const formatRatio = (v: number) => `${SPECS.ratio.toPhysical(v).toFixed(1)}:1`;

export function formatAttack(v: number): string {
  const x = SPECS.attack.toPhysical(v);
  return `${trimZeros(x, x < 1 ? 2 : 1)} ms`;
}

export function formatRelease(v: number): string {
  const x = SPECS.release.toPhysical(v);
  return x >= 1000 ? `${(x / 1000).toFixed(2)} s` : `${x.toFixed(0)} ms`;
}

export function formatLookMs(x: number): string {
  if (Math.abs(x) < 0.001) return '0 ms';
  let s = x.toFixed(2);
  if (s.endsWith('.00')) s = s.slice(0, -3);
  else if (s.endsWith('0')) s = s.slice(0, -1);
  return `${s === '-0' ? '0' : s} ms`;
}
export const formatLook = (v: number) => formatLookMs(SPECS.look.toPhysical(v));

export const formatPct = (v: number) => `${Math.round(100 * v)}%`;

export const formatDrive = (v: number) => `×${trimZeros(SPECS.drive.toPhysical(v), 2)}`;

export const formatDb = (v: number) => `${oneDecimal(SPECS.threshold.toPhysical(v))} dB`;

export function formatGainDb(x: number): string {
  const s = oneDecimal(x);
  return `${x > 0 && s !== '0.0' ? '+' : ''}${s} dB`;
}
export const formatGain = (v: number) => formatGainDb(SPECS.gain.toPhysical(v));

/** The two amounts a (left/mid) and b (right/side) of a balance value. */
export function balanceAmounts(v: number): { a: number; b: number } {
  const t = 2 * v - 1;
  return { a: t >= 0 ? 1 - t : 1, b: t <= 0 ? 1 + t : 1 };
}

export function formatBalance(v: number, midSide = false): string {
  const { a, b } = balanceAmounts(v);
  if (a === 1 && b === 1) return 'EVEN';
  if (b === 0) return `${midSide ? 'MID' : 'LEFT'} ONLY`;
  if (a === 0) return `${midSide ? 'SIDE' : 'RIGHT'} ONLY`;
  return `${Math.round(100 * a)}% | ${Math.round(100 * b)}%`;
}

export function format(name: FormatName, v: number, midSide = false): string {
  switch (name) {
    case 'ratio':
      return formatRatio(v);
    case 'attack':
      return formatAttack(v);
    case 'release':
      return formatRelease(v);
    case 'look':
      return formatLook(v);
    case 'pct':
      return formatPct(v);
    case 'drive':
      return formatDrive(v);
    case 'db':
      return formatDb(v);
    case 'gain':
      return formatGain(v);
    case 'balance':
      return formatBalance(v, midSide);
  }
}
