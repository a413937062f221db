/**
 * Backend adapter. One instance per page: `getBackend()`.
 *
 * Inside the plug-in (window.__JUCE__ present) it talks to JUCE's native integration object
 * `window.__JUCE__.backend` (emitEvent / addEventListener); otherwise it is the simulated backend of
 * ./simulated.ts, so the page runs in any browser.
 *
 * API (see ./types.ts for the payload types), stable for the other page modules:
 *
 *   const backend = getBackend();
 *   backend.inPlugin                         // true inside the plug-in
 *   const p = backend.param('startRatio');   // get(): number | undefined, set(v), subscribe(fn) -> unsubscribe
 *   backend.beginEdit(); backend.endEdit();  // "historyBegin" / "historyEnd" (the shell's EditTracker calls these)
 *   backend.action('analyzerRange', { db: 24 });
 *   backend.onState(fn)                // validated "state" fields (HostState), only those present and well typed
 *   backend.onAnalyzerFrame(fn)        // validated "analyzer" batches (AnalyzerBatch)
 *   backend.onCompressionCurve(fn)     // validated "compressionCurve" messages (CompressionCurve)
 *   backend.onAnalyzerAlive(fn)        // "analyzerAlive" keep-alives
 *   backend.fetchSpectrum()            // "/sc-fft" body (ArrayBuffer) or null; synthetic in the simulation
 *
 * Each on… returns an unsubscribe function. Controls never call the backend: only the shell (vx-app)
 * does; display elements receive what they need as properties. The simulated analyser feed and curve
 * model are ./synth-feed.ts and ./curve-model.ts (`computeCompressionCurve`), usable on their own.
 */
import { BackendBase } from './backend-base';
import { ParamStore } from './param-store';
import { SimulatedBackend } from './simulated';
import { validateAnalyzer, validateCurve, validateParam, validateState } from './validate';
import type { Backend, ParamHandle } from './types';

export type { AnalyzerBatch, Backend, CompressionCurve, HostState, ParamHandle, Unsubscribe } from './types';

/** JUCE's page-side integration object (only the part the page uses). */
export interface JuceBackendObject {
  emitEvent(eventId: string, payload: unknown): void;
  addEventListener(eventId: string, fn: (payload: unknown) => void): unknown;
  removeEventListener?(token: unknown): void;
}

declare global {
  interface Window {
    __JUCE__?: { backend: JuceBackendObject };
  }
}

/** The plug-in adapter: registers its listeners, then sends "ready" { }. */
export class PluginBackend extends BackendBase implements Backend {
  readonly inPlugin = true;
  private readonly store: ParamStore;

  constructor(private readonly juce: JuceBackendObject) {
    super();
    this.store = new ParamStore((id, value) => this.juce.emitEvent('param', { id, value }));
    juce.addEventListener('param', (payload) => {
      const p = validateParam(payload);
      if (p) this.store.receive(p.id, p.value);
    });
    juce.addEventListener('state', (payload) => {
      const s = validateState(payload);
      if (s) this.stateListeners.emit(s);
    });
    juce.addEventListener('analyzer', (payload) => {
      const b = validateAnalyzer(payload);
      if (b) this.frameListeners.emit(b);
    });
    juce.addEventListener('compressionCurve', (payload) => {
      const c = validateCurve(payload);
      if (c) this.curveListeners.emit(c);
    });
    juce.addEventListener('analyzerAlive', () => this.aliveListeners.emit());
    juce.emitEvent('ready', {});
  }

  param(id: string): ParamHandle {
    return this.store.handle(id);
  }
  action(name: string, fields: Record<string, unknown> = {}): void {
    this.juce.emitEvent('action', { ...fields, action: name });
  }
  async fetchSpectrum(): Promise<ArrayBuffer | null> {
    try {
      const r = await fetch('/sc-fft', { cache: 'no-store' });
      if (!r.ok) return null;
      return await r.arrayBuffer();
    } catch {
      return null;
    }
  }
}

/** Creates the adapter for this window: the plug-in one when window.__JUCE__ exists, else the simulation. */
export function createBackend(win: Window = window): Backend {
  const juce = win.__JUCE__?.backend;
  return juce ? new PluginBackend(juce) : new SimulatedBackend();
}

let instance: Backend | null = null;

/** The page's one adapter, created on first use (the page's script creates it at start-up). */
export function getBackend(): Backend {
  if (!instance) instance = createBackend();
  return instance;
}

/** For tests: replace the page's adapter. */
export function setBackend(b: Backend | null): void {
  instance = b;
}
