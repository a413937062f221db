/**
 * Typed-value parser: text → normalised value, or null when invalid.
 * `reference` is the control's normalised value when the editor opened.
 */
import { SPECS, type SpecName, type ValueSpec } from './specs';

const NUM = '([+-]?(?:\\d+(?:[.,]\\d*)?|[.,]\\d+))';
const toNumber = (s: string) => Number(s.replace(',', '.'));

/** Clamp, snap to the step, round to 12 decimals, normalise. */
export function finishValue(x: number, spec: ValueSpec): number {
  let y = Math.min(spec.max, Math.max(spec.min, x));
  if (spec.step) y = spec.min + Math.round((y - spec.min) / spec.step) * spec.step;
  y = Math.min(spec.max, Math.max(spec.min, Number(y.toFixed(12))));
  return spec.toNormal(y);
}

function parseLook(text: string): number | null {
  const s = text.trim().toLowerCase();
  const dir = s.match(/^\+?(\d+(?:[.,]\d*)?|[.,]\d+)\s*(?:ms)?\s*(ahead|behind)$/);
  if (dir) {
    const n = toNumber(dir[1]);
    return dir[2] === 'ahead' ? -n : n;
  }
  const plain = s.match(new RegExp(`^${NUM}\\s*(?:ms)?$`));
  return plain ? toNumber(plain[1]) : null;
}

function parseFocus(text: string): number | null | undefined {
  const s = text
    .trim()
    .toLowerCase()
    .replace(/\s+only$/, '');
  if (s === 'even' || s === 'e') return 0.5;
  if (['left', 'l', 'mid', 'm'].includes(s)) return 0;
  if (['right', 'r', 'side', 's'].includes(s)) return 1;
  const two = s.match(/^(\d+(?:[.,]\d*)?|[.,]\d+)\s*%?\s*[|/]\s*(\d+(?:[.,]\d*)?|[.,]\d+)\s*%?$/);
  if (!two) return undefined;
  const p = Math.min(1, toNumber(two[1]) / 100);
  const q = Math.min(1, toNumber(two[2]) / 100);
  const m = Math.max(p, q);
  if (!(m > 0)) return null;
  const P = p / m;
  const Q = q / m;
  return P >= Q ? Q / 2 : 1 - P / 2;
}

const SUFFIXES: Record<ValueSpec['unit'], Record<string, number>> = {
  db: { '': 1, db: 1 },
  percent: { '': 1, '%': 1 },
  ratio: { '': 1, ':1': 1 },
  time: { s: 1000, ms: 1 },
  frequency: { khz: 1000, hz: 1, '': 1 },
  multiplier: { '': 1, x: 1, '×': 1 },
  plain: { '': 1 },
};

export function parseValue(text: string, specName: SpecName, reference: number): number | null {
  const spec = SPECS[specName];
  if (specName === 'look') {
    const ms = parseLook(text);
    return ms === null || !Number.isFinite(ms) ? null : finishValue(ms, spec);
  }
  if (specName === 'focus') {
    const v = parseFocus(text);
    if (v === null) return null;
    if (v !== undefined) return finishValue(v, spec);
  }
  let t = text.trim();
  // The drive display puts its sign first ("×1.5"): accept that form of the multiplier suffix too.
  if (spec.unit === 'multiplier') t = t.replace(/^[\u00d7x]\s*(?=[+\-\d.,])/i, '');
  const m = t.match(new RegExp(`^${NUM}\\s*(.*)$`));
  if (!m) return null;
  const n = toNumber(m[1]);
  if (!Number.isFinite(n)) return null;
  const suffix = m[2].trim().toLowerCase();
  let factor: number | undefined;
  if (spec.unit === 'time' && suffix === '') factor = spec.toPhysical(reference) >= 1000 ? 1000 : 1;
  else factor = SUFFIXES[spec.unit][suffix];
  if (factor === undefined) return null;
  return finishValue(n * factor, spec);
}
