/**
 * Text on the analyser canvas: the page's own font stack (the embedded face, so label widths do not
 * depend on the machine), and the boxes that labels occupy so other labels can keep clear of them.
 */

/** The page's font stack (--vx-font); a canvas cannot read CSS custom properties. */
export const FONT_STACK = '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif';
export const LABEL_FONT = `600 10px ${FONT_STACK}`;

/** An axis-aligned box in the canvas's CSS pixels. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const emptyBox = (): Box => ({ left: 0, top: 0, right: 0, bottom: 0 });

export function setBox(box: Box, left: number, top: number, right: number, bottom: number): Box {
  box.left = left;
  box.top = top;
  box.right = right;
  box.bottom = bottom;
  return box;
}

export const overlaps = (a: Box, left: number, top: number, right: number, bottom: number): boolean =>
  left < a.right && right > a.left && top < a.bottom && bottom > a.top;

/** The analyser's background, a little translucent: the backing of grid labels over the traces. */
const BACKING = 'rgb(248 248 250 / 0.88)';
const BACKING_PAD_X = 4;
const BACKING_HEIGHT = 14;

/** The backing box of a label of `textWidth` drawn at (x, y), middle baseline, aligned as given. */
export function labelBox(out: Box, x: number, y: number, textWidth: number, align: 'left' | 'right'): Box {
  const left = align === 'right' ? x - textWidth : x;
  return setBox(
    out,
    left - BACKING_PAD_X,
    y - BACKING_HEIGHT / 2,
    left + textWidth + BACKING_PAD_X,
    y + BACKING_HEIGHT / 2,
  );
}

/** Fills a label's backing so the label stays legible over any trace. */
export function fillLabelBacking(ctx: CanvasRenderingContext2D, box: Box): void {
  ctx.fillStyle = BACKING;
  ctx.beginPath();
  ctx.roundRect(box.left, box.top, box.right - box.left, box.bottom - box.top, 4);
  ctx.fill();
}
