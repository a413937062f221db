import { LitElement, css, html } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { fire } from './events';

/**
 * A pill button: control height, padding 0 13, 600 11px; optional toggle behaviour; variants
 * icon (27 px square), indicator (a small circle shows the state instead of inverted colours) and
 * compact. Active pills are drawn in ink with background-coloured text.
 *
 * @fires vx-click { active }
 */
@customElement('vx-pill')
export class VxPill extends LitElement {
  static override styles = css`
    :host {
      display: inline-flex;
      flex: none;
    }
    :host([disabled]) {
      opacity: 0.4;
      pointer-events: none;
    }
    button {
      all: unset;
      box-sizing: border-box;
      height: var(--vx-control-height);
      padding: 0 13px;
      display: inline-flex;
      align-items: center;
      justify-content: center;
      gap: 6px;
      border-radius: var(--vx-radius-pill);
      background: var(--vx-control-bg);
      color: var(--vx-ink);
      font: 600 11px/1 var(--vx-font);
      letter-spacing: 0.02em;
      white-space: nowrap;
      cursor: pointer;
      box-shadow: var(--vx-control-shadow);
      transition:
        background var(--vx-dur) var(--vx-ease),
        color var(--vx-dur) var(--vx-ease);
    }
    button:hover {
      background: var(--vx-control-hover);
    }
    button:focus-visible {
      box-shadow:
        0 0 0 2px var(--vx-bg),
        0 0 0 4px var(--vx-ink-faint);
    }
    :host([active]:not([variant='indicator'])) button {
      background: var(--vx-ink);
      color: var(--vx-bg);
    }
    :host([variant='icon']) button {
      width: var(--vx-control-height);
      padding: 0;
    }
    :host([variant='compact']) button {
      height: 20px;
      padding: 0 8px;
      font-size: 10px;
    }
    .ind {
      width: 7px;
      height: 7px;
      border-radius: 50%;
      border: 1.5px solid currentColor;
      box-sizing: border-box;
    }
    :host([active]) .ind {
      background: currentColor;
    }
  `;

  @property({ type: Boolean, reflect: true }) active = false;
  @property({ type: Boolean }) toggle = false;
  @property({ reflect: true }) variant: '' | 'icon' | 'indicator' | 'compact' = '';
  @property({ type: Boolean, reflect: true }) disabled = false;
  /** Accessible name and tooltip. */
  @property() label = '';
  @property({ reflect: true }) hint = '';

  private onClick(e: MouseEvent): void {
    e.stopPropagation();
    if (this.disabled) return;
    if (this.toggle) this.active = !this.active;
    fire(this, 'vx-click', { active: this.active, detail: e.detail });
  }

  override render() {
    return html`<button
      type="button"
      part="button"
      aria-label=${this.label || ''}
      title=${this.label || ''}
      aria-pressed=${this.toggle ? String(this.active) : ''}
      ?disabled=${this.disabled}
      @click=${this.onClick}
    >
      ${this.variant === 'indicator' ? html`<span class="ind"></span>` : null}<slot></slot>
    </button>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-pill': VxPill;
  }
}
