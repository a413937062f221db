import { html, css, nothing, type PropertyValues } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { ValueControl } from './value-control';
import { Tween } from './tween';
import { renderDial } from './dial';
import { renderScale } from './drag';
import { entryRoom, fitSpan } from './entry-fit';

/** Width of the typed-entry box where there is room for it. */
const ENTRY_WIDTH = 74;

/**
 * A round dial: 92 px ("lg") or 46 px ("sm"), ring 10 or 5.5 px growing to 1.5× on hover
 * or drag; label above, replaced by the display text while hovered or dragged. Vertical drag (travel
 * 200), wheel, modifier-click reset, double-click typed entry.
 */
@customElement('vx-knob')
export class VxKnob extends ValueControl {
  static override styles = [
    ValueControl.baseStyles,
    css`
      :host {
        gap: 4px;
        position: relative;
      }
      /* The label keeps its place while the entry box floats over it, so nothing around it moves. */
      .label.hidden {
        visibility: hidden;
      }
      .entry {
        position: absolute;
        top: 0;
        left: 0;
        width: ${ENTRY_WIDTH}px;
        z-index: 5;
      }
      .knob {
        cursor: ns-resize;
        border-radius: 50%;
        outline: none;
      }
      .knob:focus-visible {
        box-shadow:
          0 0 0 2px var(--vx-bg),
          0 0 0 4px var(--vx-ink-faint);
      }
      vx-value-editor {
        --vx-editor-width: 100%;
        display: block;
        font: 600 11px/1.2 var(--vx-font);
      }
    `,
  ];

  @property({ reflect: true }) size: 'lg' | 'sm' = 'lg';
  /** Colour of the body circle. */
  @property() body = 'var(--vx-ink)';
  /** The panel the typed-entry box must stay inside (none: only the neighbours' labels limit it). */
  @property({ attribute: false }) entryBounds: Element | null = null;

  private grow = new Tween(0, 140, () => this.requestUpdate());

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.grow.stop();
  }

  private get px(): number {
    return this.size === 'lg' ? 92 : 46;
  }

  private onDown(e: PointerEvent): void {
    this.pressToDrag(e, {
      axis: 'vertical',
      travel: 200,
      onActive: (a) => {
        this.dragging = a;
        this.updateGrow();
      },
    });
  }

  private hover(on: boolean): void {
    this.hovered = on;
    this.updateGrow();
  }

  private updateGrow(): void {
    this.grow.set(this.hovered || this.dragging ? 1 : 0);
  }

  protected override updated(changed: PropertyValues): void {
    super.updated(changed);
    if (changed.has('editing') && this.editing) this.placeEntry();
  }

  /** Centres the entry box on the dial, sliding or narrowing it where the neighbours need room. */
  private placeEntry(): void {
    const entry = this.renderRoot.querySelector<HTMLElement>('.entry');
    const row = this.renderRoot.querySelector('.label')?.getBoundingClientRect();
    if (!entry || !row) return;
    const scale = renderScale(this);
    const own = this.getBoundingClientRect();
    const { lo, hi } = entryRoom(this, row, this.entryBounds);
    const span = fitSpan(own.left + own.width / 2, ENTRY_WIDTH * scale, lo, hi);
    entry.style.left = `${(span.left - own.left) / scale}px`;
    entry.style.width = `${span.width / scale}px`;
  }

  override render() {
    const base = this.size === 'lg' ? 10 : 5.5;
    const ring = base * (1 + 0.5 * this.grow.value);
    const text = this.showValue ? this.display : this.label;
    return html`<div
        class="label ${this.showValue ? 'value' : ''} ${this.editing ? 'hidden' : ''}"
        @dblclick=${this.openEditor}
      >
        ${text}
      </div>
      ${this.editing ? html`<div class="entry">${this.renderEditor(this.display, this.entry || 'percent')}</div>` : nothing}
      <div
        class="knob"
        role="slider"
        tabindex="0"
        aria-label=${this.label}
        aria-valuemin="0"
        aria-valuemax="1"
        aria-valuenow=${this.value.toFixed(3)}
        aria-valuetext=${this.display}
        @pointerdown=${this.onDown}
        @pointerenter=${() => this.hover(true)}
        @pointerleave=${() => this.hover(false)}
        @wheel=${this.onWheel}
        @dblclick=${this.openEditor}
      >
        ${renderDial({
          size: this.px,
          ring,
          fill: this.value,
          from: `color-mix(in srgb, ${this.accent} 25%, var(--vx-bg))`,
          to: this.accent,
          body: this.body,
        })}
      </div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-knob': VxKnob;
  }
}
