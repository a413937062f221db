import { LitElement, html } from 'lit';
import { customElement } from 'lit/decorators.js';

@customElement('vx-app')
export class VxApp extends LitElement {
  override render() {
    return html`<div>Vantor</div>`;
  }
}
