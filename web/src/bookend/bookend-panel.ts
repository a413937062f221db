import { LitElement } from 'lit';
import { property } from 'lit/decorators.js';
import { fire } from '../controls/events';
import { BookendReporter } from './reporting';
import { DEFAULT_START, type BookendValues } from './values';
import type { BookendField, Side } from '../bridge/params';

/**
 * What the bookend's main panel and its drawer have in common: the side they belong to, its accent
 * and values, hint/focus reporting while connected, and turning a control's input into "vx-param".
 *
 * @fires vx-param { side, param, value }
 */
export class BookendPanel extends LitElement {
  @property({ reflect: true }) side: Side = 'start';
  @property() accent = 'var(--vx-accent-start)';
  @property({ attribute: false }) values: BookendValues = DEFAULT_START;

  protected reporter = new BookendReporter(this, () => this.side);

  override connectedCallback(): void {
    super.connectedCallback();
    this.reporter.connect();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.reporter.disconnect();
  }

  /** A "vx-input" handler for the control of `field`: updates the local values at once and reports the change. */
  protected onInput(field: BookendField) {
    return (e: CustomEvent<{ value: number }>) => {
      e.stopPropagation();
      this.values = { ...this.values, [field]: e.detail.value };
      fire(this, 'vx-param', { side: this.side, param: field, value: e.detail.value });
    };
  }
}
