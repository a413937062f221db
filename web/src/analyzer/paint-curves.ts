import type { AnalyzerSide, CompressionCurve } from './analyzer-frames';
import { formatDbLabel } from './analyzer-callouts';
import type { StagePalette } from './analyzer-colors';
import { LABEL_FONT } from './paint-history';

export interface CurvePaintState {
  width: number;
  height: number;
  /** Cross-fade amount, 0..1: the whole view is drawn at this opacity. */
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
 * threshold for reference.
 */
export class CurvePainter {
  private labels = new Map<number, string>();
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

  paint(ctx: CanvasRenderingContext2D, curve: CompressionCurve, state: CurvePaintState, palette: StagePalette): void {
    const { width: w, height: h, mix } = state;
    const { minDb, maxDb } = curve;
    const span = maxDb - minDb;
    if (mix <= 0 || !(span > 0)) return;
    this.minDb = minDb;
    this.span = span;
    this.width = w;
    this.height = h;

    ctx.globalAlpha = mix;
    ctx.fillStyle = HAIRLINE;
    ctx.font = LABEL_FONT;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    for (let db = Math.ceil(minDb / GRID_STEP_DB) * GRID_STEP_DB; db <= maxDb; db += GRID_STEP_DB) {
      const x = Math.round(this.xOf(db));
      const y = Math.round(this.yOf(db));
      ctx.fillStyle = HAIRLINE;
      ctx.fillRect(x - 0.5, 0, 1, h);
      ctx.fillRect(0, y - 0.5, w, 1);
      if (db > minDb && db < maxDb) {
        ctx.fillStyle = LABEL_INK;
        ctx.fillText(this.label(db), 9, Math.min(h - 11, Math.max(11, y)));
      }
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
    const own = state.chainLevel || state.selected === null ? -1 : state.selected === 'start' ? 0 : stages - 1;
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    for (let j = 0; j < stages; j++) {
      if (j === own) continue;
      ctx.lineWidth = state.chainLevel ? 1.8 : 1.5;
      ctx.globalAlpha = (state.chainLevel ? 0.85 : 0.68) * mix;
      this.strokeCurve(ctx, curve.stage[j], palette.stage(j, stages));
    }
    if (own >= 0) {
      ctx.lineWidth = 2.5;
      ctx.globalAlpha = 0.98 * mix;
      this.strokeCurve(ctx, curve.stage[own], palette.stage(own, stages));
    }
    ctx.globalAlpha = 1;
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
