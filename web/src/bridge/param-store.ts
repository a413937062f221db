import { Listeners } from './listeners';
import type { ParamHandle } from './types';

/**
 * The adapter's parameter map: latest normalised value per id and subscribers per id.
 * `send` is called for page-side sets only; `receive` (native side) never sends, so echoes end here.
 */
export class ParamStore {
  private readonly values = new Map<string, number>();
  private readonly subs = new Map<string, Listeners<[number]>>();
  private readonly handles = new Map<string, ParamHandle>();

  constructor(private readonly send: (id: string, value: number) => void) {}

  handle(id: string): ParamHandle {
    let h = this.handles.get(id);
    if (!h) {
      h = {
        id,
        get: () => this.values.get(id),
        set: (value: number) => {
          const v = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
          this.values.set(id, v);
          this.subs.get(id)?.emit(v);
          this.send(id, v);
        },
        subscribe: (fn) => this.listeners(id).add(fn),
      };
      this.handles.set(id, h);
    }
    return h;
  }

  /** A value from the native side: store it and call the id's subscribers. */
  receive(id: string, value: number): void {
    this.values.set(id, value);
    this.subs.get(id)?.emit(value);
  }

  get(id: string): number | undefined {
    return this.values.get(id);
  }

  ids(): string[] {
    return [...this.values.keys()];
  }

  private listeners(id: string): Listeners<[number]> {
    let l = this.subs.get(id);
    if (!l) {
      l = new Listeners();
      this.subs.set(id, l);
    }
    return l;
  }
}
