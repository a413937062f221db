import { LitElement, css, html, svg } from 'lit';
import { customElement, property, state } from 'lit/decorators.js';
import { fire, isKeyboardFocus, isResetClick } from '../controls/events';
import { startDrag } from '../controls/drag';
import { Tween } from '../controls/tween';
import { ARC_START, ARC_SWEEP, polar, renderDial } from '../controls/dial';

export const MIN_STAGES = 1;
export const MAX_STAGES = 6;
export const DEFAULT_STAGES = 3;
/** Dial size, ring, plate height, plate circle radius, fillet radius, dial centre above the bottom. */
const SIZE = 92;
const RING = 10;
const PLATE_H = 98;
const PLATE_R = 60;
const FILLET = 16;
const CENTRE_UP = 38;

/** Position of a count on the arc, 0..1. */
export const countPosition = (n: number) => (n - 1) / 5;
/** Count for a position. */
export const countAt = (p: number) =>
  Math.min(MAX_STAGES, Math.max(MIN_STAGES, Math.round(1 + Math.min(1, Math.max(0, p)) * 5)));

/** The plate outline: a circle of radius 60 around the dial centre joined to the bottom edge by fillets. */
function platePath(): { d: string; width: number } {
  const c = CENTRE_UP;
  const fx = Math.sqrt((PLATE_R + FILLET) ** 2 - (c - FILLET) ** 2);
  const k = PLATE_R / (PLATE_R + FILLET);
  const tx = fx * k;
  const ty = c + (FILLET - c) * k;
  const w = fx * 2;
  const cx = fx;
  const Y = (up: number) => PLATE_H - up;
  const d = [
    `M 0 ${PLATE_H}`,
    `A ${FILLET} ${FILLET} 0 0 0 ${cx - tx} ${Y(ty)}`,
    `A ${PLATE_R} ${PLATE_R} 0 0 1 ${cx + tx} ${Y(ty)}`,
    `A ${FILLET} ${FILLET} 0 0 0 ${w} ${PLATE_H}`,
    'Z',
  ].join(' ');
  return { d, width: w };
}
const PLATE = platePath();
/** The plate's size: what the knob covers of the analyser's bottom edge. */
export const PLATE_SIZE = { width: PLATE.width, height: PLATE_H } as const;

/**
 * The stage-count knob in a notch at the analyser's bottom centre: a dial filling from the
 * start colour to the end colour up to the count, six dots, "STAGES" or the count inside.
 *
 * @fires vx-select { value } when the count changes
 * @fires vx-edit-start, vx-edit-end, vx-edit-wheel
 * @fires vx-hint { key: "stages" } on enter, { key: null } on leave
 * @fires vx-curve-presence { side, control: "stages", source, present }
 */
@customElement('vx-stages')
export class VxStages extends LitElement {
  static override styles = css`
    :host {
      display: block;
      position: relative;
      width: ${PLATE.width}px;
      height: ${PLATE_H}px;
      user-select: none;
      -webkit-user-select: none;
      touch-action: none;
    }
    .plate {
      position: absolute;
      inset: 0;
      pointer-events: none;
    }
    .knob {
      position: absolute;
      left: ${PLATE.width / 2 - SIZE / 2}px;
      top: ${PLATE_H - CENTRE_UP - SIZE / 2}px;
      width: ${SIZE}px;
      height: ${SIZE}px;
      border-radius: 50%;
      cursor: ns-resize;
      outline: none;
    }
    .knob:focus-visible {
      box-shadow:
        0 0 0 2px var(--vx-bg),
        0 0 0 4px var(--vx-ink-faint);
    }
    .dots {
      position: absolute;
      inset: 0;
      pointer-events: none;
      overflow: visible;
    }
    .label {
      position: absolute;
      inset: 0;
      display: flex;
      align-items: center;
      justify-content: center;
      color: var(--vx-bg);
      font: 700 9px/1 var(--vx-font);
      letter-spacing: 0.08em;
      pointer-events: none;
    }
    .label.count {
      font-size: 16px;
      letter-spacing: 0;
    }
  `;

  @property({ type: Number }) value = DEFAULT_STAGES;
  @property() accentStart = 'var(--vx-accent-start)';
  @property() accentEnd = 'var(--vx-accent-end)';
  @property({ type: Boolean, reflect: true }) disabled = false;
  @property({ reflect: true }) hint = 'stages';
  @state() private hovered = false;
  @state() private dragging = false;

  private fill = new Tween(countPosition(DEFAULT_STAGES), 180, () => this.requestUpdate());
  private grow = new Tween(0, 140, () => this.requestUpdate());
  private shown = DEFAULT_STAGES;

  override willUpdate(): void {
    if (this.value !== this.shown) {
      this.shown = this.value;
      this.fill.set(countPosition(this.value));
    }
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.fill.stop();
    this.grow.stop();
  }

  private presence(source: 'hover' | 'pointer' | 'focus' | 'edit', present: boolean): void {
    fire(this, 'vx-curve-presence', { side: 'start', control: 'stages', source, present });
  }

  private select(n: number): void {
    const count = Math.min(MAX_STAGES, Math.max(MIN_STAGES, Math.round(n)));
    if (count === this.value) return;
    this.value = count;
    fire(this, 'vx-select', { value: count });
  }

  private discrete(n: number): void {
    fire(this, 'vx-edit-start');
    this.select(n);
    fire(this, 'vx-edit-end');
  }

  private onDown(e: PointerEvent): void {
    if (this.disabled || e.button !== 0) return;
    this.presence('pointer', true);
    if (isResetClick(e)) {
      e.preventDefault();
      this.discrete(DEFAULT_STAGES);
      return;
    }
    const knob = e.currentTarget as HTMLElement;
    startDrag(this, knob, e, {
      axis: 'vertical',
      travel: 200,
      start: countPosition(this.value),
      deadZone: 0.02,
      onValue: (p) => this.select(countAt(p)),
      onActive: (a) => {
        this.dragging = a;
        this.grow.set(a || this.hovered ? 1 : 0);
      },
      onRelease: (ev, moved, dragged) => {
        if (!moved && !dragged && ev.type === 'pointerup') this.clickDot(e, knob);
      },
    });
  }

  /** A press on the ring (between the body and 6 px outside) within 12° of the arc's ends picks the nearest dot. */
  private clickDot(e: PointerEvent, knob: HTMLElement): void {
    const r = knob.getBoundingClientRect();
    const scale = r.width / SIZE || 1;
    const x = (e.clientX - r.left) / scale - SIZE / 2;
    const y = (e.clientY - r.top) / scale - SIZE / 2;
    const dist = Math.hypot(x, y);
    const body = SIZE / 2 - 1.5 * RING;
    if (dist < body || dist > SIZE / 2 + 6) return;
    let angle = (Math.atan2(x, -y) * 180) / Math.PI;
    if (angle < ARC_START - 12 || angle > ARC_START + ARC_SWEEP + 12) return;
    angle = Math.min(ARC_START + ARC_SWEEP, Math.max(ARC_START, angle));
    const p = (angle - ARC_START) / ARC_SWEEP;
    this.discrete(countAt(p));
  }

  private onWheel(e: WheelEvent): void {
    e.preventDefault();
    if (this.disabled || e.deltaY === 0) return;
    fire(this, 'vx-edit-wheel', { source: this });
    this.select(this.value - Math.sign(e.deltaY));
  }

  private hover(on: boolean): void {
    this.hovered = on;
    this.grow.set(on || this.dragging ? 1 : 0);
    this.presence('hover', on);
    fire(this, 'vx-hint', { key: on ? 'stages' : null });
  }

  override render() {
    const g = this.grow.value;
    const ring = RING * (1 + 0.5 * g);
    const c = SIZE / 2;
    const rDot = c - ring / 2;
    const dotR = 2.5 + 1.5 * g;
    const active = this.hovered || this.dragging;
    return html`<svg class="plate" width=${PLATE.width} height=${PLATE_H} aria-hidden="true">
        <path d=${PLATE.d} fill="var(--vx-bg)" />
      </svg>
      <div
        class="knob"
        role="slider"
        tabindex="0"
        aria-label="Stages"
        aria-valuemin="1"
        aria-valuemax="6"
        aria-valuenow=${this.value}
        @pointerdown=${this.onDown}
        @pointerenter=${() => this.hover(true)}
        @pointerleave=${() => this.hover(false)}
        @focusin=${(e: FocusEvent) => isKeyboardFocus(e) && this.presence('focus', true)}
        @focusout=${() => this.presence('focus', false)}
        @wheel=${this.onWheel}
        @keydown=${(e: KeyboardEvent) => {
          if (e.key === 'ArrowUp' || e.key === 'ArrowRight') this.discrete(this.value + 1);
          else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') this.discrete(this.value - 1);
        }}
      >
        ${renderDial({ size: SIZE, ring, fill: this.fill.value, from: this.accentStart, to: this.accentEnd, body: 'var(--vx-ink)' })}
        <svg class="dots" width=${SIZE} height=${SIZE} aria-hidden="true">
          ${[0, 1, 2, 3, 4, 5].map((k) => {
            const [x, y] = polar(c, rDot, ARC_START + (ARC_SWEEP * k) / 5);
            const used = k < this.value;
            return svg`<circle cx=${x} cy=${y} r=${dotR} fill=${used ? 'rgb(255 255 255 / .92)' : 'rgb(42 45 52 / .22)'} />`;
          })}
        </svg>
        <div class="label ${active ? 'count' : ''}">${active ? this.value : 'STAGES'}</div>
      </div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-stages': VxStages;
  }
}
