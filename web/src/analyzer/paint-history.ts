import { MAX_STAGES, type AnalyzerSide } from './analyzer-frames';
import type { HistoryView } from './analyzer-history';
import { CalloutTracker, DOWN, UP, drawCallouts, formatDbLabel, type Callout, type Direction } from './analyzer-callouts';
import { INK, type StagePalette } from './analyzer-colors';

/** What one frame of the history shows, set by the element before each paint. */
export interface HistoryPaintState {
  width: number;
  height: number;
  windowDb: number;
  /** Side whose own gain is picked out, or null for the whole chain. */
  selected: AnalyzerSide | null;
  startTraceMix: number;
  endTraceMix: number;
  curveMix: number;
  curveActive: boolean;
  chainLevel: boolean;
  /** Per-stage figures were received at some point. */
  hasStages: boolean;
}

const HAIRLINE = 'rgb(42 45 52 / 0.08)';
const LABEL_INK = 'rgb(42 45 52 / 0.72)';
export const LABEL_FONT = '600 10px system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';
/** Polyline points closer than this (CSS px) to the line through their neighbours are left out. */
const SIMPLIFY_TOLERANCE = 0.25;
/** Longest run of columns one polyline segment may stand for; bounds the simplifier's work. */
const MAX_SKIPPED = 24;
/** Waveform envelopes use this share of half the height. */
const WAVE_SCALE = 0.86;

const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

/**
 * Paints the scrolling history: gain grid, waveform envelopes, the gain
 * overlay and peak callouts. Holds its scratch series so a frame allocates
 * nothing.
 */
export class HistoryPainter {
  private columns = 0;
  private xs = new Float32Array(0);
  /** Scratch of the polyline simplifier: y of every column, indices of the kept ones. */
  private ys = new Float32Array(0);
  private kept = new Int16Array(0);
  /** Stage boundaries 0..MAX_STAGES for each direction, k * columns + i. */
  private downBounds = new Float32Array(0);
  private upBounds = new Float32Array(0);
  private sideDown = new Float32Array(0);
  private sideUp = new Float32Array(0);
  private zeros = new Float32Array(0);
  private gradient: CanvasGradient | null = null;
  private gradientWidth = 0;
  private gradientStart = '';
  private gradientEnd = '';
  private gridLabels: string[] = [];
  private gridLabelsFor = 0;
  private readonly callouts = new CalloutTracker();
  private ctx!: CanvasRenderingContext2D;
  private state!: HistoryPaintState;
  private palette!: StagePalette;
  private view!: HistoryView;
  private columnWidth = 0;
  private readonly placeCallout = (callout: Callout, column: number) => {
    callout.x = (column - 1 - this.view.offset) * this.columnWidth;
    callout.y = this.yOf(callout.amount, callout.direction);
  };

  paintGrid(ctx: CanvasRenderingContext2D, state: HistoryPaintState, opacity: number): void {
    if (opacity <= 0) return;
    const { width: w, height: h, windowDb } = state;
    if (this.gridLabelsFor !== windowDb) {
      this.gridLabels = [1, 2, 3].map((k) => formatDbLabel((-windowDb * k) / 4));
      this.gridLabelsFor = windowDb;
    }
    ctx.globalAlpha = opacity;
    ctx.fillStyle = HAIRLINE;
    for (let k = 1; k <= 3; k++) ctx.fillRect(0, Math.round((h * k) / 4) - 0.5, w, 1);
    ctx.font = LABEL_FONT;
    ctx.fillStyle = LABEL_INK;
    ctx.textAlign = 'right';
    ctx.textBaseline = 'middle';
    const x = Math.max(28, w - 9);
    for (let k = 1; k <= 3; k++) {
      const y = Math.min(h - 6 - 5, Math.max(6 + 5, (h * k) / 4));
      ctx.fillText(this.gridLabels[k - 1], x, y);
    }
    ctx.globalAlpha = 1;
  }

  paintHistory(ctx: CanvasRenderingContext2D, view: HistoryView, state: HistoryPaintState, palette: StagePalette, opacity: number): void {
    this.ctx = ctx;
    this.state = state;
    this.palette = palette;
    this.view = view;
    this.prepare(view, state);
    this.paintWaveform(opacity);
    const cumulative = state.hasStages && state.selected === null && (!state.curveActive || state.chainLevel);
    if (cumulative) this.paintStages(opacity);
    else this.paintChainAndSides(opacity);
    this.paintCallouts(opacity);
    ctx.globalAlpha = 1;
  }

  private prepare(view: HistoryView, state: HistoryPaintState): void {
    const columns = view.size;
    if (this.columns !== columns) {
      this.columns = columns;
      this.xs = new Float32Array(columns);
      this.ys = new Float32Array(columns);
      this.kept = new Int16Array(columns);
      this.downBounds = new Float32Array((MAX_STAGES + 1) * columns);
      this.upBounds = new Float32Array((MAX_STAGES + 1) * columns);
      this.sideDown = new Float32Array(columns);
      this.sideUp = new Float32Array(columns);
      this.zeros = new Float32Array(columns);
    }
    this.columnWidth = state.width / (columns - 2);
    const shift = view.offset;
    for (let i = 0; i < columns; i++) this.xs[i] = (i - 1 - shift) * this.columnWidth;
  }

  private yOf(gain: number, direction: Direction): number {
    const { height: h, windowDb } = this.state;
    const depth = h * clamp01(gain / windowDb);
    return direction === DOWN ? depth : h - depth;
  }

  private paintWaveform(opacity: number): void {
    const { ctx, view, xs } = this;
    const { width: w, height: h } = this.state;
    const middle = h / 2;
    const scale = middle * WAVE_SCALE;
    let stereo = false;
    for (let i = 0; i < view.size && !stereo; i++) {
      stereo = Math.abs(view.inputL[i] - view.inputR[i]) > 1e-4 || Math.abs(view.outputL[i] - view.outputR[i]) > 1e-4;
    }
    const { startColor, endColor } = this.palette;
    if (!this.gradient || w !== this.gradientWidth || startColor !== this.gradientStart || endColor !== this.gradientEnd) {
      this.gradient = ctx.createLinearGradient(0, 0, w, 0);
      this.gradient.addColorStop(0, startColor);
      this.gradient.addColorStop(1, endColor);
      this.gradientWidth = w;
      this.gradientStart = startColor;
      this.gradientEnd = endColor;
    }
    for (let pass = 0; pass < 2; pass++) {
      const output = pass === 1;
      const upper = output ? view.outputL : view.inputL;
      const lower = stereo ? (output ? view.outputR : view.inputR) : upper;
      ctx.beginPath();
      ctx.moveTo(xs[0], middle - upper[0] * scale);
      for (let i = 1; i < view.size; i++) ctx.lineTo(xs[i], middle - upper[i] * scale);
      for (let i = view.size - 1; i >= 0; i--) ctx.lineTo(xs[i], middle + lower[i] * scale);
      ctx.closePath();
      ctx.globalAlpha = (output ? 0.15 : 0.12) * opacity;
      ctx.fillStyle = output ? INK : this.gradient;
      ctx.fill();
    }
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
    const { ctx, xs, ys, kept } = this;
    const n = this.columns;
    for (let i = 0; i < n; i++) ys[i] = this.yOf(series[at + i], direction);
    let count = 0;
    kept[count++] = 0;
    let anchor = 0;
    for (let j = 2; j < n; j++) {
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
    kept[count++] = n - 1;
    if (reverse) {
      for (let c = count - 1; c >= 0; c--) ctx.lineTo(xs[kept[c]], ys[kept[c]]);
    } else {
      ctx.moveTo(xs[0], ys[0]);
      for (let c = 1; c < count; c++) ctx.lineTo(xs[kept[c]], ys[kept[c]]);
    }
  }

  /** Trace of one series, clipped so a zero value (lying on the edge) draws nothing. */
  private strokeTrace(series: Float32Array, at: number, direction: Direction, lineWidth: number): void {
    const ctx = this.ctx;
    const { width: w, height: h } = this.state;
    const inset = Math.max(1, lineWidth);
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, inset, w, h - 2 * inset);
    ctx.clip();
    ctx.lineWidth = lineWidth;
    ctx.beginPath();
    this.addPolyline(series, at, direction, false);
    ctx.stroke();
    ctx.restore();
  }

  /** Cumulative per-stage bands: each stage's own share stacked in its colour. */
  private paintStages(opacity: number): void {
    const { ctx, view, downBounds, upBounds } = this;
    const n = this.columns;
    let stages = 0;
    for (let i = 0; i < n; i++) {
      const count = Math.min(MAX_STAGES, Math.max(0, view.stageCount[i]));
      if (count > stages) stages = count;
      for (let k = 0; k <= MAX_STAGES; k++) {
        // Boundary k: gain through stage k; stages past the column's count add nothing.
        let down = 0;
        let up = 0;
        if (count > 0 && k > 0) {
          down = k >= count ? view.chainDownward[i] : view.cumulativeDownward[i * MAX_STAGES + k - 1];
          up = k >= count ? view.chainUpward[i] : view.cumulativeUpward[i * MAX_STAGES + k - 1];
        }
        downBounds[k * n + i] = down;
        upBounds[k * n + i] = up;
      }
    }
    if (stages === 0) return;
    const a = this.state.curveActive && this.state.chainLevel ? 0.4 : 1;
    for (let pass = 0; pass < 2; pass++) {
      const bounds = pass === 0 ? downBounds : upBounds;
      const direction = pass === 0 ? DOWN : UP;
      // Rasterising is the expensive part: skip what would draw nothing
      // (most programmes have no upward gain, few stages differ everywhere).
      if (!this.anyAbove(bounds, stages * n, bounds, 0)) continue;
      for (let u = 0; u < stages; u++) {
        if (!this.anyAbove(bounds, (u + 1) * n, bounds, u * n)) continue;
        ctx.fillStyle = this.palette.stage(u, stages);
        ctx.globalAlpha = 0.35 * a * opacity;
        this.fillBand(bounds, u * n, bounds, (u + 1) * n, direction);
      }
      ctx.globalAlpha = 0.84 * a * opacity;
      for (let u = 0; u < stages - 1; u++) {
        // A boundary lying on the chain everywhere hides under the chain trace.
        if (!this.anyAbove(bounds, stages * n, bounds, (u + 1) * n)) continue;
        ctx.strokeStyle = this.palette.stage(u, stages);
        this.strokeTrace(bounds, (u + 1) * n, direction, 1.35);
      }
      ctx.globalAlpha = 0.94 * a * opacity;
      ctx.strokeStyle = INK;
      this.strokeTrace(bounds, stages * n, direction, 2.8);
    }
  }

  /** True if series a exceeds series b in some column. */
  private anyAbove(a: Float32Array, aAt: number, b: Float32Array, bAt: number): boolean {
    for (let i = 0; i < this.columns; i++) if (a[aAt + i] > b[bAt + i]) return true;
    return false;
  }

  /** The chain in ink, and the side that is picked out in its accent. */
  private paintChainAndSides(opacity: number): void {
    const { ctx, view, sideDown, sideUp, zeros } = this;
    const { curveActive, chainLevel, startTraceMix, endTraceMix } = this.state;
    const n = this.columns;
    const sideMix = Math.max(startTraceMix, endTraceMix);
    const k = curveActive ? (chainLevel ? 0.4 : 0.3) : 1 - 0.72 * sideMix;
    // Chain figures of columns without stages are hidden by zeroing into the scratch.
    for (let i = 0; i < n; i++) {
      const on = view.stageCount[i] > 0;
      sideDown[i] = on ? view.chainDownward[i] : 0;
      sideUp[i] = on ? view.chainUpward[i] : 0;
    }
    ctx.fillStyle = INK;
    ctx.strokeStyle = INK;
    for (let pass = 0; pass < 2; pass++) {
      const series = pass === 0 ? sideDown : sideUp;
      const direction = pass === 0 ? DOWN : UP;
      if (!this.anyAbove(series, 0, zeros, 0)) continue;
      ctx.globalAlpha = 0.35 * k * opacity;
      this.fillBand(zeros, 0, series, 0, direction);
      ctx.globalAlpha = Math.min(1, 0.94 * (curveActive ? k + 0.3 : 1 - 0.5 * sideMix)) * opacity;
      this.strokeTrace(series, 0, direction, 2.9 - 1.65 * sideMix);
    }
    this.paintSide('start', startTraceMix, opacity);
    this.paintSide('end', endTraceMix, opacity);
  }

  private paintSide(side: AnalyzerSide, mix: number, opacity: number): void {
    if (mix <= 0) return;
    const { ctx, view, sideDown, sideUp, zeros } = this;
    const down = side === 'start' ? view.startDownward : view.endDownward;
    const up = side === 'start' ? view.startUpward : view.endUpward;
    for (let i = 0; i < this.columns; i++) {
      const on = view.stageCount[i] > 0;
      sideDown[i] = on ? down[i] : 0;
      sideUp[i] = on ? up[i] : 0;
    }
    const color = side === 'start' ? this.palette.startColor : this.palette.endColor;
    ctx.fillStyle = color;
    ctx.strokeStyle = color;
    const fill = this.state.curveActive ? 0.4 * mix : 0.35 * mix;
    for (let pass = 0; pass < 2; pass++) {
      const series = pass === 0 ? sideDown : sideUp;
      const direction = pass === 0 ? DOWN : UP;
      if (!this.anyAbove(series, 0, zeros, 0)) continue;
      ctx.globalAlpha = fill * opacity;
      this.fillBand(zeros, 0, series, 0, direction);
      ctx.globalAlpha = mix * opacity;
      this.strokeTrace(series, 0, direction, 1.2 + 2.2 * mix);
    }
  }

  private paintCallouts(opacity: number): void {
    const { ctx, view, sideDown, sideUp } = this;
    const { width: w, height: h, selected, curveActive } = this.state;
    // The series the labels read: the picked-out side's own gain, else the chain's.
    const down = selected === 'start' ? view.startDownward : selected === 'end' ? view.endDownward : view.chainDownward;
    const up = selected === 'start' ? view.startUpward : selected === 'end' ? view.endUpward : view.chainUpward;
    for (let i = 0; i < this.columns; i++) {
      const on = view.stageCount[i] > 0;
      sideDown[i] = on ? down[i] : 0;
      sideUp[i] = on ? up[i] : 0;
    }
    this.callouts.update(view, selected ?? 'chain', sideDown, sideUp, this.placeCallout);
    drawCallouts(ctx, this.callouts.labels, w, h, (curveActive ? 0.4 : 1) * opacity);
  }
}

