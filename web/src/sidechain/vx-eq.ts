import { LitElement, html, nothing, svg } from 'lit';
import { customElement, property, query, state } from 'lit/decorators.js';
import { eqStyles } from './vx-eq.styles';
import { fire, isResetClick } from '../controls/events';
import { EQ_SLOPES_DB, defaultEqBands, isPassShape, type EqBand } from './eq-band';
import { EQ_MARGIN, EqGeometry, dragBand, type DragStart } from './eq-geometry';
import { SlopeWheel, bandColor, bandNode, gridLines } from './eq-graph-parts';
import { computeCurvePaths, curveKey, type EqCurvePaths } from './eq-curves';
import { addPreviewAt, hitBands, newBandAt, pressedBand, type AddPreview, type Point } from './eq-hit';
import { PopoverController } from './eq-popover-controller';
import { filledPath, smoothPath, spectrumPoints } from './sc-spectrum';
import type { VxEqPopover } from './vx-eq-popover';
import './vx-eq-popover';
import './vx-shape-glyph';

/** Pointer travel before a press becomes a drag. */
const DRAG_THRESHOLD = 3;

interface BandDrag {
  pointerId: number;
  from: Point;
  index: number;
  start: DragStart;
  started: boolean;
  /** Set when the press was on the add preview: the band is created once the drag starts. */
  create: EqBand | null;
}

/** The hovered node in page (client) coordinates, or null. */
export type EqNodeHoverDetail = Point | null;

/**
 * The sidechain equaliser's graph: its response over the live spectrum,
 * a draggable node per band, an add preview on the curve, and the band
 * popover. Band values come in as a property; edits go out as events.
 *
 * @fires vx-eq-band - { index, changes } changed fields in physical units
 * @fires vx-eq-add - { index, band }
 * @fires vx-eq-delete - { index }
 * @fires vx-eq-nodehover - the hovered node's page position { x, y }, or null
 * @fires vx-edit-start
 * @fires vx-edit-end
 * @fires vx-edit-wheel - { source } "slope" + index or "q" + index
 */
@customElement('vx-eq')
export class VxEq extends LitElement {
  static override styles = eqStyles;

  /** The six bands, from the shell. */
  @property({ attribute: false }) values: EqBand[] = defaultEqBands();
  @property({ type: Number }) sampleRate = 48000;
  @property({ type: Boolean, reflect: true }) disabled = false;
  /** Spectrum bins in dB and the rate they belong to (from "/sc-fft"). */
  @property({ attribute: false }) spectrum: Float32Array | null = null;
  @property({ type: Number }) spectrumRate = 0;

  @state() private geometry = new EqGeometry();
  @state() private preview: AddPreview | null = null;
  @state() private cursor = 'default';
  @query('vx-eq-popover') private popoverElement?: VxEqPopover;

  private readonly popoverState = new PopoverController(() => this.requestUpdate());
  private curves: EqCurvePaths | null = null;
  private curvesFor = '';
  private spectrumLine = '';
  private spectrumFill = '';
  private drag: BandDrag | null = null;
  private hoveredNode: number | null = null;
  private readonly slopeWheel = new SlopeWheel();
  private resizeObserver: ResizeObserver | null = null;

  /** Which band's popover is showing, and whether it is pinned (for the panel and tests). */
  get popoverBand(): number | null {
    return this.popoverState.band;
  }

  get popoverPinned(): boolean {
    return this.popoverState.pinned;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    window.addEventListener('keydown', this.onWindowKey, true);
    window.addEventListener('pointerdown', this.onWindowPress, true);
    this.resizeObserver = new ResizeObserver(() => {
      if (this.clientWidth > 0 && this.clientHeight > 0)
        this.geometry = new EqGeometry(this.clientWidth, this.clientHeight);
    });
    this.resizeObserver.observe(this);
    this.addEventListener('vx-eq-delete', this.onBandDeleted);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    window.removeEventListener('keydown', this.onWindowKey, true);
    window.removeEventListener('pointerdown', this.onWindowPress, true);
    this.resizeObserver?.disconnect();
    this.removeEventListener('vx-eq-delete', this.onBandDeleted);
    this.popoverState.dispose();
  }

  protected override willUpdate(changed: Map<string, unknown>): void {
    const key = curveKey(this.values, this.sampleRate, this.geometry);
    if (key !== this.curvesFor) {
      this.curves = computeCurvePaths(this.values, this.sampleRate, this.geometry);
      this.curvesFor = key;
    }
    if (changed.has('spectrum') || changed.has('spectrumRate') || changed.has('geometry')) {
      const points =
        this.spectrum && this.spectrumRate > 0
          ? spectrumPoints({ rate: this.spectrumRate, bins: this.spectrum }, this.geometry)
          : null;
      this.spectrumLine = points ? smoothPath(points.x, points.y) : '';
      this.spectrumFill = points ? filledPath(points.x, points.y, this.geometry.bottom) : '';
    }
    const shown = this.popoverState.band;
    if (shown !== null && !this.values[shown]?.active) this.popoverState.close();
  }

  override render() {
    const g = this.geometry;
    const shown = this.popoverState.band;
    return html`
      <svg
        width=${g.width}
        height=${g.height}
        style="cursor: ${this.cursor}"
        role="img"
        aria-label="Sidechain equaliser"
        @pointerdown=${this.onPointerDown}
        @pointermove=${this.onPointerMove}
        @pointerup=${this.onPointerUp}
        @pointercancel=${this.onPointerUp}
        @lostpointercapture=${this.onPointerUp}
        @pointerleave=${this.onPointerLeave}
        @wheel=${this.onWheel}
        @dblclick=${this.onDoubleClick}
      >
        <defs>
          <clipPath id="plot">
            <rect x=${EQ_MARGIN} y=${EQ_MARGIN} width=${g.plotWidth} height=${g.plotHeight}></rect>
          </clipPath>
        </defs>
        <g clip-path="url(#plot)">
          ${gridLines(g)}
          ${
            this.spectrumLine
              ? svg`<path class="spectrum-fill" d=${this.spectrumFill}></path><path class="spectrum-line" d=${this.spectrumLine}></path>`
              : nothing
          }
          ${this.curves?.ghosts.map((ghost) => svg`<path class="ghost" style="stroke: ${bandColor(ghost.index)}" d=${ghost.path}></path>`)}
          <path class="combined" d=${this.curves?.combined ?? ''}></path>
        </g>
        ${
          this.preview
            ? svg`<circle class="add-preview" cx=${this.preview.x} cy=${this.preview.y} r="5.5" opacity="0.75"
              style="fill: ${bandColor(this.preview.index)}"></circle>`
            : nothing
        }
        ${this.values.map((band, index) => (band.active ? bandNode(g, band, index, index === shown) : nothing))}
      </svg>
      ${
        this.preview
          ? html`<div
              class="preview-glyph"
              style="left: ${this.preview.x}px; top: ${this.preview.y - 10}px; color: ${bandColor(this.preview.index)}"
            >
              <vx-shape-glyph shape=${this.preview.shape} size="18"></vx-shape-glyph>
            </div>`
          : nothing
      }
      ${shown !== null && this.values[shown] ? this.renderPopover(shown) : nothing}
    `;
  }

  private renderPopover(index: number) {
    const node = this.geometry.nodePosition(this.values[index]);
    const left = Math.min(Math.max(6, this.geometry.width - 146), Math.max(6, node.x - 70));
    return html`<vx-eq-popover
      style="left: ${left}px; top: ${node.y - 118}px"
      .band=${this.values[index]}
      .index=${index}
      .color=${bandColor(index)}
      @pointerenter=${() => this.popoverState.enterPopover()}
      @pointerleave=${() => this.popoverState.leavePopover()}
      @vx-eq-popover-press=${() => this.popoverState.band !== null && this.popoverState.pin(this.popoverState.band)}
      @vx-eq-popover-hold=${(e: CustomEvent<{ held: boolean }>) => (e.detail.held ? this.popoverState.hold() : this.popoverState.release())}
    ></vx-eq-popover>`;
  }

  /** Pointer position in the graph's own units, whatever zoom the page is under. */
  private local(e: MouseEvent): Point {
    const rect = this.getBoundingClientRect();
    const sx = rect.width > 0 ? this.geometry.width / rect.width : 1;
    const sy = rect.height > 0 ? this.geometry.height / rect.height : 1;
    return { x: (e.clientX - rect.left) * sx, y: (e.clientY - rect.top) * sy };
  }

  private pageOf(p: Point): Point {
    const rect = this.getBoundingClientRect();
    return {
      x: rect.left + (p.x * rect.width) / this.geometry.width,
      y: rect.top + (p.y * rect.height) / this.geometry.height,
    };
  }

  private onPointerMove(e: PointerEvent): void {
    if (this.drag && e.pointerId === this.drag.pointerId) {
      this.moveDrag(e);
      return;
    }
    const at = this.local(e);
    const hits = hitBands(this.values, this.geometry, at);
    if (hits.length > 0) {
      const index = hits[0];
      this.preview = null;
      this.cursor = isPassShape(this.values[index].shape) ? 'ew-resize' : 'ns-resize';
      this.popoverState.hoverNode(index);
      this.reportHover(index);
      return;
    }
    this.preview = this.curves
      ? addPreviewAt(this.values, this.curves.sections, this.sampleRate, this.geometry, at)
      : null;
    this.cursor = this.preview ? 'copy' : 'default';
    this.popoverState.leaveNode();
    this.reportHover(null);
  }

  private onPointerLeave(): void {
    if (this.drag) return;
    this.preview = null;
    this.cursor = 'default';
    this.popoverState.leaveNode();
    this.reportHover(null);
  }

  private reportHover(index: number | null): void {
    if (index === this.hoveredNode && index === null) return;
    this.hoveredNode = index;
    const node = index === null ? null : this.pageOf(this.geometry.nodePosition(this.values[index]));
    fire<EqNodeHoverDetail>(this, 'vx-eq-nodehover', node);
  }

  private onPointerDown(e: PointerEvent): void {
    if (this.disabled || e.button !== 0) return;
    const at = this.local(e);
    const hits = hitBands(this.values, this.geometry, at);
    if (hits.length > 0) {
      e.preventDefault();
      const index = pressedBand(hits, this.popoverState.band, this.popoverState.pinned);
      if (isResetClick(e)) {
        fire(this, 'vx-edit-start');
        fire(this, 'vx-eq-band', { index, changes: { gain: 0, q: 1, slope: 1 } });
        fire(this, 'vx-edit-end');
        return;
      }
      this.popoverState.pin(index);
      const band = this.values[index];
      this.beginDrag(e, at, index, { freq: band.freq, gain: band.gain, q: band.q }, null);
      return;
    }
    const preview = this.curves
      ? addPreviewAt(this.values, this.curves.sections, this.sampleRate, this.geometry, at)
      : null;
    if (preview) {
      e.preventDefault();
      this.beginDrag(e, at, preview.index, { freq: preview.freq, gain: 0, q: 1 }, newBandAt(preview.freq));
      return;
    }
    this.popoverState.close();
  }

  private beginDrag(
    e: PointerEvent,
    from: Point,
    index: number,
    start: DragStart,
    create: EqBand | null,
  ): void {
    this.drag = { pointerId: e.pointerId, from, index, start, started: false, create };
    try {
      (e.currentTarget as Element).setPointerCapture(e.pointerId);
    } catch {
      /* synthetic pointers cannot be captured */
    }
  }

  private moveDrag(e: PointerEvent): void {
    const drag = this.drag!;
    const at = this.local(e);
    const dx = at.x - drag.from.x;
    const dy = at.y - drag.from.y;
    if (!drag.started) {
      if (Math.hypot(dx, dy) < DRAG_THRESHOLD) return;
      drag.started = true;
      fire(this, 'vx-edit-start');
      if (drag.create) {
        fire(this, 'vx-eq-add', { index: drag.index, band: drag.create });
        this.preview = null;
        this.popoverState.pin(drag.index);
      }
    }
    const band = drag.create ?? this.values[drag.index];
    const changes = dragBand(band, drag.start, dx, dy, this.geometry, e.shiftKey);
    fire(this, 'vx-eq-band', { index: drag.index, changes });
  }

  /** Release, cancel or a lost capture ends a drag and its edit. */
  private onPointerUp(e: PointerEvent): void {
    const drag = this.drag;
    if (!drag || e.pointerId !== drag.pointerId) return;
    this.drag = null;
    if (drag.started) fire(this, 'vx-edit-end');
  }

  private onWheel(e: WheelEvent): void {
    if (this.disabled) return;
    const hits = hitBands(this.values, this.geometry, this.local(e));
    if (hits.length === 0) return;
    e.preventDefault();
    const index = hits[0];
    const band = this.values[index];
    if (isPassShape(band.shape)) {
      const steps = this.slopeWheel.steps(index, e.deltaY, performance.now());
      if (steps === 0) return;
      const slope = Math.min(EQ_SLOPES_DB.length - 1, Math.max(0, band.slope - steps));
      if (slope === band.slope) return;
      fire(this, 'vx-edit-wheel', { source: `slope${index}` });
      fire(this, 'vx-eq-band', { index, changes: { slope } });
      return;
    }
    const q = Math.min(10, Math.max(0.1, band.q - e.deltaY * 0.01 * (e.shiftKey ? 0.25 : 1)));
    if (q === band.q) return;
    fire(this, 'vx-edit-wheel', { source: `q${index}` });
    fire(this, 'vx-eq-band', { index, changes: { q } });
  }

  private async onDoubleClick(e: MouseEvent): Promise<void> {
    if (this.disabled) return;
    const at = this.local(e);
    const hits = hitBands(this.values, this.geometry, at);
    if (hits.length > 0) {
      this.popoverState.pin(hits[0]);
      await this.updateComplete;
      this.popoverElement?.editField('freq');
      return;
    }
    const preview = this.curves
      ? addPreviewAt(this.values, this.curves.sections, this.sampleRate, this.geometry, at)
      : null;
    if (!preview) return;
    fire(this, 'vx-edit-start');
    fire(this, 'vx-eq-add', { index: preview.index, band: newBandAt(preview.freq) });
    fire(this, 'vx-edit-end');
    this.preview = null;
    this.popoverState.pin(preview.index);
  }

  private readonly onBandDeleted = (e: CustomEvent<{ index: number }>) => {
    this.popoverState.bandDeleted(e.detail.index);
  };

  private readonly onWindowKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape' || this.popoverState.band === null) return;
    // Escape closes the popover first; only a second one may close the panel.
    e.stopImmediatePropagation();
    this.popoverState.close();
  };

  private readonly onWindowPress = (e: PointerEvent) => {
    if (this.popoverState.band !== null && !e.composedPath().includes(this)) this.popoverState.close();
  };
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-eq': VxEq;
  }
  interface HTMLElementEventMap {
    'vx-eq-add': CustomEvent<{ index: number; band: EqBand }>;
    'vx-eq-nodehover': CustomEvent<EqNodeHoverDetail>;
  }
}
