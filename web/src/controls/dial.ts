import { html, svg } from 'lit';
import { styleMap } from 'lit/directives/style-map.js';

/** Start of the 270° arc, in degrees clockwise from the top. */
export const ARC_START = -135;
export const ARC_SWEEP = 270;

const rad = (deg: number) => ((deg - 90) * Math.PI) / 180;
export const polar = (c: number, r: number, deg: number) =>
  [c + r * Math.cos(rad(deg)), c + r * Math.sin(rad(deg))] as const;

export function arcPath(c: number, r: number, from: number, to: number): string {
  const [x0, y0] = polar(c, r, from);
  const [x1, y1] = polar(c, r, to);
  const large = to - from > 180 ? 1 : 0;
  return `M ${x0.toFixed(3)} ${y0.toFixed(3)} A ${r} ${r} 0 ${large} 1 ${x1.toFixed(3)} ${y1.toFixed(3)}`;
}

export interface DialOptions {
  size: number;
  ring: number;
  /** Filled fraction of the arc, 0..1. */
  fill: number;
  /** Colour at the arc's start and at the filled end. */
  from: string;
  to: string;
  body: string;
  track?: string;
}

/**
 * A 270° dial: a track in var(--vx-track), a conic-gradient fill from `from` to `to` up to the value with
 * round caps, and a filled body circle of radius size/2 − 1.5 × ring.
 */
export function renderDial(o: DialOptions) {
  const c = o.size / 2;
  const r = c - o.ring / 2;
  const angle = o.fill * ARC_SWEEP;
  const end = ARC_START + angle;
  const body = Math.max(0, c - 1.5 * o.ring);
  const [sx, sy] = polar(c, r, ARC_START);
  const [ex, ey] = polar(c, r, end);
  const inner = c - o.ring;
  const mask = `radial-gradient(circle closest-side, transparent ${inner - 0.5}px, #000 ${inner}px, #000 ${c - 0.5}px, transparent ${c}px)`;
  const fillStyle = {
    background: `conic-gradient(from ${ARC_START}deg, ${o.from} 0deg, ${o.to} ${Math.max(angle, 0.01)}deg, transparent ${Math.max(angle, 0.01)}deg)`,
    '-webkit-mask': mask,
    mask,
  };
  return html`<div class="dial" style="position:relative;width:${o.size}px;height:${o.size}px">
    <svg
      width=${o.size}
      height=${o.size}
      style="position:absolute;inset:0;overflow:visible"
      aria-hidden="true"
    >
      <path
        d=${arcPath(c, r, ARC_START, ARC_START + ARC_SWEEP)}
        fill="none"
        stroke=${o.track ?? 'var(--vx-track)'}
        stroke-width=${o.ring}
        stroke-linecap="round"
      />
    </svg>
    ${o.fill > 0.002 ? html`<div style=${styleMap({ position: 'absolute', inset: '0', borderRadius: '50%', ...fillStyle })}></div>` : null}
    <svg
      width=${o.size}
      height=${o.size}
      style="position:absolute;inset:0;overflow:visible"
      aria-hidden="true"
    >
      ${
        o.fill > 0.002
          ? svg`<circle cx=${sx} cy=${sy} r=${o.ring / 2} fill=${o.from} /><circle cx=${ex} cy=${ey} r=${o.ring / 2} fill=${o.to} />`
          : null
      }
      <circle cx=${c} cy=${c} r=${body} fill=${o.body} />
    </svg>
  </div>`;
}
