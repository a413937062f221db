import type { HistoryView } from './analyzer-history';
import { FONT_STACK, emptyBox, overlaps, setBox, type Box } from './analyzer-labels';

/** Grid label text: whole numbers bare, others with one decimal; a true minus sign. */
export function formatDbLabel(value: number): string {
  if (value === 0 || Object.is(value, -0)) return '0';
  const magnitude = Math.abs(value);
  const text = Number.isInteger(magnitude) ? String(magnitude) : magnitude.toFixed(1);
  return (value < 0 ? '\u2212' : '+') + text;
}

const MAX_LABELS = 5;
/** Peaks this close to either end of the view are partial and not labelled. */
const EDGE_COLUMNS = 2;
/** The newest 100 ms are still settling. */
const NEWEST_COLUMNS = 6;
/** Labels closer than this would overlap. */
const MIN_LABEL_DISTANCE = 58;

/** Downward gain hangs from the top, upward gain rises from the bottom. */
export type Direction = 0 | 1;
export const DOWN: Direction = 0;
export const UP: Direction = 1;

/** One remembered label. Objects are reused; `live` marks the slots in use. */
export interface Callout {
  live: boolean;
  series: string;
  direction: Direction;
  sequence: number;
  amount: number;
  text: string;
  /** Where it is this frame: the point on the trace, in CSS px. */
  x: number;
  y: number;
}

/** Places a callout's anchor point for the current scroll and scale. */
export type CalloutPlacer = (callout: Callout, column: number) => void;

/**
 * Finds the largest peaks of the shown gain and keeps a few labels on them
 * that stay put while their column scrolls through, so the numbers do not
 * flicker from frame to frame.
 */
export class CalloutTracker {
  readonly labels: Callout[] = Array.from({ length: MAX_LABELS }, () => ({
    live: false,
    series: '',
    direction: DOWN,
    sequence: 0,
    amount: 0,
    text: '',
    x: 0,
    y: 0,
  }));
  // Scratch, sized for the view on first use: candidates of one series, picks of both.
  private candidates = new Int32Array(0);
  private picked = new Int32Array(2 * MAX_LABELS);
  private pickedDirection = new Int8Array(2 * MAX_LABELS);
  private pickedAmount = new Float64Array(2 * MAX_LABELS);

  update(
    view: HistoryView,
    series: string,
    down: Float32Array,
    up: Float32Array,
    place: CalloutPlacer,
  ): void {
    const columns = view.size;
    if (this.candidates.length < columns) this.candidates = new Int32Array(columns);
    const first = view.sequence[0];

    // Forget labels of another series and those that scrolled out of view.
    for (const label of this.labels) {
      if (!label.live) continue;
      const column = label.sequence - first;
      if (label.series !== series || column < 1) label.live = false;
      else place(label, column);
    }

    const spacing = Math.max(8, Math.round(columns / 24));
    let count = this.findPeaks(down, columns, spacing, DOWN, 0);
    count = this.findPeaks(up, columns, spacing, UP, count);
    this.sortPicked(count);

    for (let p = 0; p < Math.min(count, MAX_LABELS); p++) {
      const column = this.picked[p];
      const direction = this.pickedDirection[p] as Direction;
      const sequence = view.sequence[column];
      if (this.has(series, direction, sequence)) continue;
      const slot = this.freeSlot();
      if (!slot) break;
      slot.series = series;
      slot.direction = direction;
      slot.sequence = sequence;
      slot.amount = this.pickedAmount[p];
      place(slot, column);
      if (!this.farFromKept(slot)) continue;
      slot.text = (direction === DOWN ? '\u2212' : '+') + slot.amount.toFixed(1);
      slot.live = true;
    }
  }

  // Plain loops: these run every frame and must not allocate closures.
  private freeSlot(): Callout | null {
    for (const label of this.labels) if (!label.live) return label;
    return null;
  }

  private has(series: string, direction: Direction, sequence: number): boolean {
    for (const l of this.labels) {
      if (l.live && l.series === series && l.direction === direction && l.sequence === sequence) return true;
    }
    return false;
  }

  private farFromKept(candidate: Callout): boolean {
    for (const l of this.labels) {
      if (l.live && Math.hypot(l.x - candidate.x, l.y - candidate.y) < MIN_LABEL_DISTANCE) return false;
    }
    return true;
  }

  /** Greedy by magnitude: local maxima at least `spacing` columns apart, five at most. Appends to the picks. */
  private findPeaks(
    values: Float32Array,
    columns: number,
    spacing: number,
    direction: Direction,
    start: number,
  ): number {
    const candidates = this.candidates;
    let found = 0;
    const last = columns - 1 - Math.max(EDGE_COLUMNS, NEWEST_COLUMNS);
    for (let i = EDGE_COLUMNS; i <= last; i++) {
      const v = values[i];
      if (v !== 0 && v >= values[i - 1] && v >= values[i + 1]) candidates[found++] = i;
    }
    // Insertion sort by magnitude; there are rarely more than a few dozen maxima.
    for (let a = 1; a < found; a++) {
      const index = candidates[a];
      const magnitude = Math.abs(values[index]);
      let b = a - 1;
      while (b >= 0 && Math.abs(values[candidates[b]]) < magnitude) {
        candidates[b + 1] = candidates[b];
        b--;
      }
      candidates[b + 1] = index;
    }
    let count = start;
    for (let c = 0; c < found && count - start < MAX_LABELS; c++) {
      const index = candidates[c];
      let clear = true;
      for (let p = start; p < count; p++) if (Math.abs(this.picked[p] - index) < spacing) clear = false;
      if (!clear) continue;
      this.picked[count] = index;
      this.pickedDirection[count] = direction;
      this.pickedAmount[count] = Math.abs(values[index]);
      count++;
    }
    return count;
  }

  private sortPicked(count: number): void {
    for (let a = 1; a < count; a++) {
      const column = this.picked[a];
      const direction = this.pickedDirection[a];
      const amount = this.pickedAmount[a];
      let b = a - 1;
      while (b >= 0 && this.pickedAmount[b] < amount) {
        this.picked[b + 1] = this.picked[b];
        this.pickedDirection[b + 1] = this.pickedDirection[b];
        this.pickedAmount[b + 1] = this.pickedAmount[b];
        b--;
      }
      this.picked[b + 1] = column;
      this.pickedDirection[b + 1] = direction;
      this.pickedAmount[b + 1] = amount;
    }
  }
}

const CALLOUT_FILL = 'rgb(248 248 250 / 0.92)';
const CALLOUT_BORDER = 'rgb(42 45 52 / 0.14)';
const CALLOUT_INK = 'rgb(42 45 52 / 0.86)';
const LEADER = 'rgb(42 45 52 / 0.28)';
const CALLOUT_FONT = `700 10px ${FONT_STACK}`;
const BOX_WIDTH = 52;
const BOX_HEIGHT = 18;
/** Boxes stay this far inside the canvas. */
const EDGE = 4;
/** Distance from the labelled point to the near edge of its box. */
const OFFSET = 14;
/** How far a box may slide sideways to get out of the way; further, it would leave its point. */
const MAX_SLIDE = BOX_WIDTH;
/** Clearance between a slid box and what it slid past. */
const SLIDE_GAP = 2;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function clearOf(keepClear: readonly Box[], left: number, top: number): boolean {
  for (const k of keepClear) if (overlaps(k, left, top, left + BOX_WIDTH, top + BOX_HEIGHT)) return false;
  return true;
}

/** Top of a box on one side of its point, inside the canvas. */
const boxTop = (y: number, below: boolean, h: number) =>
  clamp(below ? y + OFFSET : y - OFFSET - BOX_HEIGHT, EDGE, h - EDGE - BOX_HEIGHT);

/**
 * Where a callout's box goes: 14 px below a downward point (above an upward one), kept inside the
 * canvas. Where that would cover something that must stay readable (`keepClear`: the stage knob's
 * plate, the grid labels, the range control), the box goes to the other side of its point, else slides
 * sideways past the obstacle, nearest first. False when no clear place is close enough.
 * Runs for every label on every frame: plain loops, no allocation.
 */
export function placeCalloutBox(
  out: Box,
  x: number,
  y: number,
  direction: Direction,
  w: number,
  h: number,
  keepClear: readonly Box[],
): boolean {
  const centred = clamp(x - BOX_WIDTH / 2, EDGE, w - EDGE - BOX_WIDTH);
  const preferBelow = direction === DOWN;
  for (let pass = 0; pass < 2; pass++) {
    const top = boxTop(y, pass === 0 ? preferBelow : !preferBelow, h);
    if (clearOf(keepClear, centred, top)) {
      setBox(out, centred, top, centred + BOX_WIDTH, top + BOX_HEIGHT);
      return true;
    }
  }
  let bestLeft = 0;
  let bestTop = 0;
  let bestSlide = Infinity;
  for (let pass = 0; pass < 2; pass++) {
    const top = boxTop(y, pass === 0 ? preferBelow : !preferBelow, h);
    for (const k of keepClear) {
      for (let side = 0; side < 2; side++) {
        const edge = side === 0 ? k.left - SLIDE_GAP - BOX_WIDTH : k.right + SLIDE_GAP;
        const left = clamp(edge, EDGE, w - EDGE - BOX_WIDTH);
        const slide = Math.abs(left - centred);
        if (slide <= MAX_SLIDE && slide < bestSlide && clearOf(keepClear, left, top)) {
          bestLeft = left;
          bestTop = top;
          bestSlide = slide;
        }
      }
    }
  }
  if (bestSlide === Infinity) return false;
  setBox(out, bestLeft, bestTop, bestLeft + BOX_WIDTH, bestTop + BOX_HEIGHT);
  return true;
}

const placed = emptyBox();

/**
 * Draws the live labels: a small box below a downward peak or above an
 * upward one (or wherever placeCalloutBox finds room), joined to the trace by a leader line.
 */
export function drawCallouts(
  ctx: CanvasRenderingContext2D,
  labels: readonly Callout[],
  w: number,
  h: number,
  alpha: number,
  keepClear: readonly Box[],
): void {
  ctx.font = CALLOUT_FONT;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineWidth = 1;
  ctx.globalAlpha = alpha;
  for (const label of labels) {
    if (!label.live) continue;
    if (!placeCalloutBox(placed, label.x, label.y, label.direction, w, h, keepClear)) continue;
    const { left, top } = placed;
    const aboveLabel = top + BOX_HEIGHT <= label.y;
    ctx.strokeStyle = LEADER;
    ctx.beginPath();
    ctx.moveTo(label.x, label.y);
    ctx.lineTo(clamp(label.x, left + 6, left + BOX_WIDTH - 6), aboveLabel ? top + BOX_HEIGHT : top);
    ctx.stroke();
    ctx.beginPath();
    ctx.roundRect(left + 0.5, top + 0.5, BOX_WIDTH - 1, BOX_HEIGHT - 1, 6);
    ctx.fillStyle = CALLOUT_FILL;
    ctx.fill();
    ctx.strokeStyle = CALLOUT_BORDER;
    ctx.stroke();
    ctx.fillStyle = CALLOUT_INK;
    ctx.fillText(label.text, left + BOX_WIDTH / 2, top + BOX_HEIGHT / 2 + 0.5);
  }
}
