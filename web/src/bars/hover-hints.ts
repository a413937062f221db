import { fire } from '../controls/events';
import { hintOnPath } from '../bookend/reporting';

/** Hint reporting of the bars: the hint key under the pointer, null when leaving the bar. */
export class BarHints {
  private last: string | null = null;

  constructor(private readonly host: HTMLElement) {}

  connect(): void {
    this.host.addEventListener('pointerover', this.over);
    this.host.addEventListener('pointermove', this.over);
    this.host.addEventListener('pointerleave', this.leave);
  }

  disconnect(): void {
    this.host.removeEventListener('pointerover', this.over);
    this.host.removeEventListener('pointermove', this.over);
    this.host.removeEventListener('pointerleave', this.leave);
  }

  private report(key: string | null): void {
    if (key === this.last) return;
    this.last = key;
    fire(this.host, 'vx-hint', { key });
  }

  private over = (e: PointerEvent) => this.report(hintOnPath(e, this.host));
  private leave = () => this.report(null);
}

/** The bounding box of an element as anchor fields of a native menu action. */
export function anchorOf(el: Element): {
  anchorX: number;
  anchorY: number;
  anchorWidth: number;
  anchorHeight: number;
} {
  const r = el.getBoundingClientRect();
  return { anchorX: r.x, anchorY: r.y, anchorWidth: r.width, anchorHeight: r.height };
}
