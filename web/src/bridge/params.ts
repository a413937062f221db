/**
 * Parameter ids and the native side's ranges, used by the simulated backend and the page's
 * copy of the curve model. The page's own display mapping is ../values/specs.ts.
 */

export const BOOKEND_FIELDS = [
  'type',
  'threshold',
  'ratio',
  'attack',
  'release',
  'mix',
  'knee',
  'drive',
  'look',
  'link',
  'focus',
] as const;
export type BookendField = (typeof BOOKEND_FIELDS)[number];
export type Side = 'start' | 'end';

export const GLOBAL_IDS = [
  'autoGain',
  'stageCount',
  'stereoMode',
  'lookahead',
  'oversampling',
  'input',
  'bypass',
  'scExternal',
  'scGain',
  'scAudition',
  'output',
  'outputBalance',
] as const;
export const BAND_FIELDS = ['Shape', 'Freq', 'Gain', 'Q', 'Slope', 'Bypass'] as const;

/** "startThreshold", "endType", … */
export const bookendId = (side: Side, field: BookendField): string =>
  side + field[0].toUpperCase() + field.slice(1);
/** "scBand1Freq", … (band is 0-based) */
export const bandId = (band: number, field: (typeof BAND_FIELDS)[number]): string =>
  `scBand${band + 1}${field}`;

/** All 70 ids in the processor's order. */
export const ALL_PARAM_IDS: readonly string[] = [
  ...GLOBAL_IDS,
  ...(['start', 'end'] as const).flatMap((s) =>
    (
      [
        'type',
        'threshold',
        'ratio',
        'attack',
        'release',
        'knee',
        'drive',
        'link',
        'focus',
        'look',
        'mix',
      ] as const
    ).map((f) => bookendId(s, f)),
  ),
  ...[0, 1, 2, 3, 4, 5].flatMap((b) => BAND_FIELDS.map((f) => bandId(b, f))),
];

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** Custom ratio range: anchors 1, 2, 4, 8, 100 on the quarters, log-linear inside. */
const RATIO_ANCHORS = [1, 2, 4, 8, 100];
export function ratioFromNormalised(p: number): number {
  p = clamp01(p);
  const k = Math.min(Math.floor(4 * p), 3);
  const f = 4 * p - k;
  return Math.exp(
    Math.log(RATIO_ANCHORS[k]) + (Math.log(RATIO_ANCHORS[k + 1]) - Math.log(RATIO_ANCHORS[k])) * f,
  );
}
export function ratioToNormalised(v: number): number {
  v = Math.min(100, Math.max(1, v));
  const k = v <= 2 ? 0 : v <= 4 ? 1 : v <= 8 ? 2 : 3;
  return (k + Math.log(v / RATIO_ANCHORS[k]) / Math.log(RATIO_ANCHORS[k + 1] / RATIO_ANCHORS[k])) * 0.25;
}

/** Native attack range: 0.01..10 ms on the lower half, 10..200 ms on the upper, both logarithmic. */
export const nativeAttackMs = (p: number): number => {
  p = clamp01(p);
  return p <= 0.5 ? 0.01 * Math.pow(1000, 2 * p) : 10 * Math.pow(20, 2 * (p - 0.5));
};
export const nativeAttackToNormalised = (ms: number): number => {
  ms = Math.min(200, Math.max(0.01, ms));
  return ms <= 10
    ? (0.5 * Math.log(ms / 0.01)) / Math.log(1000)
    : 0.5 + (0.5 * Math.log(ms / 10)) / Math.log(20);
};
const RELEASE_SKEW = 0.29629284;
export const nativeReleaseMs = (p: number): number => 10 + 2490 * Math.pow(clamp01(p), 1 / RELEASE_SKEW);
export const nativeReleaseToNormalised = (ms: number): number =>
  Math.pow((Math.min(2500, Math.max(10, ms)) - 10) / 2490, RELEASE_SKEW);
export const thresholdDb = (p: number): number => -48 + 48 * clamp01(p);
export const kneeDb = (p: number): number => 24 * clamp01(p);
export const lookMs = (p: number): number => -5 + 10 * clamp01(p);
export const typeIndex = (p: number): number => Math.min(6, Math.max(0, Math.round(clamp01(p) * 6)));
export const stageCountOf = (p: number): number => Math.min(6, Math.max(1, Math.round(1 + clamp01(p) * 5)));

const bandFreqN = (f: number) => Math.pow((f - 20) / 19980, 0.25);
const bandQN = (q: number) => Math.pow((q - 0.1) / 9.9, 0.4);

/** Default normalised values of a new instance. */
export function defaultParamValues(): Record<string, number> {
  const v: Record<string, number> = {
    autoGain: 1,
    stageCount: 0.4,
    stereoMode: 0,
    lookahead: 0,
    oversampling: 0,
    input: 0.5,
    bypass: 0,
    scExternal: 0,
    scGain: 0.5,
    scAudition: 0,
    output: 0.5,
    outputBalance: 0.5,
  };
  const side = (s: Side, type: number, thr: number, att: number, rel: number) => {
    v[bookendId(s, 'type')] = type / 6;
    v[bookendId(s, 'threshold')] = (thr + 48) / 48;
    v[bookendId(s, 'ratio')] = ratioToNormalised(4);
    v[bookendId(s, 'attack')] = nativeAttackToNormalised(att);
    v[bookendId(s, 'release')] = nativeReleaseToNormalised(rel);
    v[bookendId(s, 'knee')] = 6 / 24;
    v[bookendId(s, 'drive')] = 0.25;
    v[bookendId(s, 'link')] = 1;
    v[bookendId(s, 'focus')] = 0.5;
    v[bookendId(s, 'look')] = 0.5;
    v[bookendId(s, 'mix')] = 1;
  };
  side('start', 1, -16, 1, 100);
  side('end', 2, -22, 10, 200);
  for (let b = 0; b < 6; b++) {
    v[bandId(b, 'Shape')] = b === 0 ? 0 : 0.5;
    v[bandId(b, 'Freq')] = bandFreqN(b === 0 ? 100 : 1000);
    v[bandId(b, 'Gain')] = 0.5;
    v[bandId(b, 'Q')] = bandQN(1);
    v[bandId(b, 'Slope')] = 1 / 6;
    v[bandId(b, 'Bypass')] = b === 0 ? 1 : 0;
  }
  return v;
}
