import { css, html, type SVGTemplateResult } from 'lit';

/** Host and svg styles of a stroke icon drawn in currentColor (vx-icon, vx-shape-glyph). */
export const strokeIconStyles = css`
  :host {
    display: inline-flex;
    line-height: 0;
    pointer-events: none;
  }
  svg {
    fill: none;
    stroke: currentColor;
    stroke-width: 2;
    stroke-linecap: round;
    stroke-linejoin: round;
  }
`;

/** `paths` in a `size` px square over a 24 × 24 view box; nothing when there are no paths. */
export function renderStrokeIcon(paths: SVGTemplateResult | undefined, size: number) {
  if (!paths) return html``;
  return html`<svg width=${size} height=${size} viewBox="0 0 24 24" aria-hidden="true">${paths}</svg>`;
}
