import { html, css } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { ValueControl } from './value-control';
import { pillTrackStyles } from './track-styles';
import { formatBalance } from '../values/formats';
import { balanceSegments } from './vx-focus-segments';

export { balanceSegments };

/**
 * The balance control for Focus and the mid/side output balance: a 14 px track with detents
 * (0.5, or 1/3 and 2/3 in mid/side) and filled segments for the two amounts. Vertical drag (travel
 * 200), wheel, modifier-click reset, typed entry with the focus spec; shows the balance text on hover.
 */
@customElement('vx-focus')
export class VxFocus extends ValueControl {
  static override styles = [
    ValueControl.baseStyles,
    pillTrackStyles,
    css`
      .track {
        cursor: ns-resize;
      }
      .seg {
        position: absolute;
        top: 0;
        bottom: 0;
        border-radius: var(--vx-radius-pill);
      }
      .detent {
        position: absolute;
        top: 3px;
        bottom: 3px;
        width: 1px;
        margin-left: -0.5px;
        background: var(--vx-bg);
        opacity: 0.9;
      }
    `,
  ];

  @property({ type: Number }) width = 74;
  /** Mid/side mode: detents at 1/3 and 2/3 and MID/SIDE texts. */
  @property({ type: Boolean }) midSide = false;

  constructor() {
    super();
    this.entry = 'focus';
    this.defaultValue = 0.5;
  }

  private onDown(e: PointerEvent): void {
    this.pressToDrag(e, { axis: 'vertical', travel: 200 });
  }

  override render() {
    const text = this.display || formatBalance(this.value, this.midSide);
    const detents = this.midSide ? [1 / 3, 2 / 3] : [0.5];
    const label = this.editing
      ? this.renderEditor(text, 'focus')
      : html`<div class="label" @dblclick=${this.openEditor}>
          ${this.hovered || this.dragging ? text : this.label}
        </div>`;
    return html`${label}
      <div
        class="track"
        style="width:${this.width}px"
        role="slider"
        tabindex="0"
        aria-label=${this.label}
        aria-valuetext=${text}
        aria-valuenow=${this.value.toFixed(3)}
        @pointerdown=${this.onDown}
        @pointerenter=${() => (this.hovered = true)}
        @pointerleave=${() => (this.hovered = false)}
        @wheel=${this.onWheel}
        @dblclick=${this.openEditor}
      >
        ${balanceSegments(this.value, this.midSide).map(
          ([s, e]) =>
            html`<div
              class="seg"
              style="left:${s * 100}%;width:${(e - s) * 100}%;background:linear-gradient(to right, color-mix(in srgb, ${this.accent} 45%, var(--vx-bg)), ${this.accent})"
            ></div>`,
        )}
        ${detents.map((d) => html`<div class="detent" style="left:${d * 100}%"></div>`)}
      </div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-focus': VxFocus;
  }
}
