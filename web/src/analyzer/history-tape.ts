/**
 * A tape for the scrolling part of the history: an offscreen canvas, used as
 * a ring, that holds the already drawn columns in device pixels. Each frame
 * draws only the columns that became final since the last frame and copies
 * the visible part of the tape onto the display canvas, instead of
 * rasterising five seconds of bands and traces again. The newest columns,
 * whose drawing still depends on data to come, are drawn directly each frame.
 *
 * Positions: column with sequence s lies at u(s) = (s - origin) * columnWidth
 * + PAD on the unwrapped tape; the tape canvas holds u modulo its width.
 */

/** Draws the layer's columns `from`..`to` (view indices) at the given x positions, in CSS pixels. */
export type DrawColumns = (ctx: CanvasRenderingContext2D, xs: Float32Array, from: number, to: number) => void;

export interface TapeFrame {
  /** Display canvas size in CSS and device pixels. */
  width: number;
  height: number;
  backingWidth: number;
  backingHeight: number;
  /** Sequence of view column 0, the number of view columns and the scroll fraction. */
  firstSequence: number;
  columns: number;
  offset: number;
  /** Newest sequence that holds real data; view columns past it repeat it. */
  newestSequence: number;
}

const PAD = 64;
/** Spare tape beyond the visible width, on each side. */
const MARGIN = 256;
/** Pixels this close (CSS px) to the newest final column may still change: a stroke's half width plus its edge. */
const GUARD = 3;
/** Columns beyond a strip's edges that still reach into it (joins, anti-aliasing). */
const REACH = 3;

export class HistoryTape {
  private canvas: HTMLCanvasElement | null = null;
  private tape: CanvasRenderingContext2D | null = null;
  private size = 0;
  private origin = 0;
  private columnWidth = 0;
  private validFrom = 0;
  private validTo = 0;
  private valid = false;
  private xs = new Float32Array(0);

  /** Forget everything drawn (the look of the layer changed). */
  invalidate(): void {
    this.valid = false;
  }

  /**
   * Brings the tape up to date and copies the visible part to `ctx` at
   * `opacity`; the newest, unsettled columns are drawn directly with
   * `drawLive`. Returns false when no tape can be had (then draw directly).
   */
  paint(
    ctx: CanvasRenderingContext2D,
    frame: TapeFrame,
    opacity: number,
    draw: DrawColumns,
    drawLive: DrawColumns,
  ): boolean {
    const { backingWidth: bw, backingHeight: bh, columns } = frame;
    const sx = bw / frame.width;
    const sy = bh / frame.height;
    const columnWidth = bw / (columns - 2);
    if (!this.ensureCanvas(bw + 2 * MARGIN, bh)) return false;
    if (this.xs.length < columns) this.xs = new Float32Array(columns);
    const first = frame.firstSequence;
    const last = first + columns - 1;

    const scroll = Math.round((first + 1 + frame.offset - this.origin) * columnWidth + PAD);
    if (
      !this.valid ||
      columnWidth !== this.columnWidth ||
      scroll < this.validFrom ||
      scroll - this.validTo > this.size
    ) {
      this.origin = first;
      this.columnWidth = columnWidth;
      const start = Math.round((first + 1 + frame.offset - first) * columnWidth + PAD);
      this.validFrom = this.validTo = start;
      this.valid = true;
      return this.paint(ctx, frame, opacity, draw, drawLive);
    }

    // Final: left of the newest real column (less the reach of its strokes), and inside the view.
    const settled = Math.min(frame.newestSequence, last) - 1;
    const finalTo = Math.floor(this.u(settled) - GUARD * sx);
    if (finalTo > this.validTo) {
      const from = Math.max(this.validTo, scroll);
      if (from < finalTo) this.drawStrip(from, finalTo, frame, sx, sy, draw);
      if (from > this.validTo) this.validFrom = from;
      this.validTo = finalTo;
      this.validFrom = Math.max(this.validFrom, this.validTo - this.size);
    }

    // Copy the visible final part, in one or two pieces around the ring's seam.
    const copyFrom = Math.max(scroll, this.validFrom);
    const copyTo = Math.min(scroll + bw, this.validTo);
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = opacity;
    for (let p = copyFrom; p < copyTo;) {
      const wrapped = p % this.size;
      const length = Math.min(copyTo - p, this.size - wrapped);
      ctx.drawImage(this.canvas!, wrapped, 0, length, bh, p - scroll, 0, length, bh);
      p += length;
    }
    ctx.restore();

    // Draw the rest directly, at the same whole-pixel scroll as the copy.
    const liveFrom = Math.max(0, this.validTo - scroll);
    if (liveFrom < bw) {
      for (let i = 0; i < columns; i++) this.xs[i] = (this.u(first + i) - scroll) / sx;
      const fromColumn = Math.max(0, Math.floor((this.validTo - this.u(first)) / columnWidth) - REACH);
      ctx.save();
      ctx.beginPath();
      ctx.rect(liveFrom / sx, 0, frame.width, frame.height);
      ctx.clip();
      drawLive(ctx, this.xs, fromColumn, columns - 1);
      ctx.restore();
    }
    return true;
  }

  private u(sequence: number): number {
    return (sequence - this.origin) * this.columnWidth + PAD;
  }

  /** Draws the tape pixels [from, to) (unwrapped), piece by piece around the seam. */
  private drawStrip(
    from: number,
    to: number,
    frame: TapeFrame,
    sx: number,
    sy: number,
    draw: DrawColumns,
  ): void {
    const tape = this.tape!;
    const first = frame.firstSequence;
    const firstColumn = Math.max(0, Math.floor((from - this.u(first)) / this.columnWidth) - REACH);
    const lastColumn = Math.min(
      frame.columns - 1,
      Math.ceil((to - this.u(first)) / this.columnWidth) + REACH,
    );
    for (let p = from; p < to;) {
      const turn = Math.floor(p / this.size);
      const wrapped = p - turn * this.size;
      const length = Math.min(to - p, this.size - wrapped);
      for (let i = firstColumn; i <= lastColumn; i++)
        this.xs[i] = (this.u(first + i) - turn * this.size) / sx;
      tape.save();
      tape.setTransform(1, 0, 0, 1, 0, 0);
      tape.clearRect(wrapped, 0, length, this.canvas!.height);
      tape.beginPath();
      tape.rect(wrapped, 0, length, this.canvas!.height);
      tape.clip();
      tape.setTransform(sx, 0, 0, sy, 0, 0);
      draw(tape, this.xs, firstColumn, lastColumn);
      tape.restore();
      p += length;
    }
  }

  private ensureCanvas(width: number, height: number): boolean {
    if (!this.canvas) {
      if (typeof document === 'undefined') return false;
      this.canvas = document.createElement('canvas');
      this.tape = this.canvas.getContext('2d');
    }
    if (!this.tape) return false;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.size = width;
      this.valid = false;
    }
    return true;
  }
}
