/**
 * The compression curve preview, computed in the page for the simulated backend (the plug-in
 * computes the same model natively). Pure functions; also used by the simulated analyser feed.
 */
import type { CompressionCurve } from './types';
import { kneeDb, ratioFromNormalised, stageCountOf, thresholdDb, typeIndex } from './params';

/** The four character fields that shape the static curve, by type index Pure..Smash. */
export const CHARACTER_CURVE_FIELDS = {
  kneeShape: [0, 0.28, 0.3, 0.388, 0.9965, 0.62, 0.3],
  ratioProgression: [0, 0.25, 0.15, 0.1711, 0.9905, 0, 0],
  upwardAmount: [0, 0, 0, 0, 0, 0, 0.9],
  grSoftLimit: [0, 0.1, 0.2, 0, 0.4532, 0, 0],
} as const;

/** Plain (physical) inputs of the model. */
export interface CurveInputs {
  startType: number;
  endType: number;
  startThreshold: number;
  endThreshold: number;
  startRatio: number;
  endRatio: number;
  startKnee: number;
  endKnee: number;
  stageCount: number;
}

/** One derived stage as far as the static curve needs it. */
export interface CurveStage {
  threshold: number;
  knee: number;
  kneeShape: number;
  ratioProgression: number;
  upwardAmount: number;
  grSoftLimit: number;
  /** Stage ratio after the 2/N split. */
  ratio: number;
  /** Interpolated full ratio R. */
  fullRatio: number;
  /** Upward budget scale B of the cascade. */
  upwardScale: number;
}

export const CURVE_MIN_DB = -48;
export const CURVE_MAX_DB = 0;
export const CURVE_POINTS = 193;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const lerp = (a: number, b: number, t: number) => a + (b - a) * t;

/** soft(v, w): 0 below −w/2, v above w/2, a quadratic blend between. */
export function soft(v: number, w: number): number {
  if (!(w > 0)) return Math.max(v, 0);
  if (v <= -w / 2) return 0;
  if (v >= w / 2) return v;
  return ((v + w / 2) * (v + w / 2)) / (2 * w);
}

function normaliseInputs(i: CurveInputs) {
  const type = (t: number) => clamp(Math.trunc(t), 0, 6);
  return {
    st: type(i.startType),
    et: type(i.endType),
    sr: Math.max(i.startRatio, 1.0001),
    er: Math.max(i.endRatio, 1.0001),
    n: clamp(Math.trunc(i.stageCount), 1, 6),
  };
}

/** `stageUpwardBudgetScale` for the two bookends and N. */
export function upwardBudgetScale(inputs: CurveInputs): number {
  const { st, et, sr, er, n } = normaliseInputs(inputs);
  if (n < 3) return 1;
  const ua = CHARACTER_CURVE_FIELDS.upwardAmount;
  const U = (t: number) => {
    const u = lerp(ua[st], ua[et], t);
    if (u <= 0) return 0;
    const K = Math.max(lerp(inputs.startKnee, inputs.endKnee, t), 0.01);
    const R = 1 / (1 - lerp(1 - 1 / sr, 1 - 1 / er, t));
    const y = 1 - 1 / Math.max(R, 1);
    const raw = y * soft(12, K);
    const cap = soft(raw - 13, K * y);
    return u * (raw - cap);
  };
  const budget = U(0) + U(1);
  if (budget <= 1e-6) return 1;
  let sum = 0;
  for (let i = 0; i < n; i++) sum += U(i / (n - 1));
  return sum > 1e-6 ? budget / sum : 1;
}

/** The derived stages 1..N of the cascade. */
export function curveStages(inputs: CurveInputs): CurveStage[] {
  const { st, et, sr, er, n } = normaliseInputs(inputs);
  const c = CHARACTER_CURVE_FIELDS;
  const B = upwardBudgetScale(inputs);
  const stages: CurveStage[] = [];
  for (let j = 0; j < n; j++) {
    const t = n < 2 ? 0 : j / (n - 1);
    const y = lerp(1 - 1 / sr, 1 - 1 / er, t);
    const R = 1 / (1 - y);
    let r = Math.max(R, 1);
    if (n >= 3 && r > 1) r = Math.pow(r, 2 / n);
    stages.push({
      threshold: lerp(inputs.startThreshold, inputs.endThreshold, t),
      knee: Math.max(lerp(inputs.startKnee, inputs.endKnee, t), 0.01),
      kneeShape: lerp(c.kneeShape[st], c.kneeShape[et], t),
      ratioProgression: lerp(c.ratioProgression[st], c.ratioProgression[et], t),
      upwardAmount: lerp(c.upwardAmount[st], c.upwardAmount[et], t),
      grSoftLimit: lerp(c.grSoftLimit[st], c.grSoftLimit[et], t),
      ratio: r,
      fullRatio: R,
      upwardScale: B,
    });
  }
  return stages;
}

/** Gain change G in dB (positive = reduction) of one stage at input level x. */
export function stageGainDb(s: CurveStage, x: number): number {
  const T = s.threshold;
  const k = s.knee;
  const over = x - T;
  let D = 0;
  if (2 * over > -k) {
    const slope = clamp(1 - 1 / Math.max(s.ratio, 1.0001), 0, 1);
    const e = clamp(slope + (0.5 * s.ratioProgression * clamp(over, 0, 40)) / 40, 0, 1);
    if (2 * over >= k) D = e * over;
    else {
      const u = (over + k / 2) / k;
      const v = u * (1 - u);
      D = e * k * (0.5 * u * u + v * v * 0.8 * (s.kneeShape - 0.5));
    }
  }
  let U = 0;
  if (s.upwardAmount > 0 && T - x > 0) {
    const yu = 1 - 1 / Math.max(s.fullRatio, 1);
    const a = soft(T - x - 12, k);
    const b = yu * a;
    U = s.upwardAmount * (b - soft(b - 13, k * yu));
  }
  let G = D - s.upwardScale * U;
  if (s.grSoftLimit > 0 && G > 0) {
    const L = 60 - 54 * clamp(s.grSoftLimit, 0, 1);
    G = L * Math.tanh(G / L);
  }
  return G;
}

/** The full "compressionCurve" message for the given plain inputs. */
export function computeCompressionCurve(inputs: CurveInputs): CompressionCurve {
  const stage = curveStages(inputs).map((s) => {
    const out = new Float32Array(CURVE_POINTS);
    for (let k = 0; k < CURVE_POINTS; k++) {
      const x = CURVE_MIN_DB + 0.25 * k;
      out[k] = clamp(x - stageGainDb(s, x), CURVE_MIN_DB, CURVE_MAX_DB);
    }
    return out;
  });
  return { minDb: CURVE_MIN_DB, maxDb: CURVE_MAX_DB, stage };
}

/** Plain curve inputs from normalised parameter values (native ranges). */
export function curveInputsFromParams(get: (id: string) => number): CurveInputs {
  return {
    startType: typeIndex(get('startType')),
    endType: typeIndex(get('endType')),
    startThreshold: thresholdDb(get('startThreshold')),
    endThreshold: thresholdDb(get('endThreshold')),
    startRatio: ratioFromNormalised(get('startRatio')),
    endRatio: ratioFromNormalised(get('endRatio')),
    startKnee: kneeDb(get('startKnee')),
    endKnee: kneeDb(get('endKnee')),
    stageCount: stageCountOf(get('stageCount')),
  };
}

/** The nine parameters whose change makes the curve dirty. */
export const CURVE_PARAM_IDS = [
  'stageCount',
  'startType',
  'startThreshold',
  'startRatio',
  'startKnee',
  'endType',
  'endThreshold',
  'endRatio',
  'endKnee',
];
