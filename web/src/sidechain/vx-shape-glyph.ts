import { LitElement, svg, type SVGTemplateResult } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { renderStrokeIcon, strokeIconStyles } from '../controls/stroke-icon';
import type { EqShape } from './eq-band';

/** Each shape's response drawn as a stroke in a 24 × 24 box, low frequencies on the left. */
const GLYPHS: Record<EqShape, SVGTemplateResult> = {
  hp: svg`<path d="M3 19c4 0 5-11 9-12h9"/>`,
  ls: svg`<path d="M3 8h5c3 0 4.5 8 8 8h5"/>`,
  pk: svg`<path d="M3 16h4c3 0 3-10 5-10s2 10 5 10h4"/>`,
  hs: svg`<path d="M3 16h5c3.5 0 5-8 8-8h5"/>`,
  lp: svg`<path d="M3 7h9c4 1 5 12 9 12"/>`,
};

/** The icon of an EQ band shape, in currentColor. */
@customElement('vx-shape-glyph')
export class VxShapeGlyph extends LitElement {
  static override styles = strokeIconStyles;

  @property() shape: EqShape = 'pk';
  @property({ type: Number }) size = 16;

  override render() {
    return renderStrokeIcon(GLYPHS[this.shape], this.size);
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-shape-glyph': VxShapeGlyph;
  }
}
