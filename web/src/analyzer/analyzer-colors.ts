/**
 * Colours of the analyser's stages: every stage is tinted by its position
 * between the start and end accents, mixed in OKLCH so the hues in between
 * keep their lightness and saturation instead of going muddy.
 */

export type Rgb = readonly [number, number, number];

/** The ink of the page (--vx-ink) as canvas colour. */
export const INK = 'rgb(42 45 52)';
export const FALLBACK_START: Rgb = [255, 121, 22];
export const FALLBACK_END: Rgb = [0, 120, 255];

/** Parses a computed colour ("rgb(1, 2, 3)", "rgba(…)", "rgb(1 2 3 / .5)" or "#rrggbb"). */
export function parseColor(text: string): Rgb | null {
  const value = text.trim();
  const hex = /^#([0-9a-f]{6})$/i.exec(value);
  if (hex) {
    const n = parseInt(hex[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  const rgb = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/i.exec(value);
  if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])];
  return null;
}

const toLinear = (c: number) => {
  const v = c / 255;
  return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
};
const fromLinear = (v: number) => {
  const c = v <= 0.0031308 ? 12.92 * v : 1.055 * v ** (1 / 2.4) - 0.055;
  return Math.round(Math.min(1, Math.max(0, c)) * 255);
};

/** sRGB (0..255) to OKLCH: lightness, chroma, hue in radians. */
export function rgbToOklch(rgb: Rgb): [number, number, number] {
  const r = toLinear(rgb[0]);
  const g = toLinear(rgb[1]);
  const b = toLinear(rgb[2]);
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const L = 0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s;
  const A = 1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s;
  const B = 0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s;
  return [L, Math.hypot(A, B), Math.atan2(B, A)];
}

export function oklchToRgb(L: number, C: number, H: number): Rgb {
  const A = C * Math.cos(H);
  const B = C * Math.sin(H);
  const l = (L + 0.3963377774 * A + 0.2158037573 * B) ** 3;
  const m = (L - 0.1055613458 * A - 0.0638541728 * B) ** 3;
  const s = (L - 0.0894841775 * A - 1.291485548 * B) ** 3;
  return [
    fromLinear(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
    fromLinear(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
    fromLinear(-0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s),
  ];
}

/** Mixes two colours in OKLCH along the shorter way round the hue circle. */
export function mixOklch(from: Rgb, to: Rgb, t: number): Rgb {
  const [l1, c1, h1Raw] = rgbToOklch(from);
  const [l2, c2, h2Raw] = rgbToOklch(to);
  // A grey has no hue of its own: borrow the other colour's.
  const h1 = c1 < 1e-4 ? h2Raw : h1Raw;
  const h2 = c2 < 1e-4 ? h1Raw : h2Raw;
  let dh = h2 - h1;
  if (dh > Math.PI) dh -= 2 * Math.PI;
  if (dh < -Math.PI) dh += 2 * Math.PI;
  return oklchToRgb(l1 + (l2 - l1) * t, c1 + (c2 - c1) * t, h1 + dh * t);
}

/** Holds the middle stages near the two ends' colours, so Start and End stay recognisable. */
export function easeStagePosition(x: number): number {
  return x < 0.5 ? 0.5 * (2 * x) ** 2.6 : 1 - 0.5 * (2 * (1 - x)) ** 2.6;
}

export const rgbString = (rgb: Rgb): string => `rgb(${rgb[0]} ${rgb[1]} ${rgb[2]})`;

/**
 * Canvas colour strings of stage u of n (n = 1..6), rebuilt only when an
 * accent changes so painting never formats colours.
 */
export class StagePalette {
  private start: Rgb = FALLBACK_START;
  private end: Rgb = FALLBACK_END;
  private table: string[][] = [];
  startColor = rgbString(FALLBACK_START);
  endColor = rgbString(FALLBACK_END);

  constructor() {
    this.rebuild();
  }

  setAccents(start: Rgb, end: Rgb): void {
    if (start.join() === this.start.join() && end.join() === this.end.join()) return;
    this.start = start;
    this.end = end;
    this.rebuild();
  }

  /** Colour of stage `u` (0-based) in a cascade of `count` stages. */
  stage(u: number, count: number): string {
    const n = Math.min(6, Math.max(1, count));
    return this.table[n][Math.min(u, n - 1)];
  }

  private rebuild(): void {
    this.startColor = rgbString(this.start);
    this.endColor = rgbString(this.end);
    this.table = [[]];
    for (let n = 1; n <= 6; n++) {
      const row: string[] = [];
      for (let u = 0; u < n; u++) {
        const position = n === 1 ? 0 : u / (n - 1);
        row.push(rgbString(mixOklch(this.start, this.end, easeStagePosition(position))));
      }
      this.table.push(row);
    }
  }
}
