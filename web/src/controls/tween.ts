import { reducedMotion } from './events';

/** Cubic ease-out. */
export const easeOutCubic = (t: number) => 1 - Math.pow(1 - t, 3);

/**
 * A number animated towards a target over a duration with a cubic ease-out, calling `onFrame` on each
 * animation frame (instant under reduced motion).
 */
export class Tween {
  value: number;
  private from = 0;
  private to = 0;
  private t0 = 0;
  private raf = 0;

  constructor(
    initial: number,
    private readonly duration: number,
    private readonly onFrame: () => void,
  ) {
    this.value = initial;
    this.to = initial;
  }

  set(target: number): void {
    if (target === this.to) return;
    this.to = target;
    if (reducedMotion() || this.duration <= 0 || typeof requestAnimationFrame !== 'function') {
      this.value = target;
      this.onFrame();
      return;
    }
    this.from = this.value;
    this.t0 = performance.now();
    if (!this.raf) this.raf = requestAnimationFrame(this.step);
  }

  /** Jump without animation. */
  jump(target: number): void {
    this.to = this.value = target;
    if (this.raf) cancelAnimationFrame(this.raf);
    this.raf = 0;
  }

  stop(): void {
    if (this.raf) cancelAnimationFrame(this.raf);
    this.raf = 0;
  }

  private step = (now: number) => {
    const t = Math.min(1, (now - this.t0) / this.duration);
    this.value = this.from + (this.to - this.from) * easeOutCubic(t);
    this.onFrame();
    this.raf = t < 1 ? requestAnimationFrame(this.step) : 0;
  };
}
