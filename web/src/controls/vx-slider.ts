import { html, css } from 'lit';
import { customElement, property, query } from 'lit/decorators.js';
import { ValueControl } from './value-control';
import { pillTrackStyles } from './track-styles';

/**
 * A horizontal pill slider: 14 px track of `width` px, label above (beside it when inline),
 * the display text while hovered or dragged. Horizontal drag with travel = track length; bipolar
 * sliders fill from the centre. `max` caps the value: the slider then works on value / max.
 */
@customElement('vx-slider')
export class VxSlider extends ValueControl {
  static override styles = [
    ValueControl.baseStyles,
    pillTrackStyles,
    css`
      :host([inline]) {
        flex-direction: row;
        align-items: center;
        gap: 8px;
      }
      :host([inline]) .label {
        width: var(--vx-slider-label-width, 52px);
        flex: none;
      }
      .track {
        cursor: pointer;
        flex: none;
      }
      .fill {
        position: absolute;
        top: 0;
        bottom: 0;
        border-radius: var(--vx-radius-pill);
      }
      .centre {
        position: absolute;
        top: 3px;
        bottom: 3px;
        left: calc(50% - 0.5px);
        width: 1px;
        background: var(--vx-rule);
      }
    `,
  ];

  @property({ type: Number }) width = 100;
  @property({ type: Boolean, reflect: true }) inline = false;
  @property({ type: Boolean }) bipolar = false;
  @property({ type: Number }) max = 1;
  @query('.track') private track!: HTMLElement;

  private get position(): number {
    return Math.min(1, Math.max(0, this.value / (this.max || 1)));
  }

  private onDown(e: PointerEvent): void {
    this.pressToDrag(e, {
      axis: 'horizontal',
      travel: this.track?.offsetWidth || this.width,
      start: this.position,
      onValue: (p) => this.setValue(p * (this.max || 1)),
    });
  }

  override render() {
    const p = this.position;
    const fill = this.bipolar ? { left: Math.min(p, 0.5), right: Math.max(p, 0.5) } : { left: 0, right: p };
    const dir = this.bipolar && p < 0.5 ? 'to left' : 'to right';
    const label = this.editing
      ? this.renderEditor(this.display, this.entry || 'percent')
      : html`<div class="label" @dblclick=${this.openEditor}>
          ${this.showValue ? this.display : this.label}
        </div>`;
    const minWidth = 14;
    const fw = (fill.right - fill.left) * this.width;
    const widthPx = fw > 0.5 ? Math.max(fw, this.bipolar ? fw : minWidth) : 0;
    return html`${label}
      <div
        class="track"
        style="width:${this.width}px"
        role="slider"
        tabindex="0"
        aria-label=${this.label}
        aria-valuetext=${this.display}
        aria-valuenow=${this.value.toFixed(3)}
        @pointerdown=${this.onDown}
        @pointerenter=${() => (this.hovered = true)}
        @pointerleave=${() => (this.hovered = false)}
        @dblclick=${this.openEditor}
      >
        ${this.bipolar ? html`<div class="centre"></div>` : null}
        ${
          widthPx > 0
            ? html`<div
                class="fill"
                style="left:${fill.left * this.width}px;width:${widthPx}px;background:linear-gradient(${dir}, color-mix(in srgb, ${this.accent} 25%, var(--vx-bg)), ${this.accent})"
              ></div>`
            : null
        }
      </div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-slider': VxSlider;
  }
}
