import { describe, expect, it } from 'vitest';
import {
  validateAnalyzer,
  validateCurve,
  validateParam,
  validateState,
} from '../../../web/src/bridge/validate';

const batch = (n: number, extra: Record<string, unknown> = {}) => {
  const a = () => Array.from({ length: n }, (_, i) => i / 10);
  return {
    sequence: 100,
    input: a(),
    output: a(),
    stageCount: Array(n).fill(3),
    chainDownward: a(),
    chainUpward: a(),
    startDownward: a(),
    startUpward: a(),
    endDownward: a(),
    endUpward: a(),
    ...extra,
  };
};

describe('"param" validation', () => {
  it('needs a string id and a numeric value', () => {
    expect(validateParam({ id: 'startRatio', value: 0.5 })).toEqual({ id: 'startRatio', value: 0.5 });
    expect(validateParam({ id: 3, value: 0.5 })).toBeNull();
    expect(validateParam({ id: 'x', value: '0.5' })).toBeNull();
    expect(validateParam(null)).toBeNull();
    expect(validateParam([1])).toBeNull();
  });
});

describe('"state" validation', () => {
  it('keeps fields of the right type only', () => {
    const s = validateState({
      slotAB: 'C',
      scale: 1.25,
      baseWidth: '1000',
      presetName: 'X',
      presetDirty: 1,
      canUndo: true,
      presetPaths: ['a.pap', 3, 'b.pap'],
      menuId: 'quality',
      menuIndex: 2,
    });
    expect(s).toEqual({
      scale: 1.25,
      presetName: 'X',
      canUndo: true,
      presetPaths: ['a.pap', 'b.pap'],
      menuId: 'quality',
      menuIndex: 2,
    });
    expect(validateState('nope')).toBeNull();
    expect(validateState({ slotAB: 'B' })).toEqual({ slotAB: 'B' });
  });
});

describe('"analyzer" validation', () => {
  it('accepts a minimal batch and fills the optional arrays', () => {
    const b = validateAnalyzer(batch(4, { inStartL: 0.5, sc: 'x' }))!;
    expect(b).not.toBeNull();
    expect(b.input).toBeInstanceOf(Float32Array);
    expect(b.stageCount).toBeInstanceOf(Int16Array);
    expect(Array.from(b.inputL)).toEqual(Array.from(b.input));
    expect(Array.from(b.outputR)).toEqual(Array.from(b.output));
    expect(Array.from(b.chainDownwardEndWeight)).toEqual([0, 0, 0, 0]);
    expect(b.inputStartL).toBe(0.5);
    expect(b.sidechainLevel).toBeUndefined();
    expect(b.cumulativeDownwardByStage).toBeUndefined();
  });

  it('ignores wrong shapes and drops length mismatches', () => {
    expect(validateAnalyzer(batch(4, { sequence: '1' }))).toBeNull();
    expect(validateAnalyzer(batch(4, { endUpward: undefined }))).toBeNull();
    expect(validateAnalyzer(batch(0))).toBeNull();
    expect(validateAnalyzer(batch(4, { output: [1, 2, 3] }))).toBeNull();
    expect(validateAnalyzer(batch(4, { inputL: [1, 2, 3] }))).toBeNull();
    expect(validateAnalyzer(42)).toBeNull();
  });

  it('drops non-numeric entries before comparing lengths', () => {
    expect(validateAnalyzer(batch(3, { output: [0.1, 'x', 0.2, 0.3] }))).not.toBeNull();
    expect(validateAnalyzer(batch(3, { output: [0.1, 'x', 0.2] }))).toBeNull();
  });

  it('uses cumulative arrays only when all members are arrays of the right length', () => {
    const six = (n: number) => Array.from({ length: 6 }, () => Array(n).fill(1));
    expect(
      validateAnalyzer(batch(2, { cumulativeDownwardByStage: six(2) }))!.cumulativeDownwardByStage,
    ).toHaveLength(6);
    expect(
      validateAnalyzer(batch(2, { cumulativeDownwardByStage: [...six(2).slice(1), 5] }))!
        .cumulativeDownwardByStage,
    ).toBeUndefined();
    expect(validateAnalyzer(batch(2, { cumulativeUpwardByStage: six(3) }))).toBeNull();
  });
});

describe('"compressionCurve" validation', () => {
  it('keeps array stages, drops bad messages', () => {
    const c = validateCurve({ minDb: -48, maxDb: 0, stage: [[-48, 'x', 0], 'junk', [-40, -1]] })!;
    expect(c.stage).toHaveLength(2);
    expect(Array.from(c.stage[0])).toEqual([-48, 0]);
    expect(validateCurve({ minDb: -48, maxDb: 0, stage: [] })).toBeNull();
    expect(validateCurve({ minDb: -48, maxDb: 0, stage: [[1]] })).toBeNull();
    expect(
      validateCurve({
        minDb: -48,
        maxDb: 0,
        stage: [
          [1, 2],
          [1, 2, 3],
        ],
      }),
    ).toBeNull();
    expect(validateCurve({ minDb: '-48', maxDb: 0, stage: [[1, 2]] })).toBeNull();
  });
});
