import { LitElement, css, html } from 'lit';
import { customElement, property, query, state } from 'lit/decorators.js';
import { fire } from './events';
import { parseValue } from '../values/parse';
import type { SpecName } from '../values/specs';

/**
 * In-place typed entry. Opens with the display text selected; Enter commits a
 * valid text or marks the field invalid; blur commits a valid text and cancels an invalid one; Escape
 * cancels.
 *
 * @fires vx-value-commit { value } normalised
 * @fires vx-value-cancel
 */
@customElement('vx-value-editor')
export class VxValueEditor extends LitElement {
  static override styles = css`
    :host {
      display: inline-block;
      width: var(--vx-editor-width, 76px);
    }
    input {
      box-sizing: border-box;
      width: 100%;
      height: 1.35em;
      margin: 0;
      padding: 0 4px;
      border: 1px solid var(--vx-ink-faint);
      border-radius: 4px;
      background: var(--vx-bg);
      color: var(--vx-ink);
      font: inherit;
      text-align: center;
      outline: none;
      user-select: text;
      -webkit-user-select: text;
    }
    input:focus {
      border-color: var(--vx-ink-soft);
    }
    input.invalid {
      border-color: #d33;
      background: #fff4f4;
    }
  `;

  /** The text shown at opening (the control's display text). */
  @property() text = '';
  @property() entry: SpecName = 'percent';
  /** Normalised value at opening: the reference of the parser (seconds vs milliseconds). */
  @property({ type: Number }) reference = 0;
  @state() private invalid = false;
  @query('input') private input!: HTMLInputElement;
  private done = false;

  override firstUpdated(): void {
    // Focus must not scroll a clipped ancestor to bring the field into view.
    this.input.focus({ preventScroll: true });
    this.input.select();
  }

  private parse(): number | null {
    return parseValue(this.input.value, this.entry, this.reference);
  }

  private finish(commit: boolean): void {
    if (this.done) return;
    if (commit) {
      const v = this.parse();
      if (v === null) {
        this.invalid = true;
        return;
      }
      this.done = true;
      fire(this, 'vx-value-commit', { value: v });
    } else {
      this.done = true;
      fire(this, 'vx-value-cancel');
    }
  }

  private onKey(e: KeyboardEvent): void {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      this.finish(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      this.finish(false);
    }
  }

  private onBlur(): void {
    if (this.done) return;
    this.finish(this.parse() !== null);
  }

  override render() {
    return html`<input
      type="text"
      class=${this.invalid ? 'invalid' : ''}
      aria-label="Manual parameter value"
      aria-invalid=${this.invalid ? 'true' : 'false'}
      spellcheck="false"
      autocomplete="off"
      .value=${this.text}
      @keydown=${this.onKey}
      @input=${() => (this.invalid = false)}
      @blur=${this.onBlur}
      @pointerdown=${(e: Event) => e.stopPropagation()}
      @dblclick=${(e: Event) => e.stopPropagation()}
    />`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-value-editor': VxValueEditor;
  }
}
