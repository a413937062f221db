/**
 * Shared pointer drag of the value controls: capture the pointer, move the value
 * by d / travel (d upwards or rightwards in the control's CSS pixels), travel × 6 with Shift. The first
 * move (out of the dead zone, if any) raises "vx-edit-start"; release, cancel or a lost pointer capture
 * raises "vx-edit-end" if the drag had started.
 */
import { fire } from './events';

export interface DragOptions {
  axis: 'vertical' | 'horizontal';
  /** Travel in the control's CSS pixels for the full range. */
  travel: number;
  start: number;
  /** Called with the new (clamped) value on every move. */
  onValue(value: number): void;
  /** Called when the drag begins moving (after "vx-edit-start") and when it ends. */
  onActive?(active: boolean): void;
  /**
   * Movement of the raw value that changes nothing (the stage knob's 0.02): the edit starts only once
   * the drag has left it.
   */
  deadZone?: number;
  /**
   * Called last when the press ends, however it ends (release, cancel, lost capture); `moved` says
   * whether the pointer moved at all, `dragged` whether the edit started.
   */
  onRelease?(ev: PointerEvent, moved: boolean, dragged: boolean): void;
}

/** Ratio of rendered to layout size: CSS zoom on an ancestor makes client pixels bigger. */
export function renderScale(el: HTMLElement): number {
  const r = el.getBoundingClientRect();
  const w = el.offsetWidth;
  return w > 0 && r.width > 0 ? r.width / w : 1;
}

export function startDrag(host: HTMLElement, target: Element, e: PointerEvent, o: DragOptions): void {
  const scale = renderScale(host);
  let lastX = e.clientX;
  let lastY = e.clientY;
  let raw = o.start;
  let started = false;
  let moved = false;
  try {
    target.setPointerCapture(e.pointerId);
  } catch {
    /* synthetic events cannot be captured */
  }
  const move = (ev: PointerEvent) => {
    if (ev.pointerId !== e.pointerId) return;
    if (ev.clientX !== e.clientX || ev.clientY !== e.clientY) moved = true;
    const dx = (ev.clientX - lastX) / scale;
    const dy = (lastY - ev.clientY) / scale;
    lastX = ev.clientX;
    lastY = ev.clientY;
    const d = o.axis === 'vertical' ? dy : dx;
    if (d === 0) return;
    raw += d / (o.travel * (ev.shiftKey ? 6 : 1));
    if (o.deadZone && Math.abs(raw - o.start) <= o.deadZone) return;
    if (!started) {
      started = true;
      fire(host, 'vx-edit-start');
      o.onActive?.(true);
    }
    o.onValue(Math.min(1, Math.max(0, raw)));
  };
  const end = (ev: PointerEvent) => {
    if (ev.pointerId !== e.pointerId) return;
    target.removeEventListener('pointermove', move as EventListener);
    target.removeEventListener('pointerup', end as EventListener);
    target.removeEventListener('pointercancel', end as EventListener);
    target.removeEventListener('lostpointercapture', end as EventListener);
    if (started) {
      o.onActive?.(false);
      fire(host, 'vx-edit-end');
    }
    o.onRelease?.(ev, moved, started);
  };
  target.addEventListener('pointermove', move as EventListener);
  target.addEventListener('pointerup', end as EventListener);
  target.addEventListener('pointercancel', end as EventListener);
  target.addEventListener('lostpointercapture', end as EventListener);
}

/** A discrete change inside its own edit pair: reset clicks and typed values. */
export function commitValue(host: HTMLElement, value: number): void {
  fire(host, 'vx-edit-start');
  fire(host, 'vx-input', { value });
  fire(host, 'vx-edit-end');
}

/** Wheel step: 0.02 per event (0.002 with Shift) against the delta's sign. */
export function wheelStep(host: HTMLElement, e: WheelEvent, value: number): number | null {
  e.preventDefault();
  if (e.deltaY === 0) return null;
  fire(host, 'vx-edit-wheel', { source: host });
  const step = e.shiftKey ? 0.002 : 0.02;
  return Math.min(1, Math.max(0, value - Math.sign(e.deltaY) * step));
}
