import { describe, expect, it } from 'vitest';
import {
  computeCompressionCurve,
  curveStages,
  upwardBudgetScale,
  type CurveInputs,
} from '../../../web/src/bridge/curve-model';

const base: CurveInputs = {
  startType: 0,
  endType: 0,
  startThreshold: -24,
  endThreshold: -24,
  startRatio: 4,
  endRatio: 4,
  startKnee: 0,
  endKnee: 0,
  stageCount: 1,
};
const at = (arr: Float32Array, x: number) => arr[Math.round((x + 48) / 0.25)];

describe('compression curve model', () => {
  it('Pure, -24 dB, 4:1, hard knee, one stage', () => {
    const c = computeCompressionCurve(base);
    expect(c.minDb).toBe(-48);
    expect(c.maxDb).toBe(0);
    expect(c.stage).toHaveLength(1);
    const s = c.stage[0];
    expect(s).toHaveLength(193);
    expect(at(s, -30)).toBeCloseTo(-30, 5);
    expect(at(s, -24)).toBeCloseTo(-24, 2);
    expect(at(s, -12)).toBeCloseTo(-21, 5);
    expect(s[192]).toBeCloseTo(-18, 5);
  });

  it('N = 4 with both ratios 4 gives ratio 2 per stage', () => {
    const st = curveStages({ ...base, stageCount: 4 });
    expect(st).toHaveLength(4);
    for (const s of st) expect(s.ratio).toBeCloseTo(2, 9);
  });

  it('stage count 1 gives one array, 6 gives six; degenerate inputs stay finite', () => {
    expect(computeCompressionCurve({ ...base, stageCount: 6 }).stage).toHaveLength(6);
    const c = computeCompressionCurve({
      ...base,
      startRatio: 0,
      endRatio: -3,
      startKnee: -5,
      stageCount: 9,
      startType: 12,
      endType: -1,
    });
    expect(c.stage).toHaveLength(6);
    for (const s of c.stage) for (const v of s) expect(v >= -48 && v <= 0).toBe(true);
  });

  it('Thick never reduces by more than 35.5 dB', () => {
    const st = curveStages({
      ...base,
      startType: 4,
      endType: 4,
      startThreshold: -48,
      startRatio: 100,
      endRatio: 100,
    })[0];
    expect(st.grSoftLimit).toBeCloseTo(0.4532, 6);
    const c = computeCompressionCurve({
      ...base,
      startType: 4,
      endType: 4,
      startThreshold: -48,
      endThreshold: -48,
      startRatio: 100,
      endRatio: 100,
    });
    for (let k = 0; k < 193; k++) expect(-48 + 0.25 * k - c.stage[0][k]).toBeLessThanOrEqual(35.5 + 1e-3);
  });

  it('a Smash end raises levels more than 12 dB below its threshold, bounded by 0.9 x 13 x B', () => {
    const inputs: CurveInputs = {
      ...base,
      endType: 6,
      startThreshold: -12,
      endThreshold: -12,
      startKnee: 6,
      endKnee: 6,
      stageCount: 2,
    };
    const c = computeCompressionCurve(inputs);
    const end = c.stage[1];
    expect(at(end, -20)).toBeCloseTo(-20, 5);
    expect(at(end, -40)).toBeGreaterThan(-40);
    const B = upwardBudgetScale(inputs);
    expect(B).toBe(1);
    for (let k = 0; k < 193; k++) expect(end[k] - (-48 + 0.25 * k)).toBeLessThanOrEqual(0.9 * 13 * B + 1e-3);
    expect(at(c.stage[0], -40)).toBeCloseTo(-40, 5);
  });

  it('upward budget over N stages equals two stages worth', () => {
    const inputs: CurveInputs = {
      ...base,
      startType: 6,
      endType: 6,
      startKnee: 6,
      endKnee: 6,
      stageCount: 5,
    };
    expect(upwardBudgetScale(inputs)).toBeCloseTo(2 / 5, 9);
  });
});
