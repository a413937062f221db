import { describe, expect, it } from 'vitest';
import {
  defaultEqBands,
  eqFromNormalised,
  eqParamId,
  eqToNormalised,
  shapeForNewBand,
  type EqBand,
  type EqBandField,
} from '../../../web/src/sidechain/eq-band';
import { bandResponseDb, limitedFreq, responseDb } from '../../../web/src/sidechain/eq-response';
import { dragBand, EqGeometry } from '../../../web/src/sidechain/eq-geometry';

const FS = 48000;
const band = (fields: Partial<EqBand>): EqBand => ({
  shape: 'pk',
  freq: 1000,
  gain: 0,
  q: 1,
  slope: 1,
  bypass: false,
  active: true,
  ...fields,
});

/** Frequency relative to the band's, as the bilinear transform warps it. */
const warped = (f: number, f0: number, fs = FS) =>
  Math.tan((Math.PI * f) / fs) / Math.tan((Math.PI * f0) / fs);
const db = (power: number) => 10 * Math.log10(power);

// Analog prototypes; the digital sections are their bilinear transforms with
// the band frequency pre-warped, so these hold exactly at every frequency.
const closedForm = {
  butterworthLowPass: (o: number, n: number) => db(1 / (1 + o ** (2 * n))),
  butterworthHighPass: (o: number, n: number) => db(o ** (2 * n) / (1 + o ** (2 * n))),
  resonantLowPass: (o: number, q: number) => db(1 / ((1 - o * o) ** 2 + (o / q) ** 2)),
  peak: (o: number, gain: number, q: number) => {
    const a = 10 ** (gain / 40);
    return db(((1 - o * o) ** 2 + ((o * a) / q) ** 2) / ((1 - o * o) ** 2 + (o / (a * q)) ** 2));
  },
  lowShelf: (o: number, gain: number, q: number) => {
    const a = 10 ** (gain / 40);
    const d = (Math.sqrt(a) * o) / q;
    return db((a * a * ((a - o * o) ** 2 + d * d)) / ((1 - a * o * o) ** 2 + d * d));
  },
  highShelf: (o: number, gain: number, q: number) => {
    const a = 10 ** (gain / 40);
    const d = (Math.sqrt(a) * o) / q;
    return db((a * a * ((1 - a * o * o) ** 2 + d * d)) / ((a - o * o) ** 2 + d * d));
  },
};

const FREQS = [35, 180, 700, 1000, 2600, 9000, 17000];

describe('EQ response model', () => {
  it.each([
    [
      'low-pass 6 dB/oct',
      band({ shape: 'lp', slope: 0 }),
      (o: number) => closedForm.butterworthLowPass(o, 1),
    ],
    [
      'low-pass 18 dB/oct',
      band({ shape: 'lp', slope: 2 }),
      (o: number) => closedForm.butterworthLowPass(o, 3),
    ],
    [
      'high-pass 12 dB/oct',
      band({ shape: 'hp', slope: 1 }),
      (o: number) => closedForm.butterworthHighPass(o, 2),
    ],
    [
      'high-pass 30 dB/oct',
      band({ shape: 'hp', slope: 4 }),
      (o: number) => closedForm.butterworthHighPass(o, 5),
    ],
    [
      'high-pass 48 dB/oct',
      band({ shape: 'hp', slope: 6 }),
      (o: number) => closedForm.butterworthHighPass(o, 8),
    ],
    [
      'resonant low-pass q 3',
      band({ shape: 'lp', slope: 1, q: 3 }),
      (o: number) => closedForm.resonantLowPass(o, 3 * Math.SQRT1_2),
    ],
    ['peak +9 dB q 2', band({ shape: 'pk', gain: 9, q: 2 }), (o: number) => closedForm.peak(o, 9, 2)],
    [
      'peak -12 dB q 0.5',
      band({ shape: 'pk', gain: -12, q: 0.5 }),
      (o: number) => closedForm.peak(o, -12, 0.5),
    ],
    [
      'low shelf +6 dB',
      band({ shape: 'ls', gain: 6 }),
      (o: number) => closedForm.lowShelf(o, 6, Math.SQRT1_2),
    ],
    [
      'high shelf -9 dB q 2',
      band({ shape: 'hs', gain: -9, q: 2 }),
      (o: number) => closedForm.highShelf(o, -9, 2 * Math.SQRT1_2),
    ],
  ])('%s matches its analog prototype', (_name, shape, expected) => {
    for (const f of FREQS) {
      expect(bandResponseDb(shape, f, FS), `${f} Hz`).toBeCloseTo(expected(warped(f, shape.freq)), 6);
    }
  });

  it('puts the familiar figures where they belong', () => {
    expect(bandResponseDb(band({ shape: 'pk', gain: 7 }), 1000, FS)).toBeCloseTo(7, 9);
    expect(bandResponseDb(band({ shape: 'hp', slope: 3 }), 1000, FS)).toBeCloseTo(-3.0103, 3);
    expect(bandResponseDb(band({ shape: 'ls', gain: 10 }), 20, FS)).toBeCloseTo(10, 2);
    expect(bandResponseDb(band({ shape: 'hs', gain: 10 }), 20, FS)).toBeCloseTo(0, 2);
  });

  it('multiplies only the active, non-bypassed bands', () => {
    const boost = band({ gain: 6 });
    expect(responseDb([boost, boost], 1000, FS)).toBeCloseTo(12, 9);
    expect(responseDb([boost, { ...boost, bypass: true }], 1000, FS)).toBeCloseTo(6, 9);
    expect(responseDb([boost, { ...boost, active: false }], 1000, FS)).toBeCloseTo(6, 9);
    expect(responseDb(defaultEqBands(), 5000, FS)).toBeCloseTo(0, 9); // a bypassed high-pass and a flat peak
  });

  it('limits band frequencies and stays finite where the sections would degenerate', () => {
    expect(limitedFreq(5, FS)).toBe(10);
    expect(limitedFreq(30000, 44100)).toBeCloseTo(19845, 9);
    const extreme = band({ shape: 'lp', slope: 6, freq: 20000, q: 0 });
    for (const f of [20, 1000, 20000]) expect(Number.isFinite(bandResponseDb(extreme, f, 32000))).toBe(true);
    // Deep in a steep high-pass's stop band the curve floors at -240 dB, not -Infinity.
    expect(bandResponseDb(band({ shape: 'hp', slope: 6, freq: 20000 }), 1, FS)).toBeGreaterThanOrEqual(-240);
  });
});

describe('EQ geometry', () => {
  const geometry = new EqGeometry(560, 176);

  it('spans 20 Hz to 20 kHz and +18 to -18 dB inside 6 px margins', () => {
    expect(geometry.x(20)).toBeCloseTo(6, 9);
    expect(geometry.x(20000)).toBeCloseTo(554, 9);
    expect(geometry.x(Math.sqrt(20 * 20000))).toBeCloseTo(280, 9);
    expect(geometry.y(18)).toBeCloseTo(6, 9);
    expect(geometry.y(-18)).toBeCloseTo(170, 9);
    expect(geometry.freqAt(geometry.x(3150))).toBeCloseTo(3150, 6);
    expect(geometry.gainAt(geometry.y(-7.5))).toBeCloseTo(-7.5, 9);
  });

  it.each([
    ['peak on its gain', { shape: 'pk', gain: 9, q: 1, slope: 1 }, 9],
    ['low shelf at half its gain', { shape: 'ls', gain: 12, q: 1, slope: 1 }, 6],
    ['high shelf at half its gain', { shape: 'hs', gain: -8, q: 1, slope: 1 }, -4],
    ['6 dB/oct high-pass on the 0 dB line', { shape: 'hp', gain: 9, q: 5, slope: 0 }, 0],
    ['12 dB/oct low-pass on its resonance', { shape: 'lp', gain: 0, q: 2, slope: 1 }, 20 * Math.log10(2)],
    ['resonance capped at 17 dB', { shape: 'hp', gain: 0, q: 10, slope: 4 }, 17],
    ['resonance floored at -17 dB', { shape: 'lp', gain: 0, q: 0.1, slope: 6 }, -17],
  ] as const)('places the node of a %s', (_name, fields, gainDb) => {
    const node = geometry.nodePosition({ freq: 440, ...fields });
    expect(node.x).toBeCloseTo(geometry.x(440), 9);
    expect(node.y).toBeCloseTo(geometry.y(gainDb), 9);
  });

  it.each([
    [30, 'hp'],
    [49.9, 'hp'],
    [50, 'ls'],
    [60, 'ls'],
    [100, 'pk'],
    [3000, 'pk'],
    [5000, 'hs'],
    [9999, 'hs'],
    [15000, 'lp'],
  ] as const)('gives a new band at %d Hz the shape %s', (freq, shape) => {
    expect(shapeForNewBand(freq)).toBe(shape);
  });

  it('drags gain, resonance and frequency by the pointer movement', () => {
    const h = geometry.height;
    const start = { freq: 1000, gain: 3, q: 1 };
    const fine = dragBand({ shape: 'pk', slope: 1 }, start, 0, 1, geometry, true);
    expect(fine.gain! - 3).toBeCloseTo((-36 * 0.25) / (h - 12), 12);
    expect(fine.freq).toBeCloseTo(1000, 9);
    // A full plot width to the right multiplies the frequency by 1000, capped at 20 kHz.
    expect(
      dragBand({ shape: 'pk', slope: 1 }, { ...start, freq: 20 }, geometry.plotWidth, 0, geometry, false)
        .freq,
    ).toBeCloseTo(20000, 6);
    expect(
      dragBand({ shape: 'pk', slope: 1 }, start, geometry.plotWidth, 0, geometry, false).freq,
    ).toBeCloseTo(20000, 6);
    expect(dragBand({ shape: 'pk', slope: 1 }, start, 0, -1000, geometry, false).gain).toBe(18);
    // Dragging a pass filter down lowers its q: half the plot height divides it by 10.
    const pass = dragBand({ shape: 'hp', slope: 1 }, start, 0, geometry.plotHeight / 2, geometry, false);
    expect(pass.q).toBeCloseTo(0.1 * 1, 9);
    expect(pass.gain).toBeUndefined();
    // A 6 dB/oct pass filter has no resonance to drag.
    const first = dragBand({ shape: 'lp', slope: 0 }, start, 0, 40, geometry, false);
    expect(first.q).toBeUndefined();
    expect(first.gain).toBeUndefined();
  });
});

describe('EQ band parameters', () => {
  it.each([
    ['shape', 'hs', 0.75, 'hs'],
    ['freq', 1000, ((1000 - 20) / 19980) ** 0.25, 1000],
    ['freq', 5, 0, 20],
    ['gain', -9, 0.25, -9],
    ['q', 10, 1, 10],
    ['q', 0.01, 0, 0.1],
    ['slope', 6, 1, 6],
    ['bypass', true, 1, true],
  ] as const)('maps %s %s to %d and back', (field, value, normalised, back) => {
    const v = eqToNormalised(field as EqBandField, value);
    expect(v).toBeCloseTo(normalised, 9);
    const physical = eqFromNormalised(field as EqBandField, v);
    if (typeof back === 'number') expect(physical as number).toBeCloseTo(back, 6);
    else expect(physical).toBe(back);
  });

  it('names the band parameters from band 1', () => {
    expect(eqParamId(0, 'freq')).toBe('scBand1Freq');
    expect(eqParamId(5, 'bypass')).toBe('scBand6Bypass');
  });
});
