import type { Unsubscribe } from './types';

/** A small set of subscribers; calling one that throws does not stop the others. */
export class Listeners<A extends unknown[]> {
  private readonly fns = new Set<(...args: A) => void>();

  add(fn: (...args: A) => void): Unsubscribe {
    this.fns.add(fn);
    return () => this.fns.delete(fn);
  }

  emit(...args: A): void {
    for (const fn of [...this.fns]) {
      try {
        fn(...args);
      } catch (err) {
        console.error(err);
      }
    }
  }

  get size(): number {
    return this.fns.size;
  }
}
