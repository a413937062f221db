import { LitElement, css, html } from 'lit';
import { customElement, property, query, state } from 'lit/decorators.js';
import { fire } from './events';
import './vx-icon';

/**
 * A native select styled as a pill, with an optional colour dot and a label tag shown
 * above it on hover or focus. In native mode (inside the plug-in, when asked for) a press is
 * suppressed and "vx-open-menu" carries the options and the select's box instead.
 *
 * @fires vx-select { index, value }
 * @fires vx-release-keyboard
 * @fires vx-open-menu { menuId, options, index, anchorX, anchorY, anchorWidth, anchorHeight }
 */
@customElement('vx-dropdown')
export class VxDropdown extends LitElement {
  static override styles = css`
    :host {
      display: inline-block;
      position: relative;
    }
    :host([disabled]) {
      opacity: 0.32;
      pointer-events: none;
    }
    select {
      appearance: none;
      -webkit-appearance: none;
      box-sizing: border-box;
      width: 100%;
      height: var(--vx-control-height);
      margin: 0;
      padding: 0 28px 0 13px;
      border: 0;
      border-radius: var(--vx-radius-pill);
      background: var(--vx-control-bg);
      color: var(--vx-ink);
      font:
        600 11px -apple-system,
        BlinkMacSystemFont,
        'Segoe UI',
        Roboto,
        sans-serif;
      cursor: pointer;
      outline: none;
      transition: background var(--vx-dur) var(--vx-ease);
    }
    select.has-dot {
      padding-left: 26px;
    }
    select:hover {
      background: var(--vx-control-hover);
    }
    select:focus-visible {
      box-shadow:
        0 0 0 2px var(--vx-bg),
        0 0 0 4px var(--vx-ink-faint);
    }
    .chev {
      position: absolute;
      right: 10px;
      top: 50%;
      margin-top: -6px;
      color: var(--vx-ink-soft);
      pointer-events: none;
    }
    .dot {
      position: absolute;
      left: 12px;
      top: 50%;
      margin-top: -4px;
      width: 8px;
      height: 8px;
      border-radius: 50%;
      pointer-events: none;
    }
    .tag {
      position: absolute;
      left: 50%;
      bottom: calc(100% + 5px);
      transform: translate(-50%, 3px);
      padding: 3px 7px;
      border-radius: 6px;
      background: var(--vx-ink);
      color: var(--vx-bg);
      font: 600 9px/1 var(--vx-font);
      letter-spacing: 0.06em;
      text-transform: uppercase;
      white-space: nowrap;
      opacity: 0;
      pointer-events: none;
      transition:
        opacity var(--vx-dur) var(--vx-ease),
        transform var(--vx-dur) var(--vx-ease);
    }
    .tag.show {
      opacity: 1;
      transform: translate(-50%, 0);
    }
  `;

  @property({ type: Array }) options: string[] = [];
  @property({ type: Number }) index = 0;
  @property() label = '';
  /** Colour of the optional dot. */
  @property() dot = '';
  @property({ type: Boolean }) native = false;
  @property() menuId = '';
  @property({ type: Number }) width = 88;
  @property({ type: Boolean, reflect: true }) disabled = false;
  @property({ reflect: true }) hint = '';
  @state() private tag = false;
  @query('select') private select!: HTMLSelectElement;

  private onChange(): void {
    const index = this.select.selectedIndex;
    this.index = index;
    fire(this, 'vx-select', { index, value: this.options[index] });
    setTimeout(() => {
      this.select.blur();
      fire(this, 'vx-release-keyboard');
    });
  }

  private onDown(e: PointerEvent): void {
    if (!this.native) return;
    e.preventDefault();
    const r = this.select.getBoundingClientRect();
    fire(this, 'vx-open-menu', {
      menuId: this.menuId,
      options: this.options,
      index: this.index,
      anchorX: r.x,
      anchorY: r.y,
      anchorWidth: r.width,
      anchorHeight: r.height,
    });
  }

  override render() {
    return html`${this.label ? html`<span class="tag ${this.tag ? 'show' : ''}">${this.label}</span>` : null}
      <select
        class=${this.dot ? 'has-dot' : ''}
        style="width:${this.width}px"
        aria-label=${this.label}
        .selectedIndex=${this.index}
        @change=${this.onChange}
        @pointerdown=${this.onDown}
        @mousedown=${(e: MouseEvent) => this.native && e.preventDefault()}
        @pointerenter=${() => (this.tag = true)}
        @pointerleave=${() => (this.tag = this.matches(':focus-within'))}
        @focus=${() => (this.tag = true)}
        @blur=${() => (this.tag = false)}
      >
        ${this.options.map((o, i) => html`<option value=${i} ?selected=${i === this.index}>${o}</option>`)}
      </select>
      ${this.dot ? html`<span class="dot" style="background:${this.dot}"></span>` : null}
      <vx-icon class="chev" name="chevron-down" size="12"></vx-icon>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-dropdown': VxDropdown;
  }
}
