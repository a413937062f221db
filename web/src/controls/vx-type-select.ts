import { LitElement, css, html } from 'lit';
import { customElement, property, queryAll, state } from 'lit/decorators.js';
import { fire } from './events';
import { TYPE_COLORS, TYPE_NAMES } from '../values/types';
import './vx-icon';

/**
 * The compressor type select: a pill with the type's dot, name and a chevron; a list of the
 * seven types. Arrow keys open it and move through the options cyclically; Escape or a press outside
 * closes it.
 *
 * @fires vx-select { index, value }
 * @fires vx-release-keyboard
 * @fires vx-hint { key: null } when opening
 */
@customElement('vx-type-select')
export class VxTypeSelect extends LitElement {
  static override styles = css`
    :host {
      display: inline-block;
      position: relative;
      width: 100px;
    }
    :host([disabled]) {
      opacity: 0.32;
      pointer-events: none;
    }
    .btn {
      all: unset;
      box-sizing: border-box;
      width: 100%;
      height: var(--vx-control-height);
      padding: 0 26px 0 12px;
      border-radius: var(--vx-radius-pill);
      background: var(--vx-control-bg);
      color: var(--vx-ink);
      font: 600 12px/1 var(--vx-font);
      display: flex;
      align-items: center;
      gap: 7px;
      cursor: pointer;
      position: relative;
      transition: background var(--vx-dur) var(--vx-ease);
    }
    .btn:hover {
      background: var(--vx-control-hover);
    }
    .btn:focus-visible {
      box-shadow:
        0 0 0 2px var(--vx-bg),
        0 0 0 4px var(--vx-ink-faint);
    }
    .dot {
      width: 8px;
      height: 8px;
      border-radius: 50%;
      flex: none;
    }
    .chev {
      position: absolute;
      right: 9px;
      top: 50%;
      margin-top: -6px;
      color: var(--vx-ink-soft);
    }
    .list {
      position: absolute;
      z-index: 20;
      top: calc(100% + 6px);
      left: 0;
      min-width: 100%;
      box-sizing: border-box;
      padding: 4px;
      border-radius: 10px;
      background: var(--vx-bg);
      box-shadow: var(--vx-popover-shadow);
      display: flex;
      flex-direction: column;
    }
    .opt {
      all: unset;
      box-sizing: border-box;
      display: flex;
      align-items: center;
      gap: 8px;
      padding: 7px 10px;
      border-radius: 7px;
      font: 600 11px/1.2 var(--vx-font);
      color: var(--vx-ink);
      cursor: pointer;
    }
    .opt:hover,
    .opt:focus-visible {
      background: var(--vx-control-bg);
    }
    .opt[aria-selected='true'] {
      background: var(--vx-control-hover);
    }
  `;

  /** Type index 0..6. */
  @property({ type: Number }) value = 0;
  @property({ type: Boolean, reflect: true }) disabled = false;
  @property({ reflect: true }) hint = 'type';
  @state() private open = false;
  @queryAll('.opt') private opts!: NodeListOf<HTMLButtonElement>;

  private outside = (e: PointerEvent) => {
    if (!e.composedPath().includes(this)) this.open = false;
  };

  override connectedCallback(): void {
    super.connectedCallback();
    window.addEventListener('pointerdown', this.outside, true);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    window.removeEventListener('pointerdown', this.outside, true);
  }

  private setOpen(open: boolean, focusIndex = this.value): void {
    this.open = open;
    if (open) {
      fire(this, 'vx-hint', { key: null });
      this.updateComplete.then(() => this.opts[focusIndex]?.focus());
    }
  }

  private choose(index: number): void {
    this.open = false;
    const changed = index !== this.value;
    this.value = index;
    if (changed) fire(this, 'vx-select', { index, value: index });
    (this.shadowRoot?.activeElement as HTMLElement | null)?.blur();
    fire(this, 'vx-release-keyboard');
  }

  private onButtonKey(e: KeyboardEvent): void {
    if (!this.open && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      this.setOpen(true);
    } else if (e.key === 'Escape' && this.open) {
      e.preventDefault();
      this.open = false;
    }
  }

  private onListKey(e: KeyboardEvent): void {
    const opts = [...this.opts];
    const i = opts.indexOf(this.shadowRoot?.activeElement as HTMLButtonElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const n = opts.length;
      opts[(i + (e.key === 'ArrowDown' ? 1 : -1) + n) % n]?.focus();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      this.open = false;
      (this.shadowRoot?.querySelector('.btn') as HTMLElement | null)?.focus();
    }
  }

  override render() {
    return html`<button
        class="btn"
        type="button"
        aria-label="Compressor Type"
        aria-haspopup="listbox"
        aria-expanded=${String(this.open)}
        @click=${() => this.setOpen(!this.open)}
        @keydown=${this.onButtonKey}
      >
        <span class="dot" style="background:${TYPE_COLORS[this.value] ?? TYPE_COLORS[0]}"></span>
        <span>${TYPE_NAMES[this.value] ?? ''}</span>
        <vx-icon class="chev" name="chevron-down" size="12"></vx-icon>
      </button>
      ${
        this.open
          ? html`<div class="list" role="listbox" @keydown=${this.onListKey}>
              ${TYPE_NAMES.map(
                (name, i) =>
                  html`<button
                    class="opt"
                    type="button"
                    role="option"
                    aria-selected=${String(i === this.value)}
                    @click=${() => this.choose(i)}
                  >
                    <span class="dot" style="background:${TYPE_COLORS[i]}"></span>${name}
                  </button>`,
              )}
            </div>`
          : null
      }`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-type-select': VxTypeSelect;
  }
}
