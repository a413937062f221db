/**
 * The simulated backend, used when window.__JUCE__ is absent: the page then runs
 * in an ordinary browser with local parameter values, a 100-step undo history with grouped edits, two
 * A/B slots, a ten-entry preset list, a synthetic analyser feed at 60 Hz (./synth-feed.ts) and the
 * curve model (./curve-model.ts). Page-facing behaviour matches the plug-in adapter: the
 * same validation paths carry its payloads (they are emitted in wire form and validated like native ones).
 */
import { BackendBase } from './backend-base';
import { ParamStore } from './param-store';
import {
  ALL_PARAM_IDS,
  defaultParamValues,
  bookendId,
  lookMs,
  ratioToNormalised,
  nativeAttackToNormalised,
  nativeReleaseToNormalised,
} from './params';
import { CURVE_PARAM_IDS, computeCompressionCurve, curveInputsFromParams } from './curve-model';
import { RING_FRAMES, FRAME_RATE, SynthFeed, wireBatch, type SynthFrame } from './synth-feed';
import { validateAnalyzer, validateCurve, validateState } from './validate';
import type { Backend, ParamHandle } from './types';

export const HISTORY_LIMIT = 100;

type Snapshot = { values: Record<string, number>; mask: number };

interface SimPreset {
  path: string;
  set: Record<string, number>;
}

const th = (db: number) => (db + 48) / 48;
/** Ten presets: overrides of the defaults, in normalised units. */
export const SIM_PRESETS: SimPreset[] = [
  { path: 'Default.pap', set: {} },
  {
    path: 'Drums/Bus Glue.pap',
    set: {
      startType: 3 / 6,
      endType: 3 / 6,
      startThreshold: th(-20),
      endThreshold: th(-18),
      startRatio: ratioToNormalised(2),
      endRatio: ratioToNormalised(2.5),
      stageCount: 0.2,
    },
  },
  {
    path: 'Drums/Kick Snap.pap',
    set: {
      startType: 1 / 6,
      endType: 5 / 6,
      startThreshold: th(-18),
      endThreshold: th(-19),
      startRatio: ratioToNormalised(4),
      endRatio: ratioToNormalised(3),
      startAttack: nativeAttackToNormalised(24),
      stageCount: 0.4,
    },
  },
  {
    path: 'Drums/Room Smash.pap',
    set: {
      startType: 6 / 6,
      endType: 4 / 6,
      startThreshold: th(-30),
      endThreshold: th(-24),
      startRatio: ratioToNormalised(8),
      endRatio: ratioToNormalised(6),
      startMix: 0.6,
      stageCount: 0.6,
    },
  },
  {
    path: 'Bass/Sustain Line.pap',
    set: {
      startType: 2 / 6,
      endType: 4 / 6,
      startThreshold: th(-24),
      endThreshold: th(-21),
      startRatio: ratioToNormalised(2.5),
      endRatio: ratioToNormalised(3),
      startKnee: 0.5,
      endKnee: 14 / 24,
      stageCount: 0.6,
    },
  },
  {
    path: 'Mastering/Gentle Contour.pap',
    set: {
      startType: 0,
      endType: 4 / 6,
      startThreshold: th(-10),
      endThreshold: th(-9),
      startRatio: ratioToNormalised(1.4),
      endRatio: ratioToNormalised(1.3),
      startAttack: nativeAttackToNormalised(80),
      startRelease: nativeReleaseToNormalised(500),
      stageCount: 0.2,
    },
  },
  {
    path: 'Mastering/Soft Ceiling.pap',
    set: {
      startType: 0,
      endType: 4 / 6,
      startThreshold: th(-9),
      endThreshold: th(-8),
      startRatio: ratioToNormalised(1.6),
      endRatio: ratioToNormalised(1.5),
      startKnee: 20 / 24,
      endKnee: 22 / 24,
    },
  },
  {
    path: 'Mixbus/Quiet Glue.pap',
    set: {
      startType: 3 / 6,
      endType: 0,
      startThreshold: th(-13),
      endThreshold: th(-12),
      startRatio: ratioToNormalised(1.7),
      endRatio: ratioToNormalised(1.5),
      stageCount: 0.2,
    },
  },
  {
    path: 'Vocals/Smooth Rider.pap',
    set: {
      startType: 2 / 6,
      endType: 4 / 6,
      startThreshold: th(-24),
      endThreshold: th(-21),
      startRatio: ratioToNormalised(2.2),
      endRatio: ratioToNormalised(2.5),
      stageCount: 0.6,
    },
  },
  {
    path: 'Vocals/Dense Stack.pap',
    set: {
      startType: 3 / 6,
      endType: 2 / 6,
      startThreshold: th(-21),
      endThreshold: th(-23),
      startRatio: ratioToNormalised(3),
      endRatio: ratioToNormalised(3),
      stageCount: 0.6,
    },
  },
];

const presetName = (path: string) =>
  path
    .replace(/\.pap$/, '')
    .split('/')
    .pop() ?? path;

export interface SimulatedOptions {
  /** Start the 60 Hz feed and curve ticks (default true). Unit tests pass false and call tick(). */
  autoStart?: boolean;
  now?: () => number;
}

export class SimulatedBackend extends BackendBase implements Backend {
  readonly inPlugin = false;
  private readonly store: ParamStore;
  private readonly values: Record<string, number> = defaultParamValues();
  private undoStack: Snapshot[] = [];
  private redoStack: Snapshot[] = [];
  private grouped: Snapshot | null = null;
  private slots: { A: Snapshot | null; B: Snapshot | null } = { A: null, B: null };
  private host = {
    slotAB: 'A' as 'A' | 'B',
    scale: 1,
    baseWidth: 1000,
    windowHeight: 500,
    baseHeight: 500,
    presetPath: 'Default.pap',
    presetDirty: false,
    sampleRate: 48000,
    mono: false,
    analyzerRangeDb: 24,
    scBandMask: 3,
  };
  private curveActive = false;
  private curveDirty = false;
  private readonly feed = new SynthFeed();
  private readonly ring: SynthFrame[] = [];
  private sentUpTo = 0;
  private feedStart = 0;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly now: () => number;
  /** Actions received (newest last), for tests and the console. */
  readonly log: Array<{ action: string } & Record<string, unknown>> = [];

  constructor(options: SimulatedOptions = {}) {
    super();
    this.now = options.now ?? (() => performance.now());
    this.store = new ParamStore((id, v) => this.fromPage(id, v));
    for (const id of ALL_PARAM_IDS) this.store.receive(id, this.values[id]);
    this.feedStart = this.now();
    // The reply to "ready": the host state, once the page's subscribers are in place.
    queueMicrotask(() => this.emitUiState());
    if (options.autoStart ?? true) this.start();
  }

  param(id: string): ParamHandle {
    return this.store.handle(id);
  }

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }
  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }
  get undoDepth(): number {
    return this.undoStack.length;
  }
  /** The simulated native value of a parameter (normalised). */
  value(id: string): number {
    return this.values[id];
  }

  action(name: string, fields: Record<string, unknown> = {}): void {
    this.log.push({ action: name, ...fields });
    switch (name) {
      case 'historyBegin':
        if (!this.grouped) this.grouped = this.snapshot();
        break;
      case 'historyEnd':
        this.endGroup();
        break;
      case 'undo':
      case 'redo': {
        this.endGroup();
        const from = name === 'undo' ? this.undoStack : this.redoStack;
        const to = name === 'undo' ? this.redoStack : this.undoStack;
        const snap = from.pop();
        if (snap) {
          to.push(this.snapshot());
          this.restore(snap);
          this.host.presetDirty = true;
        }
        this.pushAll();
        break;
      }
      case 'ab': {
        const slot = fields.slot === 'B' ? 'B' : 'A';
        if (slot === this.host.slotAB) break;
        this.endGroup();
        this.record(() => {
          this.slots[this.host.slotAB] = this.snapshot();
          const other = this.slots[slot];
          if (other) this.restore(other);
          this.host.slotAB = slot;
        });
        this.pushAll();
        break;
      }
      case 'copy': {
        this.endGroup();
        const other = this.host.slotAB === 'A' ? 'B' : 'A';
        this.slots[other] = this.snapshot();
        this.pushAll();
        break;
      }
      case 'preset': {
        this.endGroup();
        let index = SIM_PRESETS.findIndex((p) => p.path === this.host.presetPath);
        if (typeof fields.path === 'string') index = SIM_PRESETS.findIndex((p) => p.path === fields.path);
        else if (typeof fields.step === 'number')
          index = (Math.max(index, 0) + Math.trunc(fields.step) + SIM_PRESETS.length) % SIM_PRESETS.length;
        if (index < 0) break;
        this.record(() => this.loadPreset(SIM_PRESETS[index]));
        this.pushAll();
        break;
      }
      case 'presetSave':
        this.host.presetDirty = false;
        this.emitUiState();
        break;
      case 'resize':
        if (typeof fields.scale === 'number') this.host.scale = fields.scale;
        if (typeof fields.baseWidth === 'number') this.host.baseWidth = fields.baseWidth;
        if (typeof fields.windowHeight === 'number') this.host.windowHeight = fields.windowHeight;
        if (typeof fields.baseHeight === 'number') this.host.baseHeight = fields.baseHeight;
        this.emitUiState();
        break;
      case 'scBandMask':
        if (typeof fields.mask === 'number') {
          const mask = fields.mask & 0x3f;
          const wrap = fields.inGesture !== true;
          if (wrap) this.action('historyBegin');
          if (mask !== this.host.scBandMask) {
            if (!this.grouped) this.grouped = this.snapshot();
            this.host.scBandMask = mask;
            this.host.presetDirty = true;
          }
          if (wrap) this.action('historyEnd');
          this.emitUiState();
        }
        break;
      case 'analyzerRange':
        if (fields.db === 12 || fields.db === 24 || fields.db === 48) {
          this.host.analyzerRangeDb = fields.db;
          this.emitUiState();
        }
        break;
      case 'analyzerResync':
        this.sentUpTo = Math.max(0, this.feed.sequence - RING_FRAMES);
        break;
      case 'compressionCurve':
        this.curveActive = fields.active === true;
        if (this.curveActive) this.curveDirty = true;
        break;
      default:
        // presetSaveAs, presetRestore, presetMenu, resizeMenu, menu, cursor, releaseKeyboard: nothing to simulate.
        break;
    }
  }

  async fetchSpectrum(): Promise<ArrayBuffer | null> {
    const bins = 1024;
    const rate = this.host.sampleRate;
    const out = new Float32Array(bins + 1);
    out[0] = rate;
    const s = this.feed.sequence;
    const last = this.ring[this.ring.length - 1];
    const lift = last ? (last.input - 0.6) * 30 : 0;
    for (let i = 1; i <= bins; i++) {
      const f = Math.max(((i - 0.5) * rate) / 2 / bins, 1);
      const tilt = -28 - 4.5 * Math.log2(f / 100) - (f < 60 ? (60 - f) * 0.4 : 0);
      const wobble = 3 * Math.sin(i * 0.37 + s * 0.05) + 2 * Math.sin(i * 0.11 - s * 0.03);
      out[i] = Math.max(-140, tilt + wobble + lift + (f > 80 && f < 120 ? 8 : 0));
    }
    return out.buffer;
  }

  /** Produce the frames due by now, emit one batch and, when due, a curve. Called at 60 Hz. */
  tick(): void {
    const due = Math.floor(((this.now() - this.feedStart) * FRAME_RATE) / 1000);
    let toMake = Math.min(due - this.feed.sequence, RING_FRAMES);
    if (toMake < 0) toMake = 0;
    if (due - this.feed.sequence > RING_FRAMES) {
      // The page was not running us for a while: skip ahead like a ring that overflowed.
      this.feedStart = this.now() - ((this.feed.sequence + RING_FRAMES) * 1000) / FRAME_RATE;
    }
    const get = (id: string) => this.values[id];
    for (let i = 0; i < toMake; i++) {
      this.ring.push(this.feed.next({ get }));
      if (this.ring.length > RING_FRAMES) this.ring.shift();
    }
    this.emitFrames();
    if (this.curveActive && this.curveDirty) {
      this.curveDirty = false;
      const curve = validateCurve(this.wireCurve());
      if (curve) this.curveListeners.emit(curve);
    }
  }

  start(): void {
    if (this.timer !== null) return;
    this.timer = setInterval(() => this.tick(), 1000 / FRAME_RATE);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  private emitFrames(): void {
    const seq = this.feed.sequence;
    const n = Math.min(seq - this.sentUpTo, this.ring.length, RING_FRAMES);
    if (n <= 0) {
      this.aliveListeners.emit();
      return;
    }
    const frames = this.ring.slice(this.ring.length - n);
    const f = this.feed;
    const wire = wireBatch(frames, seq, {
      inStartL: f.inStart[0],
      inStartR: f.inStart[1],
      inEndL: f.inEnd[0],
      inEndR: f.inEnd[1],
      sc: f.sc,
    });
    this.sentUpTo = seq;
    const batch = validateAnalyzer(JSON.parse(JSON.stringify(wire)));
    if (batch) this.frameListeners.emit(batch);
  }

  private wireCurve(): unknown {
    const c = computeCompressionCurve(curveInputsFromParams((id) => this.values[id]));
    return { minDb: c.minDb, maxDb: c.maxDb, stage: c.stage.map((a) => Array.from(a)) };
  }

  /** A "param" from the page: grouped, or its own undo step. */
  private fromPage(id: string, value: number): void {
    if (!(id in this.values)) return;
    const v = Math.min(1, Math.max(0, value));
    if (this.grouped) this.setValue(id, v);
    else this.record(() => this.setValue(id, v));
    if (!this.host.presetDirty) {
      this.host.presetDirty = true;
      this.emitUiState();
    }
  }

  private setValue(id: string, v: number): void {
    this.values[id] = v;
    if (CURVE_PARAM_IDS.includes(id)) this.curveDirty = true;
  }

  private record(change: () => void): void {
    const before = this.snapshot();
    change();
    this.commit(before);
  }

  private endGroup(): void {
    if (!this.grouped) return;
    const before = this.grouped;
    this.grouped = null;
    this.commit(before);
  }

  private commit(before: Snapshot): void {
    if (!this.differs(before, this.snapshot())) {
      this.emitUiState();
      return;
    }
    this.undoStack.push(before);
    if (this.undoStack.length > HISTORY_LIMIT) this.undoStack.shift();
    this.redoStack = [];
    this.emitUiState();
  }

  private snapshot(): Snapshot {
    return { values: { ...this.values }, mask: this.host.scBandMask };
  }

  private differs(a: Snapshot, b: Snapshot): boolean {
    if (a.mask !== b.mask) return true;
    return ALL_PARAM_IDS.some((id) => a.values[id] !== b.values[id]);
  }

  private restore(s: Snapshot): void {
    for (const id of ALL_PARAM_IDS) this.setValue(id, s.values[id]);
    this.host.scBandMask = s.mask;
  }

  private loadPreset(p: SimPreset): void {
    const d = defaultParamValues();
    for (const id of ALL_PARAM_IDS) this.setValue(id, id in p.set ? p.set[id] : d[id]);
    this.host.presetPath = p.path;
    this.host.presetDirty = false;
  }

  /** pushAllParamsToUI + emitUiState. */
  private pushAll(): void {
    for (const id of ALL_PARAM_IDS)
      if (this.store.get(id) !== this.values[id]) this.store.receive(id, this.values[id]);
    this.sentUpTo = Math.max(0, this.feed.sequence - RING_FRAMES);
    this.emitUiState();
  }

  private latencyMs(): number {
    const ahead = Math.max(
      0,
      -lookMs(this.values[bookendId('start', 'look')]),
      -lookMs(this.values[bookendId('end', 'look')]),
    );
    return Math.round(ahead * this.host.sampleRate) / this.host.sampleRate;
  }

  private emitUiState(): void {
    const h = this.host;
    const wire = {
      slotAB: h.slotAB,
      scale: h.scale,
      baseWidth: h.baseWidth,
      windowHeight: h.windowHeight,
      baseHeight: h.baseHeight,
      presetName: presetName(h.presetPath),
      presetPath: h.presetPath,
      presetDirty: h.presetDirty,
      presetPaths: SIM_PRESETS.map((p) => p.path),
      sampleRate: h.sampleRate,
      mono: h.mono,
      analyzerRangeDb: h.analyzerRangeDb,
      canUndo: this.canUndo,
      canRedo: this.canRedo,
      devBuild: false,
      scBandMask: h.scBandMask,
      latencyMs: this.latencyMs(),
    };
    const s = validateState(wire);
    if (s) this.stateListeners.emit(s);
  }
}
