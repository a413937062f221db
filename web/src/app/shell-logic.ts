/**
 * The shell's bookkeeping as small classes without DOM, so that they can
 * be unit-tested: curve presence, bookend focus, the hint delay, cursor names and the link watchdog.
 */
import type { Side } from '../bridge/params';

export type Source = 'hover' | 'pointer' | 'focus' | 'edit';

/** Curve activity: a presence set keyed by side, control and source. */
export class CurvePresence {
  private readonly set = new Map<string, { side: Side; control: string; source: Source }>();
  side: Side = 'start';

  /** Returns true when the active state changed. */
  report(side: Side, control: string, source: Source, present: boolean): boolean {
    const before = this.active;
    const key = `${side}|${control}|${source}`;
    if (present) {
      this.set.set(key, { side, control, source });
      this.side = side;
    } else this.set.delete(key);
    return before !== this.active;
  }

  /** Pointer release, cancel or lost capture anywhere: drop every pointer presence. */
  clearPointer(): boolean {
    const before = this.active;
    for (const [k, p] of this.set) if (p.source === 'pointer') this.set.delete(k);
    return before !== this.active;
  }

  get active(): boolean {
    return this.set.size > 0;
  }

  /** The stage-count knob is present: the analyser shows all stages alike. */
  get chainLevel(): boolean {
    for (const p of this.set.values()) if (p.control === 'stages') return true;
    return false;
  }
}

/** Bookend focus. */
export class BookendFocus {
  private flags: Record<Side, Record<Source, boolean> & { stamp: number }> = {
    start: { hover: false, pointer: false, focus: false, edit: false, stamp: 0 },
    end: { hover: false, pointer: false, focus: false, edit: false, stamp: 0 },
  };
  private counter = 0;

  report(side: Side, source: Source, present: boolean): void {
    const f = this.flags[side];
    f[source] = present;
    if (present) f.stamp = ++this.counter;
  }

  clearPointer(): void {
    this.flags.start.pointer = false;
    this.flags.end.pointer = false;
  }

  get focused(): Side | null {
    const pick = (test: (s: Side) => boolean): Side | null => {
      const sides = (['start', 'end'] as const).filter(test);
      if (sides.length === 0) return null;
      return sides.reduce((a, b) => (this.flags[b].stamp > this.flags[a].stamp ? b : a));
    };
    return (
      pick((s) => this.flags[s].edit || this.flags[s].pointer || this.flags[s].focus) ??
      pick((s) => this.flags[s].hover)
    );
  }
}

export const HINT_DELAY_MS = 1500;

/** Hint delay: clears at once, shows a key after 1500 ms without another report. */
export class HintDelay {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly show: (key: string | null) => void) {}

  report(key: string | null, enabled = true): void {
    this.cancel();
    this.show(null);
    if (key && enabled) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.show(key);
      }, HINT_DELAY_MS);
    }
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

/** Cursor names sent to the native side. */
export function normaliseCursor(css: string): 'pointer' | 'ns-resize' | 'ew-resize' | 'text' | 'default' {
  const first = css.split(',')[0].trim().toLowerCase();
  if (first === 'pointer') return 'pointer';
  if (['ns-resize', 'row-resize', 'n-resize', 's-resize'].includes(first)) return 'ns-resize';
  if (['ew-resize', 'col-resize', 'e-resize', 'w-resize'].includes(first)) return 'ew-resize';
  if (first === 'text' || first === 'vertical-text') return 'text';
  return 'default';
}

export const LINK_DEAD_MS = 1200;
export const LINK_POLL_MS = 400;

/** Link watchdog: asks for "analyzerResync" when the feed is silent. */
export class LinkWatchdog {
  private last: number;
  private timer: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly resync: () => void,
    private readonly now: () => number = () => performance.now(),
  ) {
    this.last = now();
  }

  /** A frame batch or keep-alive arrived. */
  feed(): void {
    this.last = this.now();
  }

  check(): void {
    if (this.now() - this.last >= LINK_DEAD_MS) {
      this.last = this.now();
      this.resync();
    }
  }

  start(): void {
    if (this.timer === null) this.timer = setInterval(() => this.check(), LINK_POLL_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }
}
