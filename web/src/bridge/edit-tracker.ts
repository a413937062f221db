/**
 * The page's edit tracker: one per page, shared by every control, so that a
 * drag, a wheel burst or a discrete change becomes exactly one "historyBegin" / "historyEnd" pair.
 */

export type EditMode = 'idle' | 'continuous' | 'wheel';

export interface EditSink {
  begin(): void;
  end(): void;
}

export interface TimerApi {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const defaultTimers: TimerApi = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

/** A wheel edit ends this long after its last wheel step. */
export const WHEEL_IDLE_MS = 350;

export class EditTracker {
  private modeValue: EditMode = 'idle';
  private wheelSource: unknown = null;
  private timer: unknown = null;

  constructor(
    private readonly sink: EditSink,
    private readonly timers: TimerApi = defaultTimers,
  ) {}

  get mode(): EditMode {
    return this.modeValue;
  }

  /** A drag or press starts. */
  beginContinuous(): void {
    if (this.modeValue === 'continuous') return;
    this.finish();
    this.modeValue = 'continuous';
    this.sink.begin();
  }

  /** A drag or press ends. */
  endContinuous(): void {
    if (this.modeValue !== 'continuous') return;
    this.modeValue = 'idle';
    this.sink.end();
  }

  /** One wheel step from `source` (any identity: the control element, a string key…). */
  wheel(source: unknown): void {
    if (this.modeValue === 'continuous') return;
    if (this.modeValue === 'wheel' && source !== this.wheelSource) this.finish();
    if (this.modeValue === 'idle') {
      this.modeValue = 'wheel';
      this.wheelSource = source;
      this.sink.begin();
    }
    this.cancelTimer();
    this.timer = this.timers.set(() => {
      this.timer = null;
      this.finish();
    }, WHEEL_IDLE_MS);
  }

  /** Close whatever edit is open (before undo, redo, copy, preset actions and on any pointer press). */
  finish(): void {
    this.cancelTimer();
    if (this.modeValue === 'idle') return;
    this.modeValue = 'idle';
    this.wheelSource = null;
    this.sink.end();
  }

  /** Run one discrete change inside its own begin/end pair, unless an edit is already open. */
  discrete(change: () => void): void {
    if (this.modeValue !== 'idle') {
      change();
      return;
    }
    this.sink.begin();
    try {
      change();
    } finally {
      this.sink.end();
    }
  }

  private cancelTimer(): void {
    if (this.timer !== null) {
      this.timers.clear(this.timer);
      this.timer = null;
    }
  }
}
