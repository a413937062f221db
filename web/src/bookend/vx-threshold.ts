import { html, css, type PropertyValues } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import { ValueControl } from '../controls/value-control';

import { levelFillShare, meterStep } from './meter';

export { levelFillShare, meterStep };

/**
 * The bookend's threshold control: a two-channel vertical level meter with the threshold
 * handle, a vertical "THRESHOLD" caption and a peak readout that clears on click.
 */
@customElement('vx-threshold')
export class VxThreshold extends ValueControl {
  static override styles = [
    ValueControl.baseStyles,
    css`
      :host {
        position: relative;
        display: flex;
        flex-direction: column;
        align-items: center;
        height: 100%;
        gap: 6px;
      }
      /* Wider than the meter but, through its negative margins, laid out as narrow as the meter
         (20 px): a longer reading overhangs both sides instead of shifting the meter. */
      .peak {
        width: 36px;
        margin: 0 -8px;
        text-align: center;
        font: 600 9px/1 var(--vx-font);
        color: var(--vx-ink-soft);
        height: 11px;
        cursor: pointer;
        font-variant-numeric: tabular-nums;
        white-space: nowrap;
        pointer-events: auto;
      }
      .meter {
        position: relative;
        flex: 1;
        width: calc(2 * var(--vx-threshold-track-thickness) + 4px);
        cursor: ns-resize;
        outline: none;
      }
      .caption {
        position: absolute;
        right: calc(100% + 7px);
        bottom: 0;
        writing-mode: vertical-rl;
        transform: rotate(180deg);
        font: 600 10px/1 var(--vx-font);
        letter-spacing: 0.08em;
        color: var(--vx-ink-soft);
        pointer-events: none;
        white-space: nowrap;
      }
      .track {
        position: absolute;
        top: 0;
        bottom: 0;
        width: var(--vx-threshold-track-thickness);
        border-radius: var(--vx-radius-pill);
        background: var(--vx-track);
        overflow: hidden;
      }
      .track.r {
        right: 0;
      }
      .fill {
        position: absolute;
        left: 0;
        right: 0;
        bottom: 0;
        height: 0;
        border-radius: var(--vx-radius-pill);
      }
      .handle {
        position: absolute;
        left: -3px;
        right: -3px;
        height: 0;
      }
      .line {
        position: absolute;
        left: 0;
        right: 0;
        top: -1px;
        height: 2px;
        background: var(--vx-ink);
        border-radius: 2px;
        transition:
          height var(--vx-dur) var(--vx-ease),
          top var(--vx-dur) var(--vx-ease);
      }
      .dot {
        position: absolute;
        left: -4.5px;
        top: -4.5px;
        width: 9px;
        height: 9px;
        border-radius: 50%;
        background: var(--vx-ink);
        transition: all var(--vx-dur) var(--vx-ease);
      }
      .active .line {
        height: 3px;
        top: -1.5px;
      }
      .active .dot {
        left: -6px;
        top: -6px;
        width: 12px;
        height: 12px;
      }
      /* 8 px beside the meter (the handle reaches 3 px past it), on the analyser's side. */
      .text {
        position: absolute;
        left: calc(100% + 5px);
        top: 0;
        transform: translateY(-50%);
        padding: 4px 8px;
        border-radius: 8px;
        background: #fff;
        box-shadow: var(--vx-popover-shadow);
        font: var(--vx-value);
        white-space: nowrap;
        z-index: 5;
        font-variant-numeric: tabular-nums;
        pointer-events: none;
      }
      /* The end side is the start side's mirror image: dot at the outer end, value box inwards. */
      :host([mirrored]) .dot {
        left: auto;
        right: -4.5px;
      }
      :host([mirrored]) .active .dot {
        left: auto;
        right: -6px;
      }
      :host([mirrored]) .text {
        left: auto;
        right: calc(100% + 5px);
      }
      .text.editor {
        pointer-events: auto;
        padding: 3px;
      }
      vx-value-editor {
        --vx-editor-width: 82px;
      }
      .meter:focus-visible .line {
        box-shadow: 0 0 0 2px var(--vx-ink-faint);
      }
    `,
  ];

  /** Input levels 0..1 on the 48 dB scale (left, right). */
  @property({ type: Number }) level = 0;
  @property({ type: Number }) levelR = 0;
  /** The end bookend's meter stands at the frame's right edge: its value box opens to the left. */
  @property({ type: Boolean, reflect: true }) mirrored = false;
  @query('.meter') private meter!: HTMLElement;

  private shown = [0, 0];
  private held = [0, 0];
  private lastFrame = 0;
  private raf = 0;

  constructor() {
    super();
    this.defaultValue = 0.625;
    this.entry = 'threshold';
    this.label = 'THRESHOLD';
    this.hint = 'threshold';
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.lastFrame = performance.now();
    this.raf = requestAnimationFrame(this.frame);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    cancelAnimationFrame(this.raf);
  }

  /** Clears the held peaks to the shown levels (the peak readout's click). */
  clearPeaks(): void {
    this.held = [...this.shown];
    this.paintMeters();
  }

  get heldPeaks(): number[] {
    return [...this.held];
  }

  private frame = (now: number) => {
    const dt = Math.min(0.1, Math.max(0, (now - this.lastFrame) / 1000));
    this.lastFrame = now;
    const inputs = [this.level, this.levelR];
    for (let c = 0; c < 2; c++)
      [this.shown[c], this.held[c]] = meterStep(
        this.shown[c],
        this.held[c],
        Math.min(1, Math.max(0, inputs[c])),
        dt,
      );
    this.paintMeters();
    this.raf = requestAnimationFrame(this.frame);
  };

  private paintMeters(): void {
    const root = this.shadowRoot;
    if (!root) return;
    const fills = root.querySelectorAll<HTMLElement>('.fill');
    fills.forEach((f, c) => {
      const lv = this.shown[c];
      f.style.height = `${lv * 100}%`;
      f.style.background = `linear-gradient(to top, color-mix(in srgb, ${this.accent} ${levelFillShare(lv).toFixed(1)}%, transparent), ${this.accent})`;
    });
    const peak = root.querySelector('.peak');
    if (peak) {
      const p = Math.max(this.held[0], this.held[1]);
      peak.textContent = (p * 48 - 48).toFixed(1);
    }
  }

  protected override updated(changed: PropertyValues): void {
    super.updated(changed);
    if (changed.has('accent')) this.paintMeters();
  }

  private onDown(e: PointerEvent): void {
    this.pressToDrag(e, { axis: 'vertical', travel: Math.max(1, this.meter.offsetHeight) });
  }

  override render() {
    const active = this.hovered || this.dragging || this.editing;
    const bottom = `calc(8px + (100% - 16px) * ${this.value})`;
    return html`<div
        class="peak"
        title="Clear peak"
        @pointerdown=${(e: Event) => e.stopPropagation()}
        @click=${this.clearPeaks}
      >
        -48.0
      </div>
      <div
        class="meter"
        role="slider"
        tabindex="0"
        aria-label="Threshold"
        aria-valuetext=${this.display}
        aria-valuenow=${this.value.toFixed(3)}
        @pointerdown=${this.onDown}
        @pointerenter=${() => (this.hovered = true)}
        @pointerleave=${() => (this.hovered = false)}
        @dblclick=${this.openEditor}
      >
        <span class="caption">THRESHOLD</span>
        <div class="track"><div class="fill"></div></div>
        <div class="track r"><div class="fill"></div></div>
        <div class="handle ${active ? 'active' : ''}" style="bottom:${bottom}">
          <div class="line"></div>
          <div class="dot"></div>
          ${
            this.editing
              ? html`<div class="text editor">${this.renderEditor(this.display, 'threshold')}</div>`
              : active
                ? html`<div class="text">${this.display}</div>`
                : null
          }
        </div>
      </div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-threshold': VxThreshold;
  }
}
