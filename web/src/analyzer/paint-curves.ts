import type { AnalyzerSide, CompressionCurve } from './analyzer-frames';
import { formatDbLabel } from './analyzer-callouts';
import type { StagePalette } from './analyzer-colors';
import { LABEL_FONT, emptyBox, fillLabelBacking, labelBox } from './analyzer-labels';

export interface CurvePaintState {
  width: number;
  height: number;
  /** The canvas's backing store size, in device pixels. */
  backingWidth: number;
  backingHeight: number;
  /** Cross-fade amount, 0..1: the whole view is blended in at this opacity. */
  mix: number;
  selected: AnalyzerSide | null;
  chainLevel: boolean;
  /** Threshold of the side being shaped, in dB; shown as a cross-hair. */
  thresholdDb: number;
}

const HAIRLINE = 'rgb(42 45 52 / 0.08)';
const LABEL_INK = 'rgb(42 45 52 / 0.72)';
const UNITY = 'rgb(42 45 52 / 0.22)';
const CROSSHAIR = 'rgb(42 45 52 / 0.34)';
const DASH = [6, 6];
const NO_DASH: number[] = [];
const GRID_STEP_DB = 12;

/**
 * Paints the static transfer curves of the cascade's stages: input level
 * across, output level up, with the unity line and the shaped side's
 * threshold for reference. The curves only change when a new curve arrives,
 * so they are drawn once into a layer that every frame blends in at the
 * cross-fade's opacity.
 */
export class CurvePainter {
  private labels = new Map<number, string>();
  private readonly labelBacking = emptyBox();
  private layer: HTMLCanvasElement | null = null;
  private layerContext: CanvasRenderingContext2D | null = null;
  // What the layer shows; any change redraws it.
  private drawnCurve: CompressionCurve | null = null;
  private drawnSelected: AnalyzerSide | null = null;
  private drawnChainLevel = false;
  private drawnThreshold = NaN;
  private drawnStart = '';
  private drawnEnd = '';
  // Scale of the current paint; kept in fields so painting allocates no closures.
  private minDb = -48;
  private span = 48;
  private width = 1;
  private height = 1;

  private xOf(db: number): number {
    return ((db - this.minDb) / this.span) * this.width;
  }

  private yOf(db: number): number {
    return this.height - ((db - this.minDb) / this.span) * this.height;
  }

  paint(
    ctx: CanvasRenderingContext2D,
    curve: CompressionCurve,
    state: CurvePaintState,
    palette: StagePalette,
  ): void {
    if (state.mix <= 0 || !(curve.maxDb - curve.minDb > 0)) return;
    const layer = this.layerFor(state);
    if (!layer) return;
    if (
      curve !== this.drawnCurve ||
      state.selected !== this.drawnSelected ||
      state.chainLevel !== this.drawnChainLevel ||
      state.thresholdDb !== this.drawnThreshold ||
      palette.startColor !== this.drawnStart ||
      palette.endColor !== this.drawnEnd
    ) {
      this.drawnCurve = curve;
      this.drawnSelected = state.selected;
      this.drawnChainLevel = state.chainLevel;
      this.drawnThreshold = state.thresholdDb;
      this.drawnStart = palette.startColor;
      this.drawnEnd = palette.endColor;
      const lc = this.layerContext!;
      lc.setTransform(1, 0, 0, 1, 0, 0);
      lc.clearRect(0, 0, layer.width, layer.height);
      lc.setTransform(state.backingWidth / state.width, 0, 0, state.backingHeight / state.height, 0, 0);
      this.render(lc, curve, state, palette);
    }
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = state.mix;
    ctx.drawImage(layer, 0, 0);
    ctx.restore();
  }

  /** The layer at the canvas's size; a new size forces a redraw. */
  private layerFor(state: CurvePaintState): HTMLCanvasElement | null {
    if (!this.layer) {
      this.layer = document.createElement('canvas');
      this.layerContext = this.layer.getContext('2d');
    }
    if (this.layer.width !== state.backingWidth || this.layer.height !== state.backingHeight) {
      this.layer.width = state.backingWidth;
      this.layer.height = state.backingHeight;
      this.drawnCurve = null;
    }
    return this.layerContext ? this.layer : null;
  }

  /** Draws the whole curve view at full opacity. */
  private render(
    ctx: CanvasRenderingContext2D,
    curve: CompressionCurve,
    state: CurvePaintState,
    palette: StagePalette,
  ): void {
    const { width: w, height: h } = state;
    const { minDb, maxDb } = curve;
    const span = maxDb - minDb;
    this.minDb = minDb;
    this.span = span;
    this.width = w;
    this.height = h;

    ctx.globalAlpha = 1;
    ctx.fillStyle = HAIRLINE;
    const firstDb = Math.ceil(minDb / GRID_STEP_DB) * GRID_STEP_DB;
    for (let db = firstDb; db <= maxDb; db += GRID_STEP_DB) {
      const x = Math.round(this.xOf(db));
      const y = Math.round(this.yOf(db));
      ctx.fillRect(x - 0.5, 0, 1, h);
      ctx.fillRect(0, y - 0.5, w, 1);
    }

    ctx.lineWidth = 1;
    ctx.strokeStyle = UNITY;
    ctx.beginPath();
    ctx.moveTo(0, h);
    ctx.lineTo(w, 0);
    ctx.stroke();

    if (!state.chainLevel && Number.isFinite(state.thresholdDb)) {
      const t = Math.min(maxDb, Math.max(minDb, state.thresholdDb));
      ctx.strokeStyle = CROSSHAIR;
      ctx.setLineDash(DASH);
      ctx.beginPath();
      ctx.moveTo(this.xOf(t), 0);
      ctx.lineTo(this.xOf(t), h);
      ctx.moveTo(0, this.yOf(t));
      ctx.lineTo(w, this.yOf(t));
      ctx.stroke();
      ctx.setLineDash(NO_DASH);
    }

    const stages = curve.stage.length;
    // The shaped side's own stage goes on top of the others.
    const own =
      state.chainLevel || state.selected === null ? -1 : state.selected === 'start' ? 0 : stages - 1;
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    for (let j = 0; j < stages; j++) {
      if (j === own) continue;
      ctx.lineWidth = state.chainLevel ? 1.8 : 1.5;
      ctx.globalAlpha = state.chainLevel ? 0.85 : 0.68;
      this.strokeCurve(ctx, curve.stage[j], palette.stage(j, stages));
    }
    if (own >= 0) {
      ctx.lineWidth = 2.5;
      ctx.globalAlpha = 0.98;
      this.strokeCurve(ctx, curve.stage[own], palette.stage(own, stages));
    }
    ctx.globalAlpha = 1;
    this.paintLabels(ctx, firstDb, minDb, maxDb, h);
  }

  /** The grid's labels on their backings, over the curves so none hides them. */
  private paintLabels(
    ctx: CanvasRenderingContext2D,
    firstDb: number,
    minDb: number,
    maxDb: number,
    h: number,
  ): void {
    ctx.font = LABEL_FONT;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    for (let db = firstDb; db < maxDb; db += GRID_STEP_DB) {
      if (db <= minDb) continue;
      const text = this.label(db);
      const y = Math.min(h - 11, Math.max(11, Math.round(this.yOf(db))));
      fillLabelBacking(ctx, labelBox(this.labelBacking, 9, y, ctx.measureText(text).width, 'left'));
      ctx.fillStyle = LABEL_INK;
      ctx.fillText(text, 9, y);
    }
  }

  private strokeCurve(ctx: CanvasRenderingContext2D, points: ArrayLike<number>, color: string): void {
    const n = points.length;
    if (n < 2) return;
    ctx.strokeStyle = color;
    ctx.beginPath();
    for (let i = 0; i < n; i++) {
      const x = this.xOf(this.minDb + (this.span * i) / (n - 1));
      const y = this.yOf(points[i]);
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();
  }

  private label(db: number): string {
    let text = this.labels.get(db);
    if (text === undefined) {
      text = formatDbLabel(db);
      this.labels.set(db, text);
    }
    return text;
  }
}
