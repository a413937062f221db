import { EQ_GAIN_RANGE, EQ_MAX_FREQ, EQ_MIN_FREQ, isPassShape, type EqBand } from './eq-band';

/** Plot margin on every side of the graph, in px. */
export const EQ_MARGIN = 6;
const DECADES = Math.log(EQ_MAX_FREQ / EQ_MIN_FREQ);
const GAIN_SPAN = 2 * EQ_GAIN_RANGE;

export const EQ_GRID_FREQS: readonly number[] = [
  30, 40, 50, 60, 70, 80, 100, 200, 300, 400, 500, 600, 700, 800, 1000, 2000, 3000, 4000, 5000, 6000, 7000,
  8000, 10000,
];
export const EQ_STRONG_GRID_FREQS: readonly number[] = [100, 1000, 10000];
export const EQ_GRID_GAINS: readonly number[] = [-12, -6, 6, 12];

const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));

/**
 * Maps between the graph's pixels and frequency / gain: log frequency from
 * 20 Hz to 20 kHz across, +18 dB at the top to -18 dB at the bottom.
 */
export class EqGeometry {
  constructor(
    readonly width = 560,
    readonly height = 176,
  ) {}

  get plotWidth(): number {
    return this.width - 2 * EQ_MARGIN;
  }

  get plotHeight(): number {
    return this.height - 2 * EQ_MARGIN;
  }

  get bottom(): number {
    return this.height - EQ_MARGIN;
  }

  x(freq: number): number {
    return EQ_MARGIN + (Math.log(freq / EQ_MIN_FREQ) / DECADES) * this.plotWidth;
  }

  y(gain: number): number {
    return EQ_MARGIN + (1 - (gain + EQ_GAIN_RANGE) / GAIN_SPAN) * this.plotHeight;
  }

  freqAt(x: number): number {
    return EQ_MIN_FREQ * Math.exp(((x - EQ_MARGIN) / this.plotWidth) * DECADES);
  }

  gainAt(y: number): number {
    return (1 - (y - EQ_MARGIN) / this.plotHeight) * GAIN_SPAN - EQ_GAIN_RANGE;
  }

  insidePlot(x: number, y: number): boolean {
    return x >= EQ_MARGIN && x <= this.width - EQ_MARGIN && y >= EQ_MARGIN && y <= this.height - EQ_MARGIN;
  }

  /** Where a band's node sits: on its gain for a peak, half way for a shelf, on its resonance for a pass filter. */
  nodePosition(band: Pick<EqBand, 'shape' | 'freq' | 'gain' | 'q' | 'slope'>): { x: number; y: number } {
    const x = this.x(band.freq);
    if (band.shape === 'pk') return { x, y: this.y(band.gain) };
    if (band.shape === 'ls' || band.shape === 'hs') return { x, y: this.y(band.gain / 2) };
    const resonanceDb = band.slope >= 1 ? clamp(20 * Math.log10(clamp(band.q, 0.1, 10)), -17, 17) : 0;
    return { x, y: this.y(resonanceDb) };
  }
}

export interface DragStart {
  freq: number;
  gain: number;
  q: number;
}

/** The fields a drag changes; a 6 dB/oct pass filter has no vertical control. */
export interface DragResult {
  freq: number;
  gain?: number;
  q?: number;
}

/**
 * New band values for a node dragged by (dx, dy) px from where it was
 * pressed: frequency across on the log axis; resonance (pass filters of
 * 12 dB/oct or steeper) or gain vertically. `fine` slows both down fourfold.
 */
export function dragBand(
  band: Pick<EqBand, 'shape' | 'slope'>,
  start: DragStart,
  dx: number,
  dy: number,
  geometry: EqGeometry,
  fine: boolean,
): DragResult {
  const factor = fine ? 0.25 : 1;
  const freq =
    EQ_MIN_FREQ *
    1000 **
      clamp(Math.log(start.freq / EQ_MIN_FREQ) / Math.log(1000) + (dx / geometry.plotWidth) * factor, 0, 1);
  if (isPassShape(band.shape)) {
    if (band.slope < 1) return { freq };
    // Dragging down lowers the resonance, on a log axis from 10 to 0.1.
    const q =
      10 * 0.01 ** clamp(Math.log(10 / start.q) / Math.log(100) + (dy / geometry.plotHeight) * factor, 0, 1);
    return { freq, q };
  }
  const gain = clamp(
    start.gain - (dy / geometry.plotHeight) * GAIN_SPAN * factor,
    -EQ_GAIN_RANGE,
    EQ_GAIN_RANGE,
  );
  return { freq, gain };
}
