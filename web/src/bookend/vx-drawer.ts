import { LitElement, css, html } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { fire } from '../controls/events';
import '../controls/vx-icon';

/** Width of an open drawer; a closed one keeps a 16 px strip for its handle. */
export const DRAWER_WIDTH = 132;
export const DRAWER_HANDLE = 16;

/**
 * A drawer at one edge of the analyser. Closed, it takes a 16 px strip and lets the pointer
 * through except on its handle; open, it takes 132 px and the analyser display shrinks with it. The
 * panel slides in from outside the edge.
 *
 * @fires vx-toggle { open }
 */
@customElement('vx-drawer')
export class VxDrawer extends LitElement {
  static override styles = css`
    :host {
      display: block;
      position: relative;
      flex: none;
      width: 16px;
      height: 100%;
      pointer-events: none;
      transition: width var(--vx-dur-slow) var(--vx-ease);
      z-index: 2;
    }
    :host([open]) {
      width: 132px;
    }
    .panel {
      position: absolute;
      top: 0;
      bottom: 0;
      width: 132px;
      box-sizing: border-box;
      background: var(--vx-drawer-bg);
      border-radius: var(--vx-radius);
      box-shadow: var(--vx-popover-shadow);
      padding: 20px 40px 20px 18px;
      visibility: hidden;
      transition:
        transform var(--vx-dur-slow) var(--vx-ease),
        visibility 0s linear var(--vx-dur-slow);
      pointer-events: auto;
      overflow: hidden;
    }
    :host([side='start']) .panel {
      right: 0;
      transform: translateX(-100%);
    }
    :host([side='end']) .panel {
      left: 0;
      padding: 20px 18px 20px 40px;
      transform: translateX(100%);
    }
    :host([open]) .panel {
      visibility: visible;
      transform: none;
      transition:
        transform var(--vx-dur-slow) var(--vx-ease),
        visibility 0s;
    }
    .handle {
      all: unset;
      position: absolute;
      top: 0;
      bottom: 0;
      width: 16px;
      display: flex;
      align-items: center;
      justify-content: center;
      color: var(--vx-ink-faint);
      cursor: pointer;
      pointer-events: auto;
      z-index: 1;
      transition:
        color var(--vx-dur) var(--vx-ease),
        background var(--vx-dur) var(--vx-ease);
    }
    :host([side='start']) .handle {
      right: 0;
      border-radius: 0 var(--vx-radius) var(--vx-radius) 0;
    }
    :host([side='end']) .handle {
      left: 0;
      border-radius: var(--vx-radius) 0 0 var(--vx-radius);
    }
    .handle:hover {
      color: var(--vx-ink);
      background: var(--vx-control-bg);
    }
    .handle:focus-visible {
      color: var(--vx-ink);
      box-shadow: inset 0 0 0 2px var(--vx-ink-faint);
    }
    :host([disabled]) .handle {
      cursor: default;
      opacity: 0.35;
    }
    :host([disabled]) .handle:hover {
      background: none;
      color: var(--vx-ink-faint);
    }
  `;

  @property({ reflect: true }) side: 'start' | 'end' = 'start';
  @property({ type: Boolean, reflect: true }) open = false;
  @property({ type: Boolean, reflect: true }) disabled = false;

  private toggle(): void {
    if (this.disabled) return;
    this.open = !this.open;
    fire(this, 'vx-toggle', { open: this.open });
  }

  override render() {
    // The chevron points the way the panel will move.
    const outward = this.side === 'start' ? 'chevron-left' : 'chevron-right';
    const inward = this.side === 'start' ? 'chevron-right' : 'chevron-left';
    const label = this.disabled
      ? 'End compressor unavailable in one-stage mode'
      : this.open
        ? 'Close panel'
        : 'Open panel';
    return html`<div class="panel" aria-hidden=${String(!this.open)}><slot></slot></div>
      <button
        class="handle"
        type="button"
        aria-label=${label}
        title=${label}
        aria-disabled=${String(this.disabled)}
        @click=${this.toggle}
      >
        <vx-icon name=${this.open ? outward : inward} size="14"></vx-icon>
      </button>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-drawer': VxDrawer;
  }
}
