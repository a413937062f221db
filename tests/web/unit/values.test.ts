import { describe, expect, it } from 'vitest';
import { SPECS, type SpecName } from '../../../web/src/values/specs';
import * as f from '../../../web/src/values/formats';

describe('value specifications', () => {
  it('map both ways for every spec', () => {
    for (const name of Object.keys(SPECS) as SpecName[]) {
      const s = SPECS[name];
      for (const v of [0, 0.1, 0.25, 0.333, 0.5, 0.62, 0.75, 0.9, 1]) {
        expect(s.toNormal(s.toPhysical(v)), `${name} @ ${v}`).toBeCloseTo(v, 9);
      }
      expect(s.toPhysical(0)).toBeCloseTo(s.min, 9);
      expect(s.toPhysical(1)).toBeCloseTo(s.max, 9);
      expect(s.toPhysical(-1)).toBeCloseTo(s.min, 9);
      expect(s.toPhysical(2)).toBeCloseTo(s.max, 9);
    }
  });

  it('ratio anchors', () => {
    const r = SPECS.ratio;
    expect([0, 0.25, 0.5, 0.75, 1].map((v) => r.toPhysical(v))).toEqual(
      [1, 2, 4, 8, 100].map((x) => expect.closeTo(x, 9)),
    );
    expect(r.toPhysical(0.125)).toBeCloseTo(Math.SQRT2, 9);
    expect(r.toNormal(0.5)).toBe(0);
    expect(r.toNormal(1000)).toBe(1);
  });

  it('attack follows the plug-in range: 0.01-10 ms and 10-200 ms halves', () => {
    const a = SPECS.attack;
    expect(a.toPhysical(0)).toBeCloseTo(0.01, 12);
    expect(a.toPhysical(0.25)).toBeCloseTo(0.01 * Math.sqrt(1000), 9);
    expect(a.toPhysical(1 / 3)).toBeCloseTo(1, 9);
    expect(a.toPhysical(0.5)).toBeCloseTo(10, 12);
    expect(a.toPhysical(0.75)).toBeCloseTo(10 * Math.sqrt(20), 9);
    expect(a.toNormal(0.001)).toBe(0);
    expect(a.toNormal(1)).toBeCloseTo(1 / 3, 12);
    expect(a.toNormal(44.72135955)).toBeCloseTo(0.75, 9);
  });

  it('release puts 100 ms at its default and 250 ms at the middle', () => {
    expect(SPECS.release.toPhysical(0.373902631)).toBeCloseTo(100, 3);
    expect(SPECS.release.toPhysical(0.5)).toBeCloseTo(250, 0);
  });

  it('threshold default is -18 dB; drive and look are linear', () => {
    expect(SPECS.threshold.toPhysical(SPECS.threshold.defaultValue)).toBeCloseTo(-18, 9);
    expect(SPECS.drive.toPhysical(0.25)).toBe(1);
    expect(SPECS.look.toPhysical(0.25)).toBe(-2.5);
    expect(SPECS.eqFreq.toPhysical(SPECS.eqFreq.defaultValue)).toBeCloseTo(1000, 0);
    expect(SPECS.eqQ.toPhysical(SPECS.eqQ.defaultValue)).toBeCloseTo(1, 3);
  });
});

describe('display formats', () => {
  it('ratio', () => {
    expect(f.formatRatio(0.5)).toBe('4.0:1');
    expect(f.formatRatio(1)).toBe('100.0:1');
  });
  it('attack', () => {
    expect(f.formatAttack(SPECS.attack.toNormal(0.35))).toBe('0.35 ms');
    expect(f.formatAttack(SPECS.attack.toNormal(12))).toBe('12 ms');
    expect(f.formatAttack(SPECS.attack.toNormal(12.34))).toBe('12.3 ms');
    expect(f.formatAttack(SPECS.attack.toNormal(0.5))).toBe('0.5 ms');
    expect(f.formatAttack(1 / 3)).toBe('1 ms');
  });
  it('release', () => {
    expect(f.formatRelease(0.373902631)).toBe('100 ms');
    expect(f.formatRelease(SPECS.release.toNormal(1200))).toBe('1.20 s');
    expect(f.formatRelease(1)).toBe('2.50 s');
  });
  it('look', () => {
    expect(f.formatLook(0.5)).toBe('0 ms');
    expect(f.formatLookMs(-2.5)).toBe('-2.5 ms');
    expect(f.formatLookMs(1)).toBe('1 ms');
    expect(f.formatLookMs(-0.01)).toBe('-0.01 ms');
    expect(f.formatLookMs(0.0004)).toBe('0 ms');
    expect(f.formatLookMs(1.25)).toBe('1.25 ms');
  });
  it('pct, drive, db, gain', () => {
    expect(f.formatPct(0.25)).toBe('25%');
    expect(f.formatPct(0.756)).toBe('76%');
    expect(f.formatDrive(0.25)).toBe('×1');
    expect(f.formatDrive(0.3)).toBe('×1.2');
    expect(f.formatDrive(0.3333)).toBe('×1.33');
    expect(f.formatDb(0.625)).toBe('-18.0 dB');
    expect(f.formatGainDb(3)).toBe('+3.0 dB');
    expect(f.formatGainDb(-1.5)).toBe('-1.5 dB');
    expect(f.formatGainDb(0)).toBe('0.0 dB');
    expect(f.formatGainDb(-0.01)).toBe('0.0 dB');
    expect(f.formatGain(0.5)).toBe('0.0 dB');
  });
  it('balance', () => {
    expect(f.formatBalance(0.5)).toBe('EVEN');
    expect(f.formatBalance(0)).toBe('LEFT ONLY');
    expect(f.formatBalance(1)).toBe('RIGHT ONLY');
    expect(f.formatBalance(0, true)).toBe('MID ONLY');
    expect(f.formatBalance(1, true)).toBe('SIDE ONLY');
    expect(f.formatBalance(0.65)).toBe('70% | 100%');
    expect(f.formatBalance(0.35)).toBe('100% | 70%');
  });
});
