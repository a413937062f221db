import { describe, expect, it } from 'vitest';
import {
  filledPath,
  parseSpectrumBody,
  smoothPath,
  spectrumPoints,
} from '../../../web/src/sidechain/sc-spectrum';
import { EqGeometry } from '../../../web/src/sidechain/eq-geometry';

/** A "/sc-fft" body: little-endian float32 rate, then the bins. */
function body(rate: number, bins: ArrayLike<number>): ArrayBuffer {
  const buffer = new ArrayBuffer(4 * (bins.length + 1));
  const view = new DataView(buffer);
  view.setFloat32(0, rate, true);
  for (let k = 0; k < bins.length; k++) view.setFloat32(4 + 4 * k, bins[k], true);
  return buffer;
}

const flat = (level: number, count = 1024) => new Float32Array(count).fill(level);

describe('sidechain spectrum body', () => {
  it('reads the rate and the bins of a full body', () => {
    const bins = Float32Array.from({ length: 1024 }, (_, k) => -k / 10);
    const parsed = parseSpectrumBody(body(44100, bins));
    expect(parsed?.rate).toBe(44100);
    expect(parsed?.bins.length).toBe(1024);
    expect(parsed?.bins[513]).toBeCloseTo(-51.3, 4);
  });

  it.each([
    ['no body', null],
    ['an empty body (before the first spectrum)', new ArrayBuffer(0)],
    ['a rate without bins', new ArrayBuffer(4)],
    ['a length that is not a multiple of 4', new ArrayBuffer(4102)],
    ['a zero rate', body(0, flat(-20, 4))],
    ['a negative rate', body(-48000, flat(-20, 4))],
    ['a NaN rate', body(Number.NaN, flat(-20, 4))],
    ['an infinite rate', body(Number.POSITIVE_INFINITY, flat(-20, 4))],
  ])('rejects %s', (_name, buffer) => {
    expect(parseSpectrumBody(buffer)).toBeNull();
  });
});

describe('sidechain spectrum curve', () => {
  const geometry = new EqGeometry(560, 176);
  const highest = (rate: number) => {
    const points = spectrumPoints({ rate, bins: flat(-30) }, geometry);
    return geometry.freqAt(points.x[points.x.length - 1]);
  };

  it('reaches 20 kHz at 44.1 kHz but stops at the Nyquist frequency at 32 kHz', () => {
    expect(highest(44100)).toBeCloseTo(20000, 3);
    expect(highest(32000)).toBeCloseTo(16000, 3);
    expect(highest(96000)).toBeCloseTo(20000, 3);
    expect(spectrumPoints({ rate: 40, bins: flat(-30) }, geometry).x).toHaveLength(0);
  });

  it('places levels on the 6 dB to -144 dB scale and drops silent points', () => {
    const bins = flat(-144);
    bins.fill(6, 0, 512); // loud below a quarter of the rate, silent above
    const points = spectrumPoints({ rate: 48000, bins }, geometry);
    expect(points.y[0]).toBeCloseTo(6, 9);
    const last = geometry.freqAt(points.x[points.x.length - 1]);
    expect(last).toBeLessThan(12100);
    const levels = spectrumPoints({ rate: 48000, bins: flat(-69) }, geometry);
    expect(levels.y[10]).toBeCloseTo(6 + (75 / 150) * geometry.plotHeight, 9);
  });

  it('interpolates between neighbouring bins', () => {
    // Bin k at 48 kHz over 1024 bins covers k * 23.4375 Hz; 20 Hz lies between bins 0 and 1.
    const bins = flat(-100);
    bins[0] = -40;
    bins[1] = -20;
    const points = spectrumPoints({ rate: 48000, bins }, geometry);
    const position = (20 / 24000) * 1024;
    const level = -40 + 20 * position;
    expect(points.y[0]).toBeCloseTo(6 + ((6 - level) / 150) * geometry.plotHeight, 6);
  });

  it('draws a smooth path through every point and closes the fill at the bottom', () => {
    expect(smoothPath([1], [1])).toBe('');
    const path = smoothPath([0, 10, 20], [5, 15, 5]);
    expect(path.startsWith('M0.00,5.00C')).toBe(true);
    expect(path.endsWith(' 20.00,5.00')).toBe(true);
    // First control point: p0 + (p1 - p0) / 6 with the end point repeated.
    expect(path).toContain('C1.67,6.67');
    expect(filledPath([0, 10], [5, 15], 170).endsWith('L10.00,170.00L0.00,170.00Z')).toBe(true);
  });
});
