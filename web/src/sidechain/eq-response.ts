import { EQ_SLOPES_DB, type EqBand } from './eq-band';

/**
 * The page's display model of the sidechain equaliser: each band becomes a
 * cascade of first- and second-order digital sections (a0 = 1), and the
 * drawn curve is the magnitude of their product. This only draws; the native
 * equaliser does the filtering.
 */

/** One section: b0, b1, b2, a1, a2. A first-order section has b2 = a2 = 0. */
export type Section = [number, number, number, number, number];

const MIN_MAGNITUDE = 1e-12;

/** Band frequencies stay below the Nyquist region where the sections degenerate. */
export function limitedFreq(freq: number, sampleRate: number): number {
  return Math.min(0.45 * sampleRate, Math.max(10, freq));
}

function passSections(band: EqBand, sampleRate: number, highPass: boolean): Section[] {
  const f0 = limitedFreq(band.freq, sampleRate);
  const order = (EQ_SLOPES_DB[Math.min(6, Math.max(0, Math.round(band.slope)))] ?? 12) / 6;
  const sections: Section[] = [];
  if (order % 2 === 1) {
    const k = Math.tan((Math.PI * f0) / sampleRate);
    const c = 1 / (1 + k);
    sections.push(highPass ? [c, -c, 0, (k - 1) * c, 0] : [k * c, k * c, 0, (k - 1) * c, 0]);
  }
  const w0 = (2 * Math.PI * f0) / sampleRate;
  const cos = Math.cos(w0);
  const pairs = Math.floor(order / 2);
  for (let l = 0; l < pairs; l++) {
    // Butterworth pole pair l; the band's q scales the first (most resonant) one.
    let q = 1 / (2 * Math.sin(((2 * l + 1) * Math.PI) / (2 * order)));
    if (l === 0) q *= Math.max(0.1, band.q);
    const alpha = Math.sin(w0) / (2 * Math.max(0.1, q));
    const norm = 1 + alpha;
    const edge = highPass ? (1 + cos) / 2 / norm : (1 - cos) / 2 / norm;
    sections.push([edge, highPass ? -2 * edge : 2 * edge, edge, (-2 * cos) / norm, (1 - alpha) / norm]);
  }
  return sections;
}

function peakSection(band: EqBand, sampleRate: number): Section {
  const w0 = (2 * Math.PI * limitedFreq(band.freq, sampleRate)) / sampleRate;
  const a = 10 ** (band.gain / 40);
  const alpha = Math.sin(w0) / (2 * Math.max(0.1, band.q));
  const norm = 1 + alpha / a;
  const cos = Math.cos(w0);
  return [
    (1 + alpha * a) / norm,
    (-2 * cos) / norm,
    (1 - alpha * a) / norm,
    (-2 * cos) / norm,
    (1 - alpha / a) / norm,
  ];
}

function shelfSection(band: EqBand, sampleRate: number, low: boolean): Section {
  const w0 = (2 * Math.PI * limitedFreq(band.freq, sampleRate)) / sampleRate;
  const a = 10 ** (band.gain / 40);
  const q = Math.max(0.05, band.q) * Math.SQRT1_2;
  const alpha = Math.sin(w0) / (2 * q);
  const u = 2 * Math.sqrt(a) * alpha;
  const m = low ? 1 : -1;
  const cos = Math.cos(w0);
  const y = a + 1 + m * (a - 1) * cos + u;
  return [
    (a * (a + 1 - m * (a - 1) * cos + u)) / y,
    (2 * m * a * (a - 1 - m * (a + 1) * cos)) / y,
    (a * (a + 1 - m * (a - 1) * cos - u)) / y,
    (-2 * m * (a - 1 + m * (a + 1) * cos)) / y,
    (a + 1 + m * (a - 1) * cos - u) / y,
  ];
}

export function bandSections(band: EqBand, sampleRate: number): Section[] {
  switch (band.shape) {
    case 'hp':
      return passSections(band, sampleRate, true);
    case 'lp':
      return passSections(band, sampleRate, false);
    case 'ls':
      return [shelfSection(band, sampleRate, true)];
    case 'hs':
      return [shelfSection(band, sampleRate, false)];
    case 'pk':
      return [peakSection(band, sampleRate)];
  }
}

/** |H(e^jw)| of one section. */
export function sectionMagnitude(section: Section, w: number): number {
  const [b0, b1, b2, a1, a2] = section;
  const c1 = Math.cos(w);
  const s1 = Math.sin(w);
  const c2 = Math.cos(2 * w);
  const s2 = Math.sin(2 * w);
  const numRe = b0 + b1 * c1 + b2 * c2;
  const numIm = b1 * s1 + b2 * s2;
  const denRe = 1 + a1 * c1 + a2 * c2;
  const denIm = a1 * s1 + a2 * s2;
  return Math.sqrt((numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm));
}

/** Linear magnitude of a set of sections at frequency `freq`. */
export function sectionsMagnitude(sections: readonly Section[], freq: number, sampleRate: number): number {
  const w = (2 * Math.PI * freq) / sampleRate;
  let product = 1;
  for (const section of sections) product *= sectionMagnitude(section, w);
  return product;
}

export const magnitudeToDb = (magnitude: number): number =>
  20 * Math.log10(Math.max(magnitude, MIN_MAGNITUDE));

/** Response in dB of one band on its own. */
export function bandResponseDb(band: EqBand, freq: number, sampleRate: number): number {
  return magnitudeToDb(sectionsMagnitude(bandSections(band, sampleRate), freq, sampleRate));
}

/** The sections of every band that shapes the detector: active and not bypassed. */
export function combinedSections(bands: readonly EqBand[], sampleRate: number): Section[] {
  return bands
    .filter((band) => band.active && !band.bypass)
    .flatMap((band) => bandSections(band, sampleRate));
}

/** Combined response in dB of the active, non-bypassed bands. */
export function responseDb(bands: readonly EqBand[], freq: number, sampleRate: number): number {
  return magnitudeToDb(sectionsMagnitude(combinedSections(bands, sampleRate), freq, sampleRate));
}

/** Response in dB at each of `freqs`, computing the sections once. */
export function sampleResponse(
  sections: readonly Section[],
  freqs: ArrayLike<number>,
  sampleRate: number,
  out: Float64Array,
): Float64Array {
  for (let i = 0; i < freqs.length; i++)
    out[i] = magnitudeToDb(sectionsMagnitude(sections, freqs[i], sampleRate));
  return out;
}
