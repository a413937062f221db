import { nothing, svg } from 'lit';
import { TYPE_COLORS } from '../values/types';
import type { EqBand } from './eq-band';
import {
  EQ_GRID_FREQS,
  EQ_GRID_GAINS,
  EQ_MARGIN,
  EQ_STRONG_GRID_FREQS,
  type EqGeometry,
} from './eq-geometry';

/** A band's colour: the type colour at its index. */
export const bandColor = (index: number): string => TYPE_COLORS[index % TYPE_COLORS.length];

/** The frequency and gain grid, on whole pixels so the hairlines stay sharp. */
export function gridLines(g: EqGeometry) {
  const left = EQ_MARGIN;
  const right = g.width - EQ_MARGIN;
  const zero = Math.round(g.y(0)) + 0.5;
  return svg`
    ${EQ_GRID_FREQS.map((f) => {
      const x = Math.round(g.x(f)) + 0.5;
      return svg`<line class="grid ${EQ_STRONG_GRID_FREQS.includes(f) ? 'strong' : ''}" x1=${x} x2=${x} y1=${EQ_MARGIN} y2=${g.bottom}></line>`;
    })}
    ${EQ_GRID_GAINS.map((db) => {
      const y = Math.round(g.y(db)) + 0.5;
      return svg`<line class="grid" x1=${left} x2=${right} y1=${y} y2=${y}></line>`;
    })}
    <line class="grid strong" x1=${left} x2=${right} y1=${zero} y2=${zero}></line>
  `;
}

/** A band's node, with a ring when its popover is shown. */
export function bandNode(g: EqGeometry, band: EqBand, index: number, shown: boolean) {
  const node = g.nodePosition(band);
  return svg`
    ${shown ? svg`<circle class="ring" cx=${node.x} cy=${node.y} r="9"></circle>` : nothing}
    <circle class="node" data-index=${index} cx=${node.x} cy=${node.y} r="5.5"
      opacity=${band.bypass ? 0.35 : 1} style="fill: ${bandColor(index)}"></circle>
  `;
}

/** Wheel units per slope step. */
const SLOPE_WHEEL_UNITS = 30;
/** A pause this long starts a new slope wheel gesture. */
const WHEEL_RESTART_MS = 400;

/** Turns wheel deltas over one band into whole slope steps, carrying the remainder. */
export class SlopeWheel {
  private band = -1;
  private at = 0;
  private sum = 0;

  /** Steps to move (positive: wheel moved down), for a delta over band `index` at time `now`. */
  steps(index: number, deltaY: number, now: number): number {
    if (index !== this.band || now - this.at > WHEEL_RESTART_MS) this.sum = 0;
    this.band = index;
    this.at = now;
    this.sum += deltaY;
    const steps = Math.trunc(this.sum / SLOPE_WHEEL_UNITS);
    this.sum -= steps * SLOPE_WHEEL_UNITS;
    return steps;
  }
}
