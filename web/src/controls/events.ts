/** Raises a component event that bubbles across shadow roots (the page's convention). */
export function fire<T>(el: EventTarget, type: string, detail?: T): boolean {
  return el.dispatchEvent(new CustomEvent(type, { detail, bubbles: true, composed: true, cancelable: true }));
}

/** True on macOS, where Command is the modifier of modifier-click and the undo key. */
export const isMac = (): boolean =>
  typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent);

/** Modifier-click: Command on the Mac, Control elsewhere, not the other key. */
export function isResetClick(e: MouseEvent): boolean {
  return isMac() ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
}

/** Reduced motion preference. */
export const reducedMotion = (): boolean =>
  typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;

/**
 * Focus that came from the keyboard (Tab), not from a pointer press: a pressed control keeps focus
 * after the drag, and what focus shows must not outlive the drag.
 */
export function isKeyboardFocus(e: FocusEvent): boolean {
  const target = e.composedPath()[0];
  return target instanceof Element && target.matches(':focus-visible');
}
