import { Listeners } from './listeners';
import type { AnalyzerBatch, CompressionCurve, HostState, Unsubscribe } from './types';

/**
 * What the plug-in adapter and the simulated backend share: the page's subscriptions, which each
 * backend feeds through the protected listener sets, and the history bracket sent as actions.
 */
export abstract class BackendBase {
  protected readonly stateListeners = new Listeners<[HostState]>();
  protected readonly frameListeners = new Listeners<[AnalyzerBatch]>();
  protected readonly curveListeners = new Listeners<[CompressionCurve]>();
  protected readonly aliveListeners = new Listeners<[]>();

  abstract action(name: string, fields?: Record<string, unknown>): void;

  beginEdit(): void {
    this.action('historyBegin');
  }
  endEdit(): void {
    this.action('historyEnd');
  }

  onState(fn: (s: HostState) => void): Unsubscribe {
    return this.stateListeners.add(fn);
  }
  onAnalyzerFrame(fn: (b: AnalyzerBatch) => void): Unsubscribe {
    return this.frameListeners.add(fn);
  }
  onCompressionCurve(fn: (c: CompressionCurve) => void): Unsubscribe {
    return this.curveListeners.add(fn);
  }
  onAnalyzerAlive(fn: () => void): Unsubscribe {
    return this.aliveListeners.add(fn);
  }
}
