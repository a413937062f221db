import { LitElement, html, nothing } from 'lit';
import { customElement, property, state } from 'lit/decorators.js';
import { eqPopoverStyles } from './vx-eq-popover.styles';
import { fire, isResetClick } from '../controls/events';
import { startDrag } from '../controls/drag';
import { parseValue } from '../values/parse';
import { SPECS, type SpecName } from '../values/specs';
import '../controls/vx-icon';
import '../controls/vx-value-editor';
import './vx-shape-glyph';
import {
  EQ_SHAPES,
  EQ_SHAPE_NAMES,
  EQ_SLOPES_DB,
  hasQ,
  isPassShape,
  type EqBand,
  type EqShape,
} from './eq-band';

export type EqField = 'freq' | 'gain' | 'q';

export interface EqBandChangeDetail {
  index: number;
  changes: Partial<EqBand>;
}

const FIELD_SPECS: Record<EqField, SpecName> = { freq: 'eqFreq', gain: 'eqGain', q: 'eqQ' };
const FIELD_LABELS: Record<EqField, string> = { freq: 'FREQ', gain: 'GAIN', q: 'Q' };
/** What modifier-click resets each field to. */
const FIELD_RESETS: Record<EqField, number> = { freq: 1000, gain: 0, q: 1 };
const DRAG_TRAVEL = 200;

export function formatEqField(field: EqField, value: number): string {
  if (field === 'freq') return `${value.toFixed(1)} Hz`;
  if (field === 'gain') return `${value > 0 ? '+' : ''}${value.toFixed(2)} dB`;
  return value.toFixed(3);
}

/**
 * Edits one band of the sidechain equaliser: bypass, shape, deletion, and
 * its frequency, gain or resonance and slope. Every change is its own page
 * edit. Tells the graph (non-bubbling "hold" and "press" events) when a drag
 * or typed entry must keep it open and when it was pressed.
 *
 * @fires vx-eq-band - { index, changes } in physical units
 * @fires vx-eq-delete - { index }
 * @fires vx-edit-start
 * @fires vx-edit-end
 */
@customElement('vx-eq-popover')
export class VxEqPopover extends LitElement {
  static override styles = eqPopoverStyles;

  @property({ attribute: false }) band: EqBand | null = null;
  @property({ type: Number }) index = 0;
  /** The band's colour. */
  @property() color = 'var(--vx-ink)';

  @state() private paletteOpen = false;
  @state() private editing: EqField | null = null;
  /** Where typed entry goes after a Tab commit. */
  private nextField: EqField | null = null;

  override updated(changed: Map<string, unknown>): void {
    // Another band's popover starts closed.
    if (changed.has('index') && changed.get('index') !== undefined) {
      this.paletteOpen = false;
      this.stopEditing();
    }
  }

  /** Fields shown, in Tab order (slope is a menu and not part of typed entry). */
  get fields(): EqField[] {
    if (!this.band) return [];
    return isPassShape(this.band.shape) ? ['freq', 'q'] : ['freq', 'gain', 'q'];
  }

  /** Opens typed entry of a field (the graph's double-click does this for the frequency). */
  editField(field: EqField): void {
    if (!this.band || !this.fieldEnabled(field)) return;
    if (this.editing === null) this.signalHold(true);
    this.editing = field;
  }

  override render() {
    const band = this.band;
    if (!band) return nothing;
    const rows = isPassShape(band.shape)
      ? html`${this.fieldRow('freq')}${this.fieldRow('q')}${this.slopeRow(band)}`
      : html`${this.fieldRow('freq')}${this.fieldRow('gain')}${this.fieldRow('q')}`;
    return html`
      <div class="head" @pointerdown=${this.onPress}>
        <button
          class=${band.bypass ? 'faint' : ''}
          aria-label="Bypass band"
          title="Bypass band"
          aria-pressed=${band.bypass ? 'true' : 'false'}
          @click=${() => this.change({ bypass: !band.bypass })}
        >
          <vx-icon name="power" size="15"></vx-icon>
        </button>
        <button
          aria-label="Filter shape"
          title="Filter shape"
          aria-expanded=${this.paletteOpen ? 'true' : 'false'}
          style="color: ${this.color}"
          @click=${() => (this.paletteOpen = !this.paletteOpen)}
        >
          <vx-shape-glyph shape=${band.shape} size="18"></vx-shape-glyph>
        </button>
        <button aria-label="Delete band" title="Delete band" @click=${this.onDelete}>
          <vx-icon name="x" size="15"></vx-icon>
        </button>
      </div>
      ${this.paletteOpen ? this.palette(band.shape) : nothing}
      <div @pointerdown=${this.onPress} @keydown=${this.tabListener}>${rows}</div>
    `;
  }

  private palette(current: EqShape) {
    return html`<div class="shapes" role="group" aria-label="Filter shapes" @pointerdown=${this.onPress}>
      ${EQ_SHAPES.map(
        (shape) =>
          html`<button
            aria-label=${EQ_SHAPE_NAMES[shape]}
            title=${EQ_SHAPE_NAMES[shape]}
            aria-pressed=${shape === current ? 'true' : 'false'}
            @click=${() => this.chooseShape(shape)}
          >
            <vx-shape-glyph shape=${shape} size="16"></vx-shape-glyph>
          </button>`,
      )}
    </div>`;
  }

  private fieldRow(field: EqField) {
    const band = this.band!;
    const enabled = this.fieldEnabled(field);
    const value = band[field];
    const text = enabled ? formatEqField(field, value) : '\u2014';
    const spec = SPECS[FIELD_SPECS[field]];
    const editor =
      this.editing === field
        ? html`<vx-value-editor
            .text=${text}
            .entry=${FIELD_SPECS[field]}
            .reference=${spec.toNormal(value)}
            @vx-value-commit=${(e: CustomEvent<{ value: number }>) => this.commitTyped(field, e)}
            @vx-value-cancel=${this.onEditorCancel}
          ></vx-value-editor>`
        : html`<span
            class="value"
            data-field=${field}
            @pointerdown=${(e: PointerEvent) => this.onValueDown(field, e)}
            @dblclick=${() => this.editField(field)}
            >${text}</span
          >`;
    return html`<div class="row ${enabled ? '' : 'disabled'}" aria-disabled=${enabled ? 'false' : 'true'}>
      <span class="label">${FIELD_LABELS[field]}</span>${editor}
    </div>`;
  }

  private slopeRow(band: EqBand) {
    return html`<div class="row">
      <span class="label">SLOPE</span>
      <select aria-label="Slope" .value=${String(band.slope)} @change=${this.onSlopeChange}>
        ${EQ_SLOPES_DB.map((db, i) => html`<option value=${i} ?selected=${i === band.slope}>${db} dB/oct</option>`)}
      </select>
    </div>`;
  }

  private fieldEnabled(field: EqField): boolean {
    return field !== 'q' || (this.band !== null && hasQ(this.band));
  }

  /** One discrete change as its own edit. */
  private change(changes: Partial<EqBand>): void {
    fire(this, 'vx-edit-start');
    this.emitBand(changes);
    fire(this, 'vx-edit-end');
  }

  private emitBand(changes: Partial<EqBand>): void {
    fire<EqBandChangeDetail>(this, 'vx-eq-band', { index: this.index, changes });
  }

  private chooseShape(shape: EqShape): void {
    this.paletteOpen = false;
    if (this.band && shape !== this.band.shape) this.change({ shape });
  }

  private onDelete(): void {
    fire(this, 'vx-edit-start');
    fire(this, 'vx-eq-delete', { index: this.index });
    fire(this, 'vx-edit-end');
  }

  private onSlopeChange(e: Event): void {
    const slope = Number((e.target as HTMLSelectElement).value);
    if (this.band && slope !== this.band.slope) this.change({ slope });
  }

  private onPress(): void {
    this.dispatchEvent(new CustomEvent('vx-eq-popover-press'));
  }

  private onValueDown(field: EqField, e: PointerEvent): void {
    if (e.button !== 0 || !this.band || !this.fieldEnabled(field)) return;
    e.preventDefault();
    if (isResetClick(e)) {
      this.change({ [field]: FIELD_RESETS[field] });
      return;
    }
    const spec = SPECS[FIELD_SPECS[field]];
    startDrag(this, e.currentTarget as Element, e, {
      axis: 'vertical',
      travel: DRAG_TRAVEL,
      start: spec.toNormal(this.band[field]),
      onValue: (v) => this.emitBand({ [field]: spec.toPhysical(v) }),
      onActive: (active) => this.signalHold(active),
    });
  }

  private commitTyped(field: EqField, e: CustomEvent<{ value: number }>): void {
    e.stopPropagation();
    this.stopEditing();
    this.change({ [field]: SPECS[FIELD_SPECS[field]].toPhysical(e.detail.value) });
    const next = this.nextField;
    this.nextField = null;
    if (next) this.editField(next);
  }

  private onEditorCancel(e: Event): void {
    e.stopPropagation();
    this.nextField = null;
    this.stopEditing();
  }

  /** Tab and Shift+Tab carry typed entry to the next shown field, committing a valid text. */
  private readonly tabListener = {
    // Capture: the value editor swallows its own keys.
    capture: true,
    handleEvent: (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || this.editing === null || !this.band) return;
      e.preventDefault();
      e.stopPropagation();
      const field = this.editing;
      const input = this.renderRoot.querySelector('vx-value-editor')?.shadowRoot?.querySelector('input');
      const reference = SPECS[FIELD_SPECS[field]].toNormal(this.band[field]);
      if (!input || parseValue(input.value, FIELD_SPECS[field], reference) === null) return;
      const shown = this.fields.filter((f) => this.fieldEnabled(f));
      this.nextField = shown[(shown.indexOf(field) + (e.shiftKey ? shown.length - 1 : 1)) % shown.length];
      // Blurring commits the valid text through the editor's own path.
      input.blur();
    },
  };

  private stopEditing(): void {
    if (this.editing === null) return;
    this.editing = null;
    this.signalHold(false);
  }

  private signalHold(held: boolean): void {
    this.dispatchEvent(new CustomEvent('vx-eq-popover-hold', { detail: { held } }));
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-eq-popover': VxEqPopover;
  }
  interface HTMLElementEventMap {
    'vx-eq-band': CustomEvent<EqBandChangeDetail>;
    'vx-eq-delete': CustomEvent<{ index: number }>;
  }
}
