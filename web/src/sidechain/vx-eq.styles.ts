import { css } from 'lit';

/** Styles of <vx-eq>. */
export const eqStyles = css`
  :host {
    display: block;
    position: relative;
    min-height: 0;
    touch-action: none;
    user-select: none;
    -webkit-user-select: none;
  }
  :host([disabled]) {
    pointer-events: none;
    opacity: 0.5;
  }
  svg {
    position: absolute;
    inset: 0;
    display: block;
    overflow: visible;
  }
  .grid {
    stroke: var(--vx-divider);
    stroke-width: 1;
    shape-rendering: crispEdges;
  }
  .grid.strong {
    stroke: var(--vx-rule);
  }
  .spectrum-fill {
    fill: var(--vx-ink);
    opacity: 0.14;
  }
  .spectrum-line {
    fill: none;
    stroke: var(--vx-ink);
    stroke-width: 1;
    opacity: 0.45;
  }
  .ghost {
    fill: none;
    stroke-width: 1.4;
    opacity: 0.3;
  }
  .combined {
    fill: none;
    stroke: var(--vx-ink-faint);
    stroke-width: 2.2;
    stroke-linejoin: round;
  }
  .ring {
    fill: none;
    stroke: var(--vx-ink);
    stroke-width: 1.5;
  }
  .preview-glyph {
    position: absolute;
    transform: translate(-50%, -100%);
    pointer-events: none;
    opacity: 0.75;
  }
  vx-eq-popover {
    position: absolute;
    z-index: 50;
  }
`;
