import type { AnalyzerSide } from './analyzer-frames';
import type { HistoryView } from './analyzer-history';
import { CalloutTracker, drawCallouts, formatDbLabel, type Callout } from './analyzer-callouts';
import { LABEL_FONT, emptyBox, fillLabelBacking, labelBox, type Box } from './analyzer-labels';
import type { StagePalette } from './analyzer-colors';
import { HistoryLayer } from './history-layer';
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
  /** What other elements cover on the canvas (the stage knob's plate, the range control): no label goes there. */
  keepClear: readonly Box[];
}

const HAIRLINE = 'rgb(42 45 52 / 0.08)';
const LABEL_INK = 'rgb(42 45 52 / 0.72)';
/** Numbers that decide how the scrolling layer looks (see lookChanged). */
const LOOK_FIELDS = 14;
/** Frames the look must hold still before the tape is rebuilt: while it animates, drawing directly is cheaper. */
const SETTLE_FRAMES = 2;

/**
 * Paints the history: the gain grid, the input envelope, the scrolling layer
 * (output envelope and gain overlay, from the tape when it holds still) and
 * the peak callouts. Holds its scratch so a frame allocates nothing.
 */
export class HistoryPainter {
  private columns = 0;
  private xs = new Float32Array(0);
  private readonly layer = new HistoryLayer();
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
  // The tape draws a few columns at a time and must match itself exactly: no polyline simplification.
  private readonly drawTape = (ctx: CanvasRenderingContext2D, xs: Float32Array, from: number, to: number) =>
    this.layer.draw(ctx, xs, from, to, 1, false);
  private readonly drawLive = (ctx: CanvasRenderingContext2D, xs: Float32Array, from: number, to: number) =>
    this.layer.draw(ctx, xs, from, to, this.historyOpacity, false);
  private gradient: CanvasGradient | null = null;
  private gradientWidth = 0;
  private gradientStart = '';
  private gradientEnd = '';
  private gridLabels: string[] = [];
  private gridLabelWidths: number[] = [];
  private gridLabelsFor = 0;
  private readonly gridLabelBoxes: Box[] = [emptyBox(), emptyBox(), emptyBox()];
  /** The grid labels' boxes and the state's keep-clear areas, refilled every frame. */
  private readonly keepClear: Box[] = [];
  private readonly callouts = new CalloutTracker();
  private ctx!: CanvasRenderingContext2D;
  private state!: HistoryPaintState;
  private palette!: StagePalette;
  private view!: HistoryView;
  private columnWidth = 0;
  private readonly placeCallout = (callout: Callout, column: number) => {
    callout.x = (column - 1 - this.view.offset) * this.columnWidth;
    callout.y = this.layer.yOf(callout.amount, callout.direction);
  };

  /** The grid's hairlines; also lays out its labels, which paintGridLabels draws over the history. */
  paintGrid(ctx: CanvasRenderingContext2D, state: HistoryPaintState, opacity: number): void {
    const { width: w, height: h, windowDb } = state;
    ctx.font = LABEL_FONT;
    if (this.gridLabelsFor !== windowDb) {
      this.gridLabels = [1, 2, 3].map((k) => formatDbLabel((-windowDb * k) / 4));
      this.gridLabelWidths = this.gridLabels.map((t) => ctx.measureText(t).width);
      this.gridLabelsFor = windowDb;
    }
    const x = Math.max(28, w - 9);
    for (let k = 1; k <= 3; k++) {
      const y = Math.min(h - 6 - 5, Math.max(6 + 5, (h * k) / 4));
      labelBox(this.gridLabelBoxes[k - 1], x, y, this.gridLabelWidths[k - 1], 'right');
    }
    this.keepClear.length = 0;
    for (const box of this.gridLabelBoxes) this.keepClear.push(box);
    for (const box of state.keepClear) this.keepClear.push(box);
    if (opacity <= 0) return;
    ctx.globalAlpha = opacity;
    ctx.fillStyle = HAIRLINE;
    for (let k = 1; k <= 3; k++) ctx.fillRect(0, Math.round((h * k) / 4) - 0.5, w, 1);
    ctx.globalAlpha = 1;
  }

  /** The grid's labels on their backings, over the history so no trace hides them. */
  paintGridLabels(ctx: CanvasRenderingContext2D, state: HistoryPaintState, opacity: number): void {
    if (opacity <= 0) return;
    const x = Math.max(28, state.width - 9);
    ctx.globalAlpha = opacity;
    ctx.font = LABEL_FONT;
    ctx.textAlign = 'right';
    ctx.textBaseline = 'middle';
    for (let k = 0; k < 3; k++) {
      const box = this.gridLabelBoxes[k];
      fillLabelBacking(ctx, box);
      ctx.fillStyle = LABEL_INK;
      ctx.fillText(this.gridLabels[k], x, (box.top + box.bottom) / 2);
    }
    ctx.globalAlpha = 1;
  }

  paintHistory(
    ctx: CanvasRenderingContext2D,
    view: HistoryView,
    state: HistoryPaintState,
    palette: StagePalette,
    opacity: number,
  ): void {
    this.ctx = ctx;
    this.state = state;
    this.palette = palette;
    this.view = view;
    this.historyOpacity = opacity;
    this.prepare(view, state);
    this.layer.prepare(view, state, palette);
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
    const taped =
      this.settledFrames >= SETTLE_FRAMES &&
      this.tape.paint(ctx, frame, opacity, this.drawTape, this.drawLive);
    if (!taped) this.layer.draw(ctx, this.xs, 0, view.size - 1, opacity, true);
    this.paintCallouts(opacity);
    ctx.globalAlpha = 1;
  }

  /** Compares the look of the layer with last frame's and keeps the new one. */
  private lookChanged(): boolean {
    const { state, nextLook, look } = this;
    const cumulative = this.layer.cumulative();
    const sideMix = Math.max(state.startTraceMix, state.endTraceMix);
    nextLook[0] = cumulative ? 1 : 0;
    nextLook[1] = this.layer.stages;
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
    nextLook[12] = this.layer.stereo ? 1 : 0;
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

  private prepare(view: HistoryView, state: HistoryPaintState): void {
    const columns = view.size;
    if (this.columns !== columns) {
      this.columns = columns;
      this.xs = new Float32Array(columns);
    }
    this.columnWidth = state.width / (columns - 2);
    const shift = view.offset;
    for (let i = 0; i < columns; i++) this.xs[i] = (i - 1 - shift) * this.columnWidth;
  }

  /** The input envelope, filled with the accents' gradient across the whole canvas. */
  private paintInput(opacity: number): void {
    const { ctx, view, xs } = this;
    const { width: w } = this.state;
    const { startColor, endColor } = this.palette;
    if (
      !this.gradient ||
      w !== this.gradientWidth ||
      startColor !== this.gradientStart ||
      endColor !== this.gradientEnd
    ) {
      this.gradient = ctx.createLinearGradient(0, 0, w, 0);
      this.gradient.addColorStop(0, startColor);
      this.gradient.addColorStop(1, endColor);
      this.gradientWidth = w;
      this.gradientStart = startColor;
      this.gradientEnd = endColor;
    }
    this.layer.envelope(
      ctx,
      xs,
      0,
      view.size - 1,
      view.inputL,
      this.layer.stereo ? view.inputR : view.inputL,
    );
    ctx.globalAlpha = 0.12 * opacity;
    ctx.fillStyle = this.gradient;
    ctx.fill();
  }

  private paintCallouts(opacity: number): void {
    const { ctx, view } = this;
    const { width: w, height: h, selected, curveActive } = this.state;
    // The series the labels read: the picked-out side's own gain, else the chain's.
    const layer = this.layer;
    const down =
      selected === 'start' ? layer.startDown : selected === 'end' ? layer.endDown : layer.chainDown;
    const up = selected === 'start' ? layer.startUp : selected === 'end' ? layer.endUp : layer.chainUp;
    this.callouts.update(view, selected ?? 'chain', down, up, this.placeCallout);
    drawCallouts(ctx, this.callouts.labels, w, h, (curveActive ? 0.4 : 1) * opacity, this.keepClear);
  }
}
