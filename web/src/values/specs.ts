/**
 * Value specifications of the page: mapping between normalised values in [0, 1] and
 * physical units, steps, units and defaults. Pure; unit-tested in tests/web/unit/values.test.ts.
 */

export type Unit = 'db' | 'ratio' | 'time' | 'percent' | 'multiplier' | 'plain' | 'frequency';

export interface ValueSpec {
  readonly name: SpecName;
  readonly min: number;
  readonly max: number;
  /** Snapping step for typed values; undefined = none. */
  readonly step?: number;
  readonly unit: Unit;
  /** Default, normalised. */
  readonly defaultValue: number;
  toPhysical(v: number): number;
  toNormal(x: number): number;
}

export type SpecName =
  | 'threshold'
  | 'ratio'
  | 'attack'
  | 'release'
  | 'percent'
  | 'knee'
  | 'mix'
  | 'drive'
  | 'link'
  | 'focus'
  | 'look'
  | 'gain'
  | 'frequency'
  | 'eqFreq'
  | 'eqGain'
  | 'eqQ';

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const clamp01 = (v: number) => clamp(Number.isFinite(v) ? v : 0, 0, 1);

function power(
  name: SpecName,
  min: number,
  max: number,
  step: number | undefined,
  unit: Unit,
  defaultValue: number,
  exponent: number,
): ValueSpec {
  return {
    name,
    min,
    max,
    step,
    unit,
    defaultValue,
    toPhysical: (v) => min + (max - min) * Math.pow(clamp01(v), exponent),
    toNormal: (x) => Math.pow(clamp01((x - min) / (max - min)), 1 / exponent),
  };
}

const RATIO_ANCHORS = [1, 2, 4, 8, 100];

const ratio: ValueSpec = {
  name: 'ratio',
  min: 1,
  max: 100,
  step: 0.01,
  unit: 'ratio',
  defaultValue: 0.5,
  toPhysical(v) {
    v = clamp01(v);
    const k = Math.min(Math.floor(v * 4), 3);
    const f = v * 4 - k;
    return Math.exp(
      Math.log(RATIO_ANCHORS[k]) + (Math.log(RATIO_ANCHORS[k + 1]) - Math.log(RATIO_ANCHORS[k])) * f,
    );
  },
  toNormal(x) {
    x = clamp(x, 1, 100);
    const k = x <= 2 ? 0 : x <= 4 ? 1 : x <= 8 ? 2 : 3;
    return (k + Math.log(x / RATIO_ANCHORS[k]) / Math.log(RATIO_ANCHORS[k + 1] / RATIO_ANCHORS[k])) / 4;
  },
};

// The same two logarithmic halves as the plug-in's own attack range (0.01-10 ms, then
// 10-200 ms), so the page shows the time the processor applies for a normalised value.
const attack: ValueSpec = {
  name: 'attack',
  min: 0.01,
  max: 200,
  step: 0.001,
  unit: 'time',
  defaultValue: 1 / 3,
  toPhysical(v) {
    v = clamp01(v);
    if (v <= 0.5) return 0.01 * Math.pow(1000, 2 * v);
    return 10 * Math.pow(20, 2 * (v - 0.5));
  },
  toNormal(x) {
    x = clamp(x, 0.01, 200);
    if (x <= 10) return (0.5 * Math.log(x / 0.01)) / Math.log(1000);
    return 0.5 + (0.5 * Math.log(x / 10)) / Math.log(20);
  },
};

const linearMap = (
  name: SpecName,
  min: number,
  max: number,
  step: number,
  unit: Unit,
  defaultValue: number,
): ValueSpec => ({
  name,
  min,
  max,
  step,
  unit,
  defaultValue,
  toPhysical: (v) => min + (max - min) * clamp01(v),
  toNormal: (x) => clamp01((x - min) / (max - min)),
});

export const SPECS: Readonly<Record<SpecName, ValueSpec>> = {
  threshold: power('threshold', -48, 0, 0.01, 'db', 0.625, 1),
  ratio,
  attack,
  release: power('release', 10, 2500, 0.01, 'time', 0.373902631, 3.37503943),
  percent: power('percent', 0, 100, 0.1, 'percent', 0, 1),
  knee: power('knee', 0, 100, 100 / 2400, 'percent', 0.25, 1),
  mix: power('mix', 0, 100, 0.1, 'percent', 1, 1),
  drive: linearMap('drive', 0, 4, 0.01, 'multiplier', 0.25),
  link: power('link', 0, 100, 0.1, 'percent', 1, 1),
  focus: power('focus', 0, 1, 0.001, 'plain', 0.5, 1),
  look: linearMap('look', -5, 5, 0.01, 'time', 0.5),
  gain: power('gain', -24, 24, 0.01, 'db', 0.5, 1),
  frequency: power('frequency', 20, 20000, undefined, 'frequency', 0, 4),
  eqFreq: power('eqFreq', 20, 20000, undefined, 'frequency', 0.470605, 4),
  eqGain: power('eqGain', -18, 18, 0.01, 'db', 0.5, 1),
  eqQ: power('eqQ', 0.1, 10, 0.001, 'plain', 0.38323, 2.5),
};

export const spec = (name: SpecName): ValueSpec => SPECS[name];

/** Reset values of the bookend controls (normalised). */
export const BOOKEND_DEFAULTS = {
  threshold: SPECS.threshold.defaultValue,
  ratio: 0.5,
  attack: 0.3333333333,
  release: 0.373902631,
  knee: 0.25,
  mix: SPECS.mix.defaultValue,
  drive: SPECS.drive.defaultValue,
  link: SPECS.link.defaultValue,
  focus: SPECS.focus.defaultValue,
  look: 0.5,
} as const;
