/**
 * Where a control's typed-entry box goes: its full width centred on the control where there is room,
 * slid sideways or narrowed where a neighbour's label or the edge of its panel would be covered.
 */

/** A horizontal span in client pixels. */
export interface Span {
  left: number;
  width: number;
}

/** Clearance kept between the box and a neighbour's label. */
const LABEL_CLEARANCE = 2;

/** The widest span of at most `width` in [lo, hi], as close to centred on `centre` as it can be. */
export function fitSpan(centre: number, width: number, lo: number, hi: number): Span {
  const w = Math.max(0, Math.min(width, hi - lo));
  const left = Math.min(hi - w, Math.max(lo, centre - w / 2));
  return { left, width: w };
}

/**
 * The room the box of `control` has on its row: within `bounds` (when given), and clear of the labels
 * of the other value controls beside it in the same parent.
 */
export function entryRoom(
  control: HTMLElement,
  row: DOMRect,
  bounds: Element | null,
): { lo: number; hi: number } {
  const own = control.getBoundingClientRect();
  const centre = own.left + own.width / 2;
  let lo = -Infinity;
  let hi = Infinity;
  if (bounds) {
    const b = bounds.getBoundingClientRect();
    lo = b.left;
    hi = b.right;
  }
  for (const sibling of control.parentElement?.children ?? []) {
    if (sibling === control) continue;
    const label = sibling.shadowRoot?.querySelector('.label');
    if (!label) continue;
    const r = label.getBoundingClientRect();
    if (r.width === 0 || r.bottom <= row.top || r.top >= row.bottom) continue;
    if (r.right <= centre) lo = Math.max(lo, r.right + LABEL_CLEARANCE);
    else if (r.left >= centre) hi = Math.min(hi, r.left - LABEL_CLEARANCE);
  }
  return { lo, hi };
}
