import { MAX_STAGES, type HistoryBatch } from './analyzer-frames';
import { ColumnStore, GainTail } from './analyzer-columns';
import { decayTail } from './analyzer-release';

/** One column per frame of the 60 Hz feed. */
export const COLUMN_INTERVAL_MS = 1000 / 60;
/** The feed counts as stalled once nothing arrived for this long. */
const IDLE_GRACE_MS = 50;
/** The read position may run ahead of the newest column by at most this much. */
const MAX_OVERRUN = 5;
const SERVO_GAIN = 0.05;
const MAX_RATE_BEND = 0.12;
/** A longer gap between ticks means the page was not painting: jump to the present. */
const RESYNC_AFTER_MS = 250;
/** Ring slack beyond the view, so a view one column behind never reads overwritten data. */
const RING_SLACK = 16;

/**
 * What the painter shows: `length + 1` columns, column i holding the frame
 * with sequence `sequence[i]`, scrolled left by `offset` of a column.
 */
export class HistoryView extends ColumnStore {
  readonly sequence: Float64Array;
  offset = 0;
  constructor(columns: number) {
    super(columns);
    this.sequence = new Float64Array(columns);
  }
}

/**
 * Turns the irregular frame batches of the analyser feed into a steady
 * 60 columns-per-second scroll. The read position trails the newest column
 * by about one column; a servo bends the scroll speed a little so bursty
 * arrival still scrolls smoothly, and a stalled feed is filled with release
 * columns so the trails decay as the compressor would let go.
 */
export class AnalyzerHistory {
  readonly length: number;
  readonly view: HistoryView;
  private readonly ring: ColumnStore;
  private readonly tail = new GainTail();

  private writeSeq = 0;
  private viewSeq = 0;
  private engineSequence = -1;
  private lastArrivalAt = 0;
  private lastTickAt = 0;
  private silenceDebt = 0;
  private quiet = false;
  private started = false;
  private perStageSeen = false;
  private releaseStartMs = 100;
  private releaseEndMs = 100;

  constructor(length = 300) {
    this.length = length;
    this.ring = new ColumnStore(length + RING_SLACK);
    this.view = new HistoryView(length + 1);
  }

  /** Columns written so far. */
  get written(): number {
    return this.writeSeq;
  }

  /** The fractional read position (the newest fully shown column). */
  get readPosition(): number {
    return this.viewSeq;
  }

  /** True once any batch carried per-stage cumulative figures. */
  get hasStageFigures(): boolean {
    return this.perStageSeen;
  }

  setReleaseTimes(startMs: number, endMs: number): void {
    if (Number.isFinite(startMs)) this.releaseStartMs = Math.max(1, startMs);
    if (Number.isFinite(endMs)) this.releaseEndMs = Math.max(1, endMs);
  }

  append(batch: HistoryBatch, now: number): void {
    if (!(batch.sequence > this.engineSequence)) return;
    const previous = this.engineSequence;
    this.engineSequence = batch.sequence;
    this.lastArrivalAt = now;
    this.silenceDebt = 0;
    this.quiet = false;

    const frames = Math.min(batch.input.length, batch.output.length);
    let n = Math.min(frames, this.length);
    // A resent batch (after a resync or a failed delivery) repeats frames
    // already shown: keep only the new ones, unless a whole history arrived,
    // which replaces the view.
    if (n < this.length && previous >= 0) n = Math.min(n, batch.sequence - previous);
    if (n === 0) return;
    const down = batch.cumulativeDownwardByStage;
    const up = batch.cumulativeUpwardByStage;
    const hasStages = down !== undefined && up !== undefined;
    if (hasStages) this.perStageSeen = true;

    const ring = this.ring;
    for (let f = frames - n; f < frames; f++) {
      const c = this.writeSeq % ring.size;
      const input = batch.input[f];
      const output = batch.output[f];
      ring.input[c] = input;
      ring.output[c] = output;
      ring.inputL[c] = batch.inputL ? batch.inputL[f] : input;
      ring.inputR[c] = batch.inputR ? batch.inputR[f] : input;
      ring.outputL[c] = batch.outputL ? batch.outputL[f] : output;
      ring.outputR[c] = batch.outputR ? batch.outputR[f] : output;
      ring.stageCount[c] = batch.stageCount[f] ?? 0;
      const chainDown = batch.chainDownward[f] ?? 0;
      const chainUp = batch.chainUpward[f] ?? 0;
      ring.chainDownward[c] = chainDown;
      ring.chainUpward[c] = chainUp;
      ring.chainDownwardEndWeight[c] = batch.chainDownwardEndWeight?.[f] ?? 0;
      ring.chainUpwardEndWeight[c] = batch.chainUpwardEndWeight?.[f] ?? 0;
      ring.startDownward[c] = batch.startDownward[f] ?? 0;
      ring.startUpward[c] = batch.startUpward[f] ?? 0;
      ring.endDownward[c] = batch.endDownward[f] ?? 0;
      ring.endUpward[c] = batch.endUpward[f] ?? 0;
      const base = c * MAX_STAGES;
      for (let u = 0; u < MAX_STAGES; u++) {
        // Without per-stage figures the chain acts as one stage: every later
        // accumulated value equals the chain's.
        ring.cumulativeDownward[base + u] = hasStages ? (down[u]?.[f] ?? 0) : chainDown;
        ring.cumulativeUpward[base + u] = hasStages ? (up[u]?.[f] ?? 0) : chainUp;
      }
      this.writeSeq++;
    }

    this.tail.readFrom(ring, (this.writeSeq - 1) % ring.size);
    if (n >= this.length || !this.started) this.acquire(now);
  }

  /** Advances the scroll; called once per painted frame. */
  tick(now: number): void {
    if (!this.started) {
      this.acquire(now);
      return;
    }
    const dt = now - this.lastTickAt;
    this.lastTickAt = now;
    if (dt <= 0) return;

    const sinceArrival = now - this.lastArrivalAt;
    if (dt > RESYNC_AFTER_MS) {
      if (sinceArrival >= IDLE_GRACE_MS) {
        this.writeReleaseColumns(Math.min(this.ring.size, Math.floor(sinceArrival / COLUMN_INTERVAL_MS)));
      }
      this.acquire(now);
      return;
    }

    if (sinceArrival >= IDLE_GRACE_MS) {
      // The first silent tick owes columns for the whole time since the last frame.
      this.silenceDebt += (this.quiet ? dt : sinceArrival) / COLUMN_INTERVAL_MS;
      this.quiet = true;
      this.silenceDebt = Math.min(this.silenceDebt, this.ring.size);
      const whole = Math.floor(this.silenceDebt);
      this.silenceDebt -= whole;
      this.writeReleaseColumns(whole);
    }

    if (this.writeSeq - this.viewSeq > this.length) {
      this.acquire(now);
      return;
    }
    const lag = this.writeSeq - 1 - this.viewSeq;
    const bend = Math.min(MAX_RATE_BEND, Math.max(-MAX_RATE_BEND, lag * SERVO_GAIN));
    this.viewSeq = Math.min(
      this.viewSeq + (dt / COLUMN_INTERVAL_MS) * (1 + bend),
      this.writeSeq + MAX_OVERRUN,
    );
    this.render();
  }

  private acquire(now: number): void {
    this.viewSeq = Math.max(0, this.writeSeq - 1);
    this.lastTickAt = now;
    this.lastArrivalAt = now;
    this.silenceDebt = 0;
    this.quiet = false;
    this.started = true;
    this.render();
  }

  private writeReleaseColumns(count: number): void {
    const ring = this.ring;
    for (let i = 0; i < count; i++) {
      decayTail(this.tail, this.perStageSeen, this.releaseStartMs, this.releaseEndMs, COLUMN_INTERVAL_MS);
      this.tail.writeSilentColumn(ring, this.writeSeq % ring.size);
      this.writeSeq++;
    }
  }

  private render(): void {
    const view = this.view;
    const ring = this.ring;
    const first = Math.floor(this.viewSeq) - this.length;
    const newest = this.writeSeq - 1;
    const oldest = this.writeSeq - ring.size;
    view.offset = this.viewSeq - Math.floor(this.viewSeq);
    for (let i = 0; i < view.size; i++) {
      const sequence = first + i;
      view.sequence[i] = sequence;
      const shown = Math.min(sequence, newest);
      if (shown < 0 || shown < oldest) view.clearColumn(i);
      else view.copyColumn(ring, shown % ring.size, i);
    }
  }
}
