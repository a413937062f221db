import { LitElement, css, html } from 'lit';
import { property, state } from 'lit/decorators.js';
import { fire, isResetClick } from './events';
import { commitValue, startDrag, wheelStep, type DragOptions } from './drag';
import type { SpecName } from '../values/specs';
import './vx-value-editor';

/**
 * Common surface of the value controls: value (normalised), label, display, accent,
 * defaultValue, entry (typed-entry spec; none = no typed entry), disabled.
 *
 * @fires vx-input { value }
 * @fires vx-edit-start
 * @fires vx-edit-end
 * @fires vx-edit-wheel { source }
 */
export class ValueControl extends LitElement {
  static baseStyles = css`
    :host {
      display: inline-flex;
      flex-direction: column;
      align-items: center;
      color: var(--vx-ink);
      user-select: none;
      -webkit-user-select: none;
      touch-action: none;
    }
    :host([disabled]) {
      opacity: 0.32;
      pointer-events: none;
    }
    .label {
      font: 600 11px/1.2 var(--vx-font);
      letter-spacing: var(--vx-letter-spacing);
      white-space: nowrap;
      height: 14px;
      display: flex;
      align-items: center;
      justify-content: center;
      color: var(--vx-ink);
      font-variant-numeric: tabular-nums;
    }
    .label.value {
      color: var(--vx-ink);
    }
  `;

  @property({ type: Number }) value = 0;
  @property() label = '';
  @property() display = '';
  @property() accent = 'var(--vx-accent-start)';
  @property({ type: Number }) defaultValue = 0.5;
  @property() entry: SpecName | '' = '';
  @property({ type: Boolean, reflect: true }) disabled = false;
  /** Hint key reported by the bookends and bars. */
  @property({ reflect: true }) hint = '';

  @state() protected hovered = false;
  @state() protected dragging = false;
  @state() protected editing = false;

  /** Show the display text instead of the label. */
  protected get showValue(): boolean {
    return (this.hovered || this.dragging) && !!this.display;
  }

  /** Sets the value locally and raises vx-input (the display follows without waiting). */
  protected setValue(v: number): void {
    const value = Math.min(1, Math.max(0, v));
    if (value === this.value) return;
    this.value = value;
    fire(this, 'vx-input', { value });
  }

  /**
   * Pointer-down on the control's surface: modifier-click resets to the default, a primary-button press
   * starts a drag. By default the drag moves `value` itself and shows the dragging state.
   */
  protected pressToDrag(
    e: PointerEvent,
    drag: Pick<DragOptions, 'axis' | 'travel'> & Partial<DragOptions>,
  ): void {
    if (this.disabled || e.button !== 0) return;
    if (isResetClick(e)) {
      e.preventDefault();
      this.value = this.defaultValue;
      commitValue(this, this.defaultValue);
      return;
    }
    startDrag(this, e.currentTarget as Element, e, {
      start: this.value,
      onValue: (v) => this.setValue(v),
      onActive: (a) => (this.dragging = a),
      ...drag,
    });
  }

  /** Wheel steps the value; bound by the controls that take the wheel. */
  protected onWheel(e: WheelEvent): void {
    if (this.disabled) return;
    const v = wheelStep(this, e, this.value);
    if (v !== null) this.setValue(v);
  }

  /** The typed-entry field shown in place of the label while editing. */
  protected renderEditor(text: string, entry: SpecName) {
    return html`<vx-value-editor
      .text=${text}
      .entry=${entry}
      .reference=${this.value}
      @vx-value-commit=${this.onCommit}
      @vx-value-cancel=${this.onCancel}
    ></vx-value-editor>`;
  }

  protected openEditor(): void {
    if (!this.entry || this.disabled) return;
    this.editing = true;
  }

  protected onCommit(e: CustomEvent<{ value: number }>): void {
    e.stopPropagation();
    this.editing = false;
    fire(this, 'vx-edit-start');
    this.value = e.detail.value;
    fire(this, 'vx-input', { value: e.detail.value });
    fire(this, 'vx-edit-end');
  }

  protected onCancel(e: Event): void {
    e.stopPropagation();
    this.editing = false;
  }
}
