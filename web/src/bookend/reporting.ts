/**
 * Focus, presence and hint reporting shared by `vx-bookend` and `vx-bookend-drawer`:
 * "vx-hint" for the hint key under the pointer, "vx-bookend-focus" for hover / pointer / focus / edit,
 * and "vx-curve-presence" for the curve-shaping controls (threshold, ratio, knee). Focus counts only when
 * it came from the keyboard: a control pressed with the pointer keeps focus after the drag.
 */
import { fire, isKeyboardFocus } from '../controls/events';
import type { Side } from '../bridge/params';

export type PresenceSource = 'hover' | 'pointer' | 'focus' | 'edit';

const CONTROL_TAGS = new Set([
  'VX-KNOB',
  'VX-SLIDER',
  'VX-THRESHOLD',
  'VX-TYPE-SELECT',
  'VX-FOCUS',
  'VX-PILL',
  'BUTTON',
]);

/** The nearest element on the event path that carries a hint key, stopping at `host`. */
export function hintOnPath(e: Event, host: Element): string | null {
  for (const n of e.composedPath()) {
    if (n === host) break;
    if (n instanceof Element) {
      const key = n.getAttribute('hint') ?? n.getAttribute('data-hint');
      if (key) return key;
    }
  }
  return null;
}

function controlOnPath(e: Event, host: Element): Element | null {
  for (const n of e.composedPath()) {
    if (n === host) break;
    if (n instanceof Element && CONTROL_TAGS.has(n.tagName)) return n;
  }
  return null;
}

export class BookendReporter {
  private lastHint: string | null = null;
  private hoverControl: Element | null = null;

  constructor(
    private readonly host: HTMLElement,
    private readonly side: () => Side,
  ) {}

  connect(): void {
    for (const [type, fn] of this.hostListeners()) this.host.addEventListener(type, fn);
  }

  disconnect(): void {
    for (const [type, fn] of this.hostListeners()) this.host.removeEventListener(type, fn);
  }

  /** One list for connect and disconnect, so the two cannot drift apart. */
  private hostListeners(): [string, EventListener][] {
    return [
      ['pointerover', this.onOver as EventListener],
      ['pointermove', this.onOver as EventListener],
      ['pointerleave', this.onLeave],
      ['pointerdown', this.onDown as EventListener],
      ['focusin', this.onFocusIn as EventListener],
      ['focusout', this.onFocusOut as EventListener],
      ['vx-edit-start', this.onEditStart],
      ['vx-edit-end', this.onEditEnd],
    ];
  }

  focus(source: PresenceSource, present: boolean): void {
    fire(this.host, 'vx-bookend-focus', { side: this.side(), source, present });
  }

  /** Curve presence of one of the curve-shaping controls. */
  curve(control: 'threshold' | 'ratio' | 'knee', source: PresenceSource, present: boolean): void {
    fire(this.host, 'vx-curve-presence', { side: this.side(), control, source, present });
  }

  /** Event handlers for a curve control's element, to spread into its template. */
  curveHandlers(control: 'threshold' | 'ratio' | 'knee') {
    return {
      enter: () => this.curve(control, 'hover', true),
      leave: () => this.curve(control, 'hover', false),
      down: () => this.curve(control, 'pointer', true),
      focusin: (e: FocusEvent) => {
        if (isKeyboardFocus(e)) this.curve(control, 'focus', true);
      },
      focusout: () => this.curve(control, 'focus', false),
      editStart: () => this.curve(control, 'edit', true),
      editEnd: () => this.curve(control, 'edit', false),
    };
  }

  private hint(key: string | null): void {
    if (key === this.lastHint) return;
    this.lastHint = key;
    fire(this.host, 'vx-hint', { key });
  }

  private onOver = (e: PointerEvent) => {
    this.hint(hintOnPath(e, this.host));
    const c = controlOnPath(e, this.host);
    if (c !== this.hoverControl) {
      this.hoverControl = c;
      this.focus('hover', c !== null);
    }
  };

  private onLeave = () => {
    this.hint(null);
    if (this.hoverControl) {
      this.hoverControl = null;
      this.focus('hover', false);
    }
  };

  private onDown = (e: PointerEvent) => {
    if (controlOnPath(e, this.host)) this.focus('pointer', true);
  };

  private onFocusIn = (e: FocusEvent) => {
    if (isKeyboardFocus(e)) this.focus('focus', true);
  };

  private onFocusOut = (e: FocusEvent) => {
    const to = e.relatedTarget as Node | null;
    if (!to || !this.host.contains(to)) this.focus('focus', false);
  };

  private onEditStart = () => this.focus('edit', true);
  private onEditEnd = () => this.focus('edit', false);
}
