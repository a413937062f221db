import { LitElement, css, html } from 'lit';
import { customElement, property } from 'lit/decorators.js';

/** A lower-case caption between two hairlines. */
@customElement('vx-group-label')
export class VxGroupLabel extends LitElement {
  static override styles = css`
    :host {
      display: flex;
      align-items: center;
      gap: 8px;
      pointer-events: none;
      font: 600 10px/1 var(--vx-font);
      letter-spacing: 0.08em;
      text-transform: lowercase;
      color: var(--vx-ink-soft);
    }
    .rule {
      flex: 1;
      height: 1px;
      background: var(--vx-rule);
    }
  `;

  @property() text = '';

  override render() {
    return html`<span class="rule"></span><span>${this.text}</span><span class="rule"></span>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-group-label': VxGroupLabel;
  }
}
