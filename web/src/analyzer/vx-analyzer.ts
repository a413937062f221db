import { LitElement, css, html } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import type { AnalyzerSide, CompressionCurve } from './analyzer-frames';
import type { AnalyzerHistory } from './analyzer-history';
import { FALLBACK_END, FALLBACK_START, StagePalette, parseColor } from './analyzer-colors';
import { HistoryPainter, type HistoryPaintState } from './paint-history';
import { CurvePainter, type CurvePaintState } from './paint-curves';
import { emptyBox, setBox } from './analyzer-labels';

export type AnalyzerRangeDb = 12 | 24 | 48;
export const ANALYZER_RANGES: readonly AnalyzerRangeDb[] = [12, 24, 48];

export interface AnalyzerRangeDetail {
  windowDb: AnalyzerRangeDb;
}

/** The longest frame step the animations take, so a stall does not jump them. */
const MAX_STEP_MS = 120;
const CURVE_FADE_MS = 120;
const TRACE_FADE_MS = 100;
const WATCHDOG_MS = 100;
/** A painter silent for this long was throttled or stopped: restart it. */
const STALL_MS = 250;
/** The range control's place in the bottom right corner (see the styles). */
const RANGE_INSET = 9;
const RANGE_WIDTH = 48;

const LABEL_CURVES =
  'Compression transfer curves over live input, output, gain reduction, and upward gain history';
const LABEL_HISTORY = 'Pressure and combined input/output waveform history';

const approach = (value: number, target: number, step: number) =>
  value < target ? Math.min(target, value + step) : Math.max(target, value - step);

/**
 * The analyser display: five seconds of input and output envelopes with the
 * cascade's downward and upward gain, cross-fading to the stages' static
 * curves while a curve-shaping control is in use. Paints one canvas per
 * animation frame.
 *
 * @fires vx-analyzer-range - the user picked a range ({ windowDb })
 */
@customElement('vx-analyzer')
export class VxAnalyzer extends LitElement {
  static override styles = css`
    :host {
      display: block;
      position: relative;
      overflow: hidden;
      min-width: 0;
      min-height: 0;
    }
    canvas {
      position: absolute;
      inset: 0;
      width: 100%;
      height: 100%;
      display: block;
    }
    .probe {
      display: none;
    }
    select {
      position: absolute;
      right: ${RANGE_INSET}px;
      bottom: ${RANGE_INSET}px;
      width: ${RANGE_WIDTH}px;
      height: var(--vx-control-height, 27px);
      padding: 0 4px;
      border: none;
      border-radius: var(--vx-radius-pill, 999px);
      background: rgb(248 248 250 / 0.88);
      color: var(--vx-ink, #2a2d34);
      font: 600 10px var(--vx-font, sans-serif);
      text-align: center;
      text-align-last: center;
      appearance: none;
      cursor: pointer;
      outline: none;
      transition: opacity 120ms var(--vx-ease, ease);
    }
    select:hover {
      background: rgb(248 248 250 / 0.98);
    }
    select:focus-visible {
      box-shadow: 0 0 0 2px rgb(42 45 52 / 0.25);
    }
    select.hidden {
      opacity: 0;
      pointer-events: none;
    }
  `;

  /** The column history the shell feeds; painting ticks it. */
  @property({ attribute: false }) history: AnalyzerHistory | null = null;
  /** Type colours of the two bookends (any CSS colour, var() included). */
  @property({ attribute: false }) accentStart = 'var(--vx-accent-start)';
  @property({ attribute: false }) accentEnd = 'var(--vx-accent-end)';
  @property({ type: Number }) windowDb: AnalyzerRangeDb = 24;
  /** The shell's zoom, so the canvas keeps device resolution inside a zoomed frame. */
  @property({ type: Number }) uiScale = 1;
  @property({ attribute: false }) focusedSide: AnalyzerSide | null = null;
  @property({ type: Boolean }) curveChainLevel = false;
  @property({ attribute: false }) compressionCurve: CompressionCurve | null = null;
  @property({ type: Boolean }) curveActive = false;
  @property({ attribute: false }) curveSide: AnalyzerSide = 'start';
  @property({ type: Number }) curveThresholdDb = -18;
  /** Size of the stage knob's plate that stands on the bottom edge's centre: peak labels keep clear of it. */
  @property({ type: Number }) notchWidth = 0;
  @property({ type: Number }) notchHeight = 0;

  /** Animation state, 0..1. */
  curveMix = 0;
  startTraceMix = 0;
  endTraceMix = 0;

  @query('canvas') private canvas!: HTMLCanvasElement;
  @query('select') private rangeSelect!: HTMLSelectElement;
  @query('.probe.start') private startProbe!: HTMLElement;
  @query('.probe.end') private endProbe!: HTMLElement;

  private context: CanvasRenderingContext2D | null = null;
  private readonly palette = new StagePalette();
  private readonly historyPainter = new HistoryPainter();
  private readonly curvePainter = new CurvePainter();
  private readonly historyState: HistoryPaintState = {
    width: 1,
    height: 1,
    windowDb: 24,
    selected: null,
    startTraceMix: 0,
    endTraceMix: 0,
    curveMix: 0,
    curveActive: false,
    chainLevel: false,
    hasStages: false,
    backingWidth: 1,
    backingHeight: 1,
    newestSequence: 0,
    keepClear: [],
  };
  private readonly notchBox = emptyBox();
  private readonly rangeBox = emptyBox();
  private readonly keepClear = [this.notchBox, this.rangeBox];
  private rangeHeight = 27;
  private readonly curveState: CurvePaintState = {
    width: 1,
    height: 1,
    backingWidth: 1,
    backingHeight: 1,
    mix: 0,
    selected: null,
    chainLevel: false,
    thresholdDb: -18,
  };
  private cssWidth = 0;
  private cssHeight = 0;
  private frameRequest = 0;
  private watchdog = 0;
  private lastFrameAt = 0;
  private lastPaintAt = 0;
  private resizeObserver: ResizeObserver | null = null;

  override connectedCallback(): void {
    super.connectedCallback();
    window.addEventListener('focus', this.nudge);
    window.addEventListener('vx-analyzer-nudge', this.nudge);
    document.addEventListener('visibilitychange', this.nudge);
    this.watchdog = window.setInterval(this.nudge, WATCHDOG_MS);
    if (this.hasUpdated) this.startPainting();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    window.removeEventListener('focus', this.nudge);
    window.removeEventListener('vx-analyzer-nudge', this.nudge);
    document.removeEventListener('visibilitychange', this.nudge);
    window.clearInterval(this.watchdog);
    cancelAnimationFrame(this.frameRequest);
    this.frameRequest = 0;
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
  }

  override render() {
    return html`
      <canvas role="img" aria-label=${this.curveActive ? LABEL_CURVES : LABEL_HISTORY}></canvas>
      <span class="probe start" style="color: ${this.accentStart}"></span>
      <span class="probe end" style="color: ${this.accentEnd}"></span>
      <select
        class=${this.curveActive ? 'hidden' : ''}
        ?disabled=${this.curveActive}
        aria-label="Analyser range"
        title="Analyser range"
        .value=${String(this.windowDb)}
        @change=${this.onRangeChange}
      >
        ${ANALYZER_RANGES.map((db) => html`<option value=${db} ?selected=${db === this.windowDb}>${db} dB</option>`)}
      </select>
    `;
  }

  protected override firstUpdated(): void {
    this.context = this.canvas.getContext('2d');
    this.startPainting();
  }

  protected override updated(changed: Map<string, unknown>): void {
    if (changed.has('accentStart') || changed.has('accentEnd')) this.resolveAccents();
  }

  /** Paints one frame now; the animation loop calls this on every frame. */
  paint(now: number): void {
    const dt = this.lastFrameAt === 0 ? 0 : Math.min(MAX_STEP_MS, Math.max(0, now - this.lastFrameAt));
    this.lastFrameAt = now;
    this.lastPaintAt = now;
    this.history?.tick(now);

    const selected = this.curveChainLevel ? null : this.curveActive ? this.curveSide : this.focusedSide;
    this.curveMix = approach(this.curveMix, this.curveActive ? 1 : 0, dt / CURVE_FADE_MS);
    this.startTraceMix = approach(this.startTraceMix, selected === 'start' ? 1 : 0, dt / TRACE_FADE_MS);
    this.endTraceMix = approach(this.endTraceMix, selected === 'end' ? 1 : 0, dt / TRACE_FADE_MS);
    this.draw(selected);
  }

  private readonly onAnimationFrame = () => {
    this.frameRequest = requestAnimationFrame(this.onAnimationFrame);
    this.paint(performance.now());
  };

  private startPainting(): void {
    if (!this.resizeObserver) {
      this.resizeObserver = new ResizeObserver(this.measure);
      this.resizeObserver.observe(this);
    }
    cancelAnimationFrame(this.frameRequest);
    this.frameRequest = requestAnimationFrame(this.onAnimationFrame);
  }

  /** Restarts a painter that the browser stopped calling (hidden, throttled web view). */
  private readonly nudge = () => {
    if (!this.isConnected || !this.context) return;
    const now = performance.now();
    if (now - this.lastPaintAt < STALL_MS) return;
    this.paint(now);
    this.startPainting();
  };

  private readonly measure = () => {
    // Layout size, not the zoomed box: the shell's zoom comes in through uiScale.
    this.cssWidth = this.clientWidth;
    this.cssHeight = this.clientHeight;
    this.rangeHeight = this.rangeSelect?.offsetHeight || this.rangeHeight;
  };

  private draw(selected: AnalyzerSide | null): void {
    const ctx = this.context;
    const w = this.cssWidth;
    const h = this.cssHeight;
    if (!ctx || w <= 0 || h <= 0) return;
    const density = this.uiScale * Math.min(2, Math.max(1, window.devicePixelRatio || 1));
    const backingWidth = Math.max(1, Math.round(w * density));
    const backingHeight = Math.max(1, Math.round(h * density));
    if (this.canvas.width !== backingWidth || this.canvas.height !== backingHeight) {
      this.canvas.width = backingWidth;
      this.canvas.height = backingHeight;
    }
    ctx.setTransform(backingWidth / w, 0, 0, backingHeight / h, 0, 0);
    ctx.clearRect(0, 0, w, h);

    const hs = this.historyState;
    hs.width = w;
    hs.height = h;
    hs.windowDb = this.windowDb;
    hs.selected = selected;
    hs.startTraceMix = this.startTraceMix;
    hs.endTraceMix = this.endTraceMix;
    hs.curveMix = this.curveMix;
    hs.curveActive = this.curveActive;
    hs.chainLevel = this.curveChainLevel;
    hs.hasStages = this.history?.hasStageFigures ?? false;
    hs.backingWidth = backingWidth;
    hs.backingHeight = backingHeight;
    hs.newestSequence = (this.history?.written ?? 0) - 1;
    setBox(this.notchBox, (w - this.notchWidth) / 2, h - this.notchHeight, (w + this.notchWidth) / 2, h);
    const rangeRight = w - RANGE_INSET;
    const rangeBottom = h - RANGE_INSET;
    setBox(this.rangeBox, rangeRight - RANGE_WIDTH, rangeBottom - this.rangeHeight, rangeRight, rangeBottom);
    hs.keepClear = this.keepClear;

    this.historyPainter.paintGrid(ctx, hs, 1 - this.curveMix);
    if (this.history && this.history.written >= 2) {
      this.historyPainter.paintHistory(ctx, this.history.view, hs, this.palette, 1 - 0.75 * this.curveMix);
    }
    this.historyPainter.paintGridLabels(ctx, hs, 1 - this.curveMix);
    if (this.compressionCurve && this.curveMix > 0) {
      const cs = this.curveState;
      cs.width = w;
      cs.height = h;
      cs.backingWidth = backingWidth;
      cs.backingHeight = backingHeight;
      cs.mix = this.curveMix;
      cs.selected = selected;
      cs.chainLevel = this.curveChainLevel;
      cs.thresholdDb = this.curveThresholdDb;
      this.curvePainter.paint(ctx, this.compressionCurve, cs, this.palette);
    }
  }

  /** Canvas needs concrete colours: let CSS resolve the accents (var() included). */
  private resolveAccents(): void {
    const start = parseColor(getComputedStyle(this.startProbe).color) ?? FALLBACK_START;
    const end = parseColor(getComputedStyle(this.endProbe).color) ?? FALLBACK_END;
    this.palette.setAccents(start, end);
  }

  private onRangeChange(event: Event): void {
    const value = Number((event.target as HTMLSelectElement).value);
    const windowDb = (ANALYZER_RANGES.includes(value as AnalyzerRangeDb) ? value : 24) as AnalyzerRangeDb;
    this.windowDb = windowDb;
    this.dispatchEvent(
      new CustomEvent<AnalyzerRangeDetail>('vx-analyzer-range', {
        detail: { windowDb },
        bubbles: true,
        composed: true,
      }),
    );
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-analyzer': VxAnalyzer;
  }
  interface HTMLElementEventMap {
    'vx-analyzer-range': CustomEvent<AnalyzerRangeDetail>;
  }
}
