import { LitElement, css, html } from 'lit';
import { customElement, property } from 'lit/decorators.js';

/** A round 12 px level indicator whose well fills from the bottom. */
@customElement('vx-led')
export class VxLed extends LitElement {
  static override styles = css`
    :host {
      display: inline-block;
      width: 12px;
      height: 12px;
      border-radius: 50%;
      border: 1px solid var(--vx-ink);
      overflow: hidden;
      position: relative;
      flex: none;
    }
    /* The white well of an active LED (on an inverted pill) takes the ink, or the level would vanish. */
    :host([active]) {
      background: #fff;
      color: var(--vx-ink);
    }
    .well {
      position: absolute;
      left: 0;
      right: 0;
      bottom: 0;
      background: currentColor;
      transition: height 60ms linear;
    }
  `;

  @property({ type: Number }) level = 0;
  @property({ type: Boolean, reflect: true }) active = false;

  override render() {
    const h = Math.min(1, Math.max(0, this.level)) * 100;
    return html`<div class="well" style="height:${h}%"></div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-led': VxLed;
  }
}
