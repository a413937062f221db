/**
 * Payload types of the page protocol, as the page sees them after validation.
 * Shared by the adapter (./adapter.ts), the simulated backend (./simulated.ts), the shell and the
 * analyser/sidechain elements. Stable: other modules build against these names.
 */

export type Unsubscribe = () => void;

/** One validated "analyzer" batch, n frames oldest first; every per-frame array has length n. */
export interface AnalyzerBatch {
  /** Frame sequence counter at the start of the native tick: one past the newest frame of the batch. */
  sequence: number;
  input: Float32Array;
  output: Float32Array;
  inputL: Float32Array;
  inputR: Float32Array;
  outputL: Float32Array;
  outputR: Float32Array;
  stageCount: Int16Array;
  chainDownward: Float32Array;
  chainUpward: Float32Array;
  chainDownwardEndWeight: Float32Array;
  chainUpwardEndWeight: Float32Array;
  startDownward: Float32Array;
  startUpward: Float32Array;
  endDownward: Float32Array;
  endUpward: Float32Array;
  /** Six arrays (stages 1..6) of n values each, or undefined when the payload had none (or a bad one). */
  cumulativeDownwardByStage?: Float32Array[];
  cumulativeUpwardByStage?: Float32Array[];
  /** Current single values (0..1 display scale), undefined when the payload's value was not a number. */
  inputStartL?: number;
  inputStartR?: number;
  inputEndL?: number;
  inputEndR?: number;
  sidechainLevel?: number;
}

/** One validated "compressionCurve" message: stage[j] = output dB of stage j + 1 on the input grid. */
export interface CompressionCurve {
  minDb: number;
  maxDb: number;
  stage: Float32Array[];
}

/** The "state" fields that were present with the right type; absent ones are left out. */
export interface HostState {
  slotAB?: 'A' | 'B';
  scale?: number;
  baseWidth?: number;
  windowHeight?: number;
  baseHeight?: number;
  presetName?: string;
  presetPath?: string;
  presetDirty?: boolean;
  presetPaths?: string[];
  sampleRate?: number;
  mono?: boolean;
  analyzerRangeDb?: number;
  canUndo?: boolean;
  canRedo?: boolean;
  devBuild?: boolean;
  scBandMask?: number;
  latencyMs?: number;
  menuId?: string;
  menuIndex?: number;
}

/** get / set / subscribe on one parameter's normalised value. */
export interface ParamHandle {
  readonly id: string;
  /** Latest known normalised value, or undefined before the native side sent one. */
  get(): number | undefined;
  /** Clamp to [0, 1], store, call this id's subscribers at once, then send "param". */
  set(value: number): void;
  subscribe(fn: (value: number) => void): Unsubscribe;
}

/** The backend adapter: one instance per page (see ./adapter.ts). */
export interface Backend {
  /** True when window.__JUCE__ exists (inside the plug-in); false for the simulated backend. */
  readonly inPlugin: boolean;
  param(id: string): ParamHandle;
  /** Sends action "historyBegin". */
  beginEdit(): void;
  /** Sends action "historyEnd". */
  endEdit(): void;
  /** Sends "action" with { action: name, ...fields }. */
  action(name: string, fields?: Record<string, unknown>): void;
  onState(fn: (state: HostState) => void): Unsubscribe;
  onAnalyzerFrame(fn: (batch: AnalyzerBatch) => void): Unsubscribe;
  onCompressionCurve(fn: (curve: CompressionCurve) => void): Unsubscribe;
  onAnalyzerAlive(fn: () => void): Unsubscribe;
  /**
   * The sidechain spectrum body of "/sc-fft": float32 sample rate then the bins, or null
   * when the request failed. In the plug-in this fetches "/sc-fft"; the simulated backend synthesises one.
   */
  fetchSpectrum(): Promise<ArrayBuffer | null>;
}
