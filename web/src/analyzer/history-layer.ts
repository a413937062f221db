import { MAX_STAGES, type AnalyzerSide } from './analyzer-frames';
import type { HistoryView } from './analyzer-history';
import { DOWN, UP, type Direction } from './analyzer-callouts';
import { INK, type StagePalette } from './analyzer-colors';
import type { HistoryPaintState } from './paint-history';

/** Polyline points closer than this (CSS px) to the line through their neighbours are left out. */
const SIMPLIFY_TOLERANCE = 0.25;
/** Longest run of columns one polyline segment may stand for; bounds the simplifier's work. */
const MAX_SKIPPED = 24;
/** Waveform envelopes use this share of half the height. */
const WAVE_SCALE = 0.86;

const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

/**
 * The scrolling layer of the history: the output envelope and the gain
 * overlay (the stages' bands in the cumulative mode, else the chain and the
 * picked-out side), for any range of the view's columns at any positions,
 * so the same drawing serves the whole view and the tape's strips.
 */
export class HistoryLayer {
  private columns = 0;
  /** Scratch of the polyline simplifier: y of every column, indices of the kept ones. */
  private ys = new Float32Array(0);
  private kept = new Int16Array(0);
  /** Stage boundaries 0..MAX_STAGES for each direction, k * columns + i. */
  private downBounds = new Float32Array(0);
  private upBounds = new Float32Array(0);
  // Per frame: the chain's and each side's gain, zero where a column has no stages.
  chainDown = new Float32Array(0);
  chainUp = new Float32Array(0);
  startDown = new Float32Array(0);
  startUp = new Float32Array(0);
  endDown = new Float32Array(0);
  endUp = new Float32Array(0);
  private zeros = new Float32Array(0);
  /** Most stages of any column in view. */
  stages = 0;
  /** Some column's left and right levels differ. */
  stereo = false;
  /** Columns and positions being drawn, and at what opacity. */
  private from = 0;
  private to = 0;
  private drawXs: Float32Array = new Float32Array(0);
  private layerOpacity = 1;
  private simplify = true;
  private ctx!: CanvasRenderingContext2D;
  private state!: HistoryPaintState;
  private palette!: StagePalette;
  private view!: HistoryView;

  /** Takes this frame's view and computes every series from it. */
  prepare(view: HistoryView, state: HistoryPaintState, palette: StagePalette): void {
    const columns = view.size;
    if (this.columns !== columns) {
      this.columns = columns;
      this.ys = new Float32Array(columns);
      this.kept = new Int16Array(columns);
      this.downBounds = new Float32Array((MAX_STAGES + 1) * columns);
      this.upBounds = new Float32Array((MAX_STAGES + 1) * columns);
      this.chainDown = new Float32Array(columns);
      this.chainUp = new Float32Array(columns);
      this.startDown = new Float32Array(columns);
      this.startUp = new Float32Array(columns);
      this.endDown = new Float32Array(columns);
      this.endUp = new Float32Array(columns);
      this.zeros = new Float32Array(columns);
    }
    this.view = view;
    this.state = state;
    this.palette = palette;
    this.prepareSeries(view);
  }

  /** Every series the layer draws, computed once per frame for the whole view. */
  private prepareSeries(view: HistoryView): void {
    const n = this.columns;
    const { downBounds, upBounds } = this;
    let stereo = false;
    let stages = 0;
    for (let i = 0; i < n; i++) {
      if (!stereo) {
        stereo =
          Math.abs(view.inputL[i] - view.inputR[i]) > 1e-4 ||
          Math.abs(view.outputL[i] - view.outputR[i]) > 1e-4;
      }
      const count = Math.min(MAX_STAGES, Math.max(0, view.stageCount[i]));
      if (count > stages) stages = count;
      const on = count > 0;
      this.chainDown[i] = on ? view.chainDownward[i] : 0;
      this.chainUp[i] = on ? view.chainUpward[i] : 0;
      this.startDown[i] = on ? view.startDownward[i] : 0;
      this.startUp[i] = on ? view.startUpward[i] : 0;
      this.endDown[i] = on ? view.endDownward[i] : 0;
      this.endUp[i] = on ? view.endUpward[i] : 0;
      for (let k = 0; k <= MAX_STAGES; k++) {
        // Boundary k: gain through stage k; stages past the column's count add nothing.
        let down = 0;
        let up = 0;
        if (on && k > 0) {
          down = k >= count ? view.chainDownward[i] : view.cumulativeDownward[i * MAX_STAGES + k - 1];
          up = k >= count ? view.chainUpward[i] : view.cumulativeUpward[i * MAX_STAGES + k - 1];
        }
        downBounds[k * n + i] = down;
        upBounds[k * n + i] = up;
      }
    }
    this.stereo = stereo;
    this.stages = stages;
  }
  /**
   * The scrolling layer for columns from..to at positions xs: the output
   * envelope and the gain overlay.
   */
  draw(
    ctx: CanvasRenderingContext2D,
    xs: Float32Array,
    from: number,
    to: number,
    opacity: number,
    simplify: boolean,
  ): void {
    this.ctx = ctx;
    this.drawXs = xs;
    this.from = from;
    this.to = to;
    this.layerOpacity = opacity;
    this.simplify = simplify;
    this.paintOutput();
    if (this.cumulative()) this.paintStages();
    else this.paintChainAndSides();
  }
  cumulative(): boolean {
    const state = this.state;
    return state.hasStages && state.selected === null && (!state.curveActive || state.chainLevel);
  }
  yOf(gain: number, direction: Direction): number {
    const { height: h, windowDb } = this.state;
    const depth = h * clamp01(gain / windowDb);
    return direction === DOWN ? depth : h - depth;
  }
  /** Path of an envelope mirrored around the middle: upper edge from one channel, lower from the other. */
  envelope(
    ctx: CanvasRenderingContext2D,
    xs: Float32Array,
    from: number,
    to: number,
    upper: Float32Array,
    lower: Float32Array,
  ): void {
    const middle = this.state.height / 2;
    const scale = middle * WAVE_SCALE;
    ctx.beginPath();
    ctx.moveTo(xs[from], middle - upper[from] * scale);
    for (let i = from + 1; i <= to; i++) ctx.lineTo(xs[i], middle - upper[i] * scale);
    for (let i = to; i >= from; i--) ctx.lineTo(xs[i], middle + lower[i] * scale);
    ctx.closePath();
  }
  private paintOutput(): void {
    const { ctx, view } = this;
    this.envelope(
      ctx,
      this.drawXs,
      this.from,
      this.to,
      view.outputL,
      this.stereo ? view.outputR : view.outputL,
    );
    ctx.globalAlpha = 0.15 * this.layerOpacity;
    ctx.fillStyle = INK;
    ctx.fill();
  }
  /** Band between two series of one direction. */
  private fillBand(a: Float32Array, aAt: number, b: Float32Array, bAt: number, direction: Direction): void {
    const ctx = this.ctx;
    ctx.beginPath();
    this.addPolyline(a, aAt, direction, false);
    this.addPolyline(b, bAt, direction, true);
    ctx.closePath();
    ctx.fill();
  }
  /**
   * Adds a series to the current path as a polyline, leaving out points that
   * lie within a quarter pixel of the line between their neighbours: the
   * rasteriser's cost grows with the vertex count, and smooth release curves
   * need far fewer vertices than columns.
   */
  private addPolyline(series: Float32Array, at: number, direction: Direction, reverse: boolean): void {
    const { ctx, drawXs: xs, ys, kept, from, to } = this;
    for (let i = from; i <= to; i++) ys[i] = this.yOf(series[at + i], direction);
    let count = 0;
    kept[count++] = from;
    if (this.simplify) {
      let anchor = from;
      for (let j = from + 2; j <= to; j++) {
        const span = j - anchor;
        let straight = span <= MAX_SKIPPED;
        const ya = ys[anchor];
        const slope = (ys[j] - ya) / span;
        for (let k = anchor + 1; straight && k < j; k++) {
          if (Math.abs(ys[k] - (ya + slope * (k - anchor))) > SIMPLIFY_TOLERANCE) straight = false;
        }
        if (!straight) {
          anchor = j - 1;
          kept[count++] = anchor;
        }
      }
    } else {
      // The tape draws a few columns at a time and must match itself exactly: keep every point.
      for (let i = from + 1; i < to; i++) kept[count++] = i;
    }
    kept[count++] = to;
    if (reverse) {
      for (let c = count - 1; c >= 0; c--) ctx.lineTo(xs[kept[c]], ys[kept[c]]);
    } else {
      ctx.moveTo(xs[kept[0]], ys[kept[0]]);
      for (let c = 1; c < count; c++) ctx.lineTo(xs[kept[c]], ys[kept[c]]);
    }
  }
  /** Trace of one series, clipped so a zero value (lying on the edge) draws nothing. */
  private strokeTrace(series: Float32Array, at: number, direction: Direction, lineWidth: number): void {
    const ctx = this.ctx;
    const h = this.state.height;
    const inset = Math.max(1, lineWidth);
    ctx.save();
    ctx.beginPath();
    // Only the vertical band matters; the layer may be drawn anywhere along the tape.
    ctx.rect(-1e6, inset, 2e6, h - 2 * inset);
    ctx.clip();
    ctx.lineWidth = lineWidth;
    // Round joins keep sharp attacks from growing long miter spikes.
    ctx.lineJoin = 'round';
    ctx.beginPath();
    this.addPolyline(series, at, direction, false);
    ctx.stroke();
    ctx.restore();
  }
  /** Cumulative per-stage bands: each stage's own share stacked in its colour. */
  private paintStages(): void {
    const { ctx, downBounds, upBounds, stages } = this;
    const n = this.columns;
    if (stages === 0) return;
    const a = (this.state.curveActive && this.state.chainLevel ? 0.4 : 1) * this.layerOpacity;
    for (let pass = 0; pass < 2; pass++) {
      const bounds = pass === 0 ? downBounds : upBounds;
      const direction = pass === 0 ? DOWN : UP;
      // Rasterising is the expensive part: skip what would draw nothing
      // (most programmes have no upward gain, few stages differ everywhere).
      if (!this.anyAbove(bounds, stages * n, bounds, 0)) continue;
      for (let u = 0; u < stages; u++) {
        if (!this.anyAbove(bounds, (u + 1) * n, bounds, u * n)) continue;
        ctx.fillStyle = this.palette.stage(u, stages);
        ctx.globalAlpha = 0.35 * a;
        this.fillBand(bounds, u * n, bounds, (u + 1) * n, direction);
      }
      ctx.globalAlpha = 0.84 * a;
      for (let u = 0; u < stages - 1; u++) {
        // A boundary lying on the chain everywhere hides under the chain trace.
        if (!this.anyAbove(bounds, stages * n, bounds, (u + 1) * n)) continue;
        ctx.strokeStyle = this.palette.stage(u, stages);
        this.strokeTrace(bounds, (u + 1) * n, direction, 1.35);
      }
      ctx.globalAlpha = 0.94 * a;
      ctx.strokeStyle = INK;
      this.strokeTrace(bounds, stages * n, direction, 2.8);
    }
  }
  /** True if series a exceeds series b in some column. */
  private anyAbove(a: Float32Array, aAt: number, b: Float32Array, bAt: number): boolean {
    for (let i = this.from; i <= this.to; i++) if (a[aAt + i] > b[bAt + i]) return true;
    return false;
  }
  /** The chain in ink, and the side that is picked out in its accent. */
  private paintChainAndSides(): void {
    const { ctx, zeros, layerOpacity: opacity } = this;
    const { curveActive, chainLevel, startTraceMix, endTraceMix } = this.state;
    const sideMix = Math.max(startTraceMix, endTraceMix);
    const k = curveActive ? (chainLevel ? 0.4 : 0.3) : 1 - 0.72 * sideMix;
    ctx.fillStyle = INK;
    ctx.strokeStyle = INK;
    for (let pass = 0; pass < 2; pass++) {
      const series = pass === 0 ? this.chainDown : this.chainUp;
      const direction = pass === 0 ? DOWN : UP;
      if (!this.anyAbove(series, 0, zeros, 0)) continue;
      ctx.globalAlpha = 0.35 * k * opacity;
      this.fillBand(zeros, 0, series, 0, direction);
      ctx.globalAlpha = Math.min(1, 0.94 * (curveActive ? k + 0.3 : 1 - 0.5 * sideMix)) * opacity;
      this.strokeTrace(series, 0, direction, 2.9 - 1.65 * sideMix);
    }
    this.paintSide('start', startTraceMix);
    this.paintSide('end', endTraceMix);
  }
  private paintSide(side: AnalyzerSide, mix: number): void {
    if (mix <= 0) return;
    const { ctx, zeros, layerOpacity: opacity } = this;
    const color = side === 'start' ? this.palette.startColor : this.palette.endColor;
    ctx.fillStyle = color;
    ctx.strokeStyle = color;
    const fill = this.state.curveActive ? 0.4 * mix : 0.35 * mix;
    for (let pass = 0; pass < 2; pass++) {
      const series =
        side === 'start'
          ? pass === 0
            ? this.startDown
            : this.startUp
          : pass === 0
            ? this.endDown
            : this.endUp;
      const direction = pass === 0 ? DOWN : UP;
      if (!this.anyAbove(series, 0, zeros, 0)) continue;
      ctx.globalAlpha = fill * opacity;
      this.fillBand(zeros, 0, series, 0, direction);
      ctx.globalAlpha = mix * opacity;
      this.strokeTrace(series, 0, direction, 1.2 + 2.2 * mix);
    }
  }
}
