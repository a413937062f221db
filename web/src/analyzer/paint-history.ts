import { MAX_STAGES, type AnalyzerSide } from './analyzer-frames';
import type { HistoryView } from './analyzer-history';
import { CalloutTracker, DOWN, UP, drawCallouts, formatDbLabel, type Callout, type Direction } from './analyzer-callouts';
import { INK, type StagePalette } from './analyzer-colors';
import { HistoryTape, type TapeFrame } from './history-tape';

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
  /** The canvas's backing store size, in device pixels. */
  backingWidth: number;
  backingHeight: number;
  /** Newest column sequence holding real data; view columns past it repeat it. */
  newestSequence: number;
}

const HAIRLINE = 'rgb(42 45 52 / 0.08)';
const LABEL_INK = 'rgb(42 45 52 / 0.72)';
export const LABEL_FONT = '600 10px system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';
/** Polyline points closer than this (CSS px) to the line through their neighbours are left out. */
const SIMPLIFY_TOLERANCE = 0.25;
/** Longest run of columns one polyline segment may stand for; bounds the simplifier's work. */
const MAX_SKIPPED = 24;
/** Numbers that decide how the scrolling layer looks (see lookChanged). */
const LOOK_FIELDS = 14;
/** Frames (about 100 ms) the look must hold still before the tape is rebuilt: animations draw directly. */
const SETTLE_FRAMES = 6;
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
  // Per frame: the chain's and each side's gain, zero where a column has no stages.
  private chainDown = new Float32Array(0);
  private chainUp = new Float32Array(0);
  private startDown = new Float32Array(0);
  private startUp = new Float32Array(0);
  private endDown = new Float32Array(0);
  private endUp = new Float32Array(0);
  private zeros = new Float32Array(0);
  private stages = 0;
  private stereo = false;
  /** Columns and positions the layer is being drawn for, and at what opacity. */
  private from = 0;
  private to = 0;
  private drawXs: Float32Array = new Float32Array(0);
  private layerOpacity = 1;
  private simplify = true;
  private readonly tape = new HistoryTape();
  private readonly tapeFrame: TapeFrame = {
    width: 1,
    height: 1,
    backingWidth: 1,
    backingHeight: 1,
    firstSequence: 0,
    columns: 0,
    offset: 0,
    newestSequence: 0,
  };
  /** What the layer looked like last frame; a change means it must be drawn afresh. */
  private readonly look = new Float64Array(LOOK_FIELDS);
  private readonly nextLook = new Float64Array(LOOK_FIELDS);
  private lookStart = '';
  private lookEnd = '';
  private settledFrames = 0;
  private historyOpacity = 1;
  private readonly drawTape = (ctx: CanvasRenderingContext2D, xs: Float32Array, from: number, to: number) =>
    this.drawLayer(ctx, xs, from, to, 1, false);
  private readonly drawLive = (ctx: CanvasRenderingContext2D, xs: Float32Array, from: number, to: number) =>
    this.drawLayer(ctx, xs, from, to, this.historyOpacity, false);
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
    this.historyOpacity = opacity;
    this.prepare(view, state);
    this.prepareSeries(view);
    this.paintInput(opacity);

    // While the look animates, draw directly; once it holds still, scroll the tape.
    if (this.lookChanged()) {
      this.settledFrames = 0;
      this.tape.invalidate();
    } else {
      this.settledFrames++;
    }
    const frame = this.tapeFrame;
    frame.width = state.width;
    frame.height = state.height;
    frame.backingWidth = state.backingWidth;
    frame.backingHeight = state.backingHeight;
    frame.firstSequence = view.sequence[0];
    frame.columns = view.size;
    frame.offset = view.offset;
    frame.newestSequence = state.newestSequence;
    const taped = this.settledFrames >= SETTLE_FRAMES && this.tape.paint(ctx, frame, opacity, this.drawTape, this.drawLive);
    if (!taped) this.drawLayer(ctx, this.xs, 0, view.size - 1, opacity, true);
    this.ctx = ctx;
    this.paintCallouts(opacity);
    ctx.globalAlpha = 1;
  }

  /** Compares the look of the layer with last frame's and keeps the new one. */
  private lookChanged(): boolean {
    const { state, nextLook, look } = this;
    const cumulative = this.cumulative();
    const sideMix = Math.max(state.startTraceMix, state.endTraceMix);
    nextLook[0] = cumulative ? 1 : 0;
    nextLook[1] = this.stages;
    nextLook[2] = state.curveActive ? 1 : 0;
    nextLook[3] = state.chainLevel ? 1 : 0;
    nextLook[4] = sideMix;
    nextLook[5] = state.startTraceMix;
    nextLook[6] = state.endTraceMix;
    nextLook[7] = state.windowDb;
    nextLook[8] = state.width;
    nextLook[9] = state.height;
    nextLook[10] = state.backingWidth;
    nextLook[11] = state.backingHeight;
    nextLook[12] = this.stereo ? 1 : 0;
    nextLook[13] = this.columns;
    let changed = this.palette.startColor !== this.lookStart || this.palette.endColor !== this.lookEnd;
    for (let i = 0; i < LOOK_FIELDS; i++) {
      if (nextLook[i] !== look[i]) changed = true;
      look[i] = nextLook[i];
    }
    this.lookStart = this.palette.startColor;
    this.lookEnd = this.palette.endColor;
    return changed;
  }

  private cumulative(): boolean {
    const state = this.state;
    return state.hasStages && state.selected === null && (!state.curveActive || state.chainLevel);
  }

  /**
   * The scrolling layer for columns from..to at positions xs: the output
   * envelope and the gain overlay.
   */
  private drawLayer(ctx: CanvasRenderingContext2D, xs: Float32Array, from: number, to: number, opacity: number, simplify: boolean): void {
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

  private prepare(view: HistoryView, state: HistoryPaintState): void {
    const columns = view.size;
    if (this.columns !== columns) {
      this.columns = columns;
      this.xs = new Float32Array(columns);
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
    this.columnWidth = state.width / (columns - 2);
    const shift = view.offset;
    for (let i = 0; i < columns; i++) this.xs[i] = (i - 1 - shift) * this.columnWidth;
  }

  private yOf(gain: number, direction: Direction): number {
    const { height: h, windowDb } = this.state;
    const depth = h * clamp01(gain / windowDb);
    return direction === DOWN ? depth : h - depth;
  }

  /** Every series the layer draws, computed once per frame for the whole view. */
  private prepareSeries(view: HistoryView): void {
    const n = this.columns;
    const { downBounds, upBounds } = this;
    let stereo = false;
    let stages = 0;
    for (let i = 0; i < n; i++) {
      if (!stereo) {
        stereo = Math.abs(view.inputL[i] - view.inputR[i]) > 1e-4 || Math.abs(view.outputL[i] - view.outputR[i]) > 1e-4;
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

  /** The input envelope, filled with the accents' gradient across the whole canvas. */
  private paintInput(opacity: number): void {
    const { ctx, view, xs } = this;
    const { width: w } = this.state;
    const { startColor, endColor } = this.palette;
    if (!this.gradient || w !== this.gradientWidth || startColor !== this.gradientStart || endColor !== this.gradientEnd) {
      this.gradient = ctx.createLinearGradient(0, 0, w, 0);
      this.gradient.addColorStop(0, startColor);
      this.gradient.addColorStop(1, endColor);
      this.gradientWidth = w;
      this.gradientStart = startColor;
      this.gradientEnd = endColor;
    }
    this.envelope(xs, 0, view.size - 1, view.inputL, this.stereo ? view.inputR : view.inputL);
    ctx.globalAlpha = 0.12 * opacity;
    ctx.fillStyle = this.gradient;
    ctx.fill();
  }

  private paintOutput(): void {
    const { ctx, view } = this;
    this.envelope(this.drawXs, this.from, this.to, view.outputL, this.stereo ? view.outputR : view.outputL);
    ctx.globalAlpha = 0.15 * this.layerOpacity;
    ctx.fillStyle = INK;
    ctx.fill();
  }

  /** Path of an envelope mirrored around the middle: upper edge from one channel, lower from the other. */
  private envelope(xs: Float32Array, from: number, to: number, upper: Float32Array, lower: Float32Array): void {
    const ctx = this.ctx;
    const middle = this.state.height / 2;
    const scale = middle * WAVE_SCALE;
    ctx.beginPath();
    ctx.moveTo(xs[from], middle - upper[from] * scale);
    for (let i = from + 1; i <= to; i++) ctx.lineTo(xs[i], middle - upper[i] * scale);
    for (let i = to; i >= from; i--) ctx.lineTo(xs[i], middle + lower[i] * scale);
    ctx.closePath();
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
      const series = side === 'start' ? (pass === 0 ? this.startDown : this.startUp) : pass === 0 ? this.endDown : this.endUp;
      const direction = pass === 0 ? DOWN : UP;
      if (!this.anyAbove(series, 0, zeros, 0)) continue;
      ctx.globalAlpha = fill * opacity;
      this.fillBand(zeros, 0, series, 0, direction);
      ctx.globalAlpha = mix * opacity;
      this.strokeTrace(series, 0, direction, 1.2 + 2.2 * mix);
    }
  }

  private paintCallouts(opacity: number): void {
    const { ctx, view } = this;
    const { width: w, height: h, selected, curveActive } = this.state;
    // The series the labels read: the picked-out side's own gain, else the chain's.
    const down = selected === 'start' ? this.startDown : selected === 'end' ? this.endDown : this.chainDown;
    const up = selected === 'start' ? this.startUp : selected === 'end' ? this.endUp : this.chainUp;
    this.callouts.update(view, selected ?? 'chain', down, up, this.placeCallout);
    drawCallouts(ctx, this.callouts.labels, w, h, (curveActive ? 0.4 : 1) * opacity);
  }
}
