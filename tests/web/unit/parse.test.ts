import { describe, expect, it } from 'vitest';
import { parseValue } from '../../../web/src/values/parse';
import { SPECS } from '../../../web/src/values/specs';

const phys = (name: keyof typeof SPECS, v: number | null) => (v === null ? null : SPECS[name].toPhysical(v));

describe('typed-value parser', () => {
  it('release: seconds or milliseconds by the reference value', () => {
    const at1200 = SPECS.release.toNormal(1200);
    const at300 = SPECS.release.toNormal(300);
    expect(phys('release', parseValue('2.5', 'release', at1200))).toBeCloseTo(2500, 6);
    expect(phys('release', parseValue('2.5', 'release', at300))).toBeCloseTo(10, 6);
    expect(phys('release', parseValue('450 ms', 'release', at1200))).toBeCloseTo(450, 6);
    expect(phys('release', parseValue('0.8s', 'release', at300))).toBeCloseTo(800, 6);
    expect(phys('release', parseValue('0,8 S', 'release', at300))).toBeCloseTo(800, 6);
    expect(parseValue('0.8 min', 'release', at300)).toBeNull();
  });

  it('look: ahead and behind', () => {
    expect(phys('look', parseValue('3 behind', 'look', 0.5))).toBeCloseTo(3, 9);
    expect(phys('look', parseValue('-3', 'look', 0.5))).toBeCloseTo(-3, 9);
    expect(phys('look', parseValue('3 ahead', 'look', 0.5))).toBeCloseTo(-3, 9);
    expect(phys('look', parseValue('3,5 ms ahead', 'look', 0.5))).toBeCloseTo(-3.5, 9);
    expect(phys('look', parseValue('+2behind', 'look', 0.5))).toBeCloseTo(2, 9);
    expect(phys('look', parseValue('  1.25MS ', 'look', 0.5))).toBeCloseTo(1.25, 9);
    expect(phys('look', parseValue('9 behind', 'look', 0.5))).toBeCloseTo(5, 9);
    expect(parseValue('-3 ms ahead', 'look', 0.5)).toBeNull();
    expect(parseValue('ahead 2', 'look', 0.5)).toBeNull();
  });

  it('focus balance texts', () => {
    expect(parseValue('70% | 100%', 'focus', 0.5)).toBeCloseTo(0.65, 9);
    expect(parseValue('100% | 70%', 'focus', 0.5)).toBeCloseTo(0.35, 9);
    expect(parseValue('70/100', 'focus', 0.5)).toBeCloseTo(0.65, 9);
    expect(parseValue('even', 'focus', 0.2)).toBe(0.5);
    expect(parseValue('E', 'focus', 0.2)).toBe(0.5);
    expect(parseValue('side only', 'focus', 0.5)).toBe(1);
    expect(parseValue('left', 'focus', 0.5)).toBe(0);
    expect(parseValue('mid only', 'focus', 0.5)).toBe(0);
    expect(parseValue('0% | 0%', 'focus', 0.5)).toBeNull();
    expect(parseValue('0.25', 'focus', 0.5)).toBe(0.25);
    expect(parseValue('up', 'focus', 0.5)).toBeNull();
  });

  it('ratio: "4:1" is valid, "4 : 2" is not', () => {
    expect(phys('ratio', parseValue('4:1', 'ratio', 0))).toBeCloseTo(4, 9);
    expect(phys('ratio', parseValue('4', 'ratio', 0))).toBeCloseTo(4, 9);
    expect(parseValue('4 : 2', 'ratio', 0)).toBeNull();
    expect(parseValue('4:2', 'ratio', 0)).toBeNull();
    expect(phys('ratio', parseValue('0.5', 'ratio', 0))).toBe(1);
  });

  it('general suffixes, clamping and snapping', () => {
    expect(phys('threshold', parseValue('-12.346 dB', 'threshold', 0))).toBeCloseTo(-12.35, 9);
    expect(phys('threshold', parseValue('-60', 'threshold', 0))).toBe(-48);
    expect(phys('threshold', parseValue('+3db', 'threshold', 0))).toBe(0);
    expect(parseValue('-12 dbfs', 'threshold', 0)).toBeNull();
    expect(parseValue('', 'threshold', 0)).toBeNull();
    expect(parseValue('abc', 'threshold', 0)).toBeNull();
    expect(parseValue('25%', 'knee', 0)).toBeCloseTo(0.25, 9);
    expect(parseValue('50', 'mix', 0)).toBeCloseTo(0.5, 9);
    expect(phys('drive', parseValue('×1.5', 'drive', 0))).toBeCloseTo(1.5, 9);
    expect(phys('drive', parseValue('2x', 'drive', 0))).toBeCloseTo(2, 9);
    expect(phys('eqFreq', parseValue('1.5 kHz', 'eqFreq', 0))).toBeCloseTo(1500, 6);
    expect(phys('eqFreq', parseValue('440', 'eqFreq', 0))).toBeCloseTo(440, 6);
    expect(phys('gain', parseValue('-3,5', 'gain', 0.5))).toBeCloseTo(-3.5, 9);
    expect(phys('attack', parseValue('12', 'attack', 0.25))).toBeCloseTo(12, 9);
    expect(phys('attack', parseValue('0.0004 s', 'attack', 0.25))).toBeCloseTo(0.4, 9);
  });
});
