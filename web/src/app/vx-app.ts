import { LitElement, css, html, nothing, type PropertyValues } from 'lit';
import { customElement, state } from 'lit/decorators.js';
import { styleMap } from 'lit/directives/style-map.js';
import { getBackend } from '../bridge/adapter';
import { EditTracker } from '../bridge/edit-tracker';
import { BOOKEND_FIELDS, bookendId, type BookendField, type Side } from '../bridge/params';
import type { AnalyzerBatch, Backend, CompressionCurve, HostState, Unsubscribe } from '../bridge/types';
import { DEFAULT_END, DEFAULT_START, type BookendValues } from '../bookend/values';
import { TYPE_COLORS, TYPE_HEX } from '../values/types';
import { SPECS } from '../values/specs';
import { hintFor } from '../bars/hints';
import { isMac } from '../controls/events';
import {
  BookendFocus,
  CurvePresence,
  HintDelay,
  LinkWatchdog,
  normaliseCursor,
  type Source,
} from './shell-logic';
import * as conv from './conversions';
import {
  EQ_BAND_FIELDS,
  defaultEqBands,
  eqFromNormalised,
  eqParamId,
  eqToNormalised,
  type EqBand,
  type EqBandField,
} from '../bridge/eq-band-params';
import '../bookend/vx-bookend';
import '../bookend/vx-bookend-drawer';
import '../bookend/vx-drawer';
import { PLATE_SIZE } from '../bookend/vx-stages';
import '../bars/vx-top-bar';
import '../bars/vx-bottom-bar';
import '../analyzer/vx-analyzer';
import '../sidechain/vx-sc-panel';
import { AnalyzerHistory } from '../analyzer/analyzer-history';

/** Layout constants of the shell. */
export const LAYOUT = {
  baseWidth: 1000,
  baseHeight: 500,
  bar: 51,
  edge: 12,
  bookend: 186,
  gap: 16,
  contentTop: 67,
  drawer: 132,
} as const;

const isTextField = (el: unknown): boolean =>
  el instanceof HTMLInputElement ||
  el instanceof HTMLTextAreaElement ||
  (el instanceof HTMLElement && el.isContentEditable);

/** The deepest focused element, following shadow roots. */
function deepActive(): Element | null {
  let a: Element | null = document.activeElement;
  while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
  return a;
}

/** The application shell. */
@customElement('vx-app')
export class VxApp extends LitElement {
  static override styles = css`
    :host {
      position: fixed;
      inset: 0;
      display: flex;
      align-items: center;
      justify-content: center;
      /* clip, not hidden: a clipped box is no scroll container, so focus can never scroll the page
         (hidden first, for a web view that does not know clip) */
      overflow: hidden;
      overflow: clip;
      background: var(--vx-bg);
      color: var(--vx-ink);
      font-family: var(--vx-font);
    }
    .frame {
      position: relative;
      flex: none;
      background: var(--vx-bg);
      overflow: hidden;
      overflow: clip;
    }
    .region {
      position: absolute;
      transition:
        opacity var(--vx-dur-slow) var(--vx-ease),
        filter var(--vx-dur-slow) var(--vx-ease);
    }
    .top {
      left: 12px;
      right: 12px;
      top: 0;
      height: 51px;
      border-bottom: 1px solid var(--vx-divider);
      z-index: 10;
    }
    .bookend {
      top: 67px;
      height: var(--vx-content-height);
      width: 186px;
    }
    .bookend.start {
      left: 12px;
    }
    .bookend.end {
      right: 12px;
    }
    .bookend.disabled {
      opacity: 0.32;
      filter: grayscale(1);
      pointer-events: none;
    }
    .analyser {
      left: 198px;
      right: 198px;
      top: 67px;
      height: var(--vx-content-height);
      background: var(--vx-analyzer-bg);
      border-radius: var(--vx-radius);
      overflow: hidden;
      overflow: clip;
      display: flex;
    }
    .display {
      position: relative;
      flex: 1;
      min-width: 0;
    }
    .display vx-analyzer {
      position: absolute;
      inset: 0;
    }
    .notch {
      position: absolute;
      left: 50%;
      bottom: 0;
      transform: translateX(-50%);
      z-index: 3;
    }
    .bottom {
      left: 12px;
      right: 12px;
      height: 51px;
      border-top: 1px solid var(--vx-divider);
      z-index: 20;
    }
    .bottom.panel-open {
      border-top-color: transparent;
    }
    .sidechain {
      left: 0;
      right: 0;
      top: var(--vx-sc-top);
      height: var(--vx-sc-height);
    }
    .bypassed .dim {
      opacity: 0.42;
    }
    .bypassed .bookend.disabled {
      opacity: 0.32;
    }
  `;

  // Shell state; the values in the initialisers are shown only until the native side answers.
  @state() scaleStep = 1;
  @state() windowWidth: number = LAYOUT.baseWidth;
  @state() windowHeight: number = LAYOUT.baseHeight;
  @state() openStart = false;
  @state() openEnd = false;
  @state() start: BookendValues = { ...DEFAULT_START };
  @state() end: BookendValues = { ...DEFAULT_END };
  @state() globals = { quality: 1, inGain: 0.46, outGain: 0.6, outputBalance: 0.5, autoGain: 1 };
  @state() scOpen = false;
  @state() scExternal = false;
  @state() scAudition = false;
  @state() scGain = 0;
  @state() stereoMode = 0;
  @state() mono = false;
  @state() scBands: EqBand[] = defaultEqBands();
  @state() scBandMask = 3;
  @state() sampleRate = 48000;
  @state() latencyMs = 0;
  @state() power = true;
  @state() slotAB: 'A' | 'B' = 'A';
  @state() preset = 'Default';
  @state() presetPath = 'Default.pap';
  @state() presetDirty = false;
  @state() presetPaths: string[] = [];
  @state() stages = 3;
  @state() analyzerRangeDb = 24;
  @state() compressionCurve: CompressionCurve | null = null;
  @state() curveActive = false;
  @state() curveSide: Side = 'start';
  @state() curveChainLevel = false;
  @state() focusedBookend: Side | null = null;
  @state() canUndo = false;
  @state() canRedo = false;
  @state() showHints = readShowHints();
  @state() activeHint: string | null = null;
  @state() levelStart = 0;
  @state() levelStartR = 0;
  @state() levelEnd = 0;
  @state() levelEndR = 0;
  @state() levelSc = 0;

  /** The analyser's column history: it outlives the display and is fed every validated batch. */
  readonly history = new AnalyzerHistory(300);
  readonly backend: Backend = getBackend();
  readonly tracker = new EditTracker({
    begin: () => this.backend.beginEdit(),
    end: () => this.backend.endEdit(),
  });
  /** Internal log of actions that only the page records (manual, about …). */
  readonly log: string[] = [];

  private readonly presence = new CurvePresence();
  private readonly bookendFocus = new BookendFocus();
  private readonly hints = new HintDelay((key) => (this.activeHint = key));
  private readonly watchdog = new LinkWatchdog(() => this.backend.action('analyzerResync'));
  private subs: Unsubscribe[] = [];
  private lastCursor = 'default';

  override connectedCallback(): void {
    super.connectedCallback();
    document.title = 'Vantor';
    this.subscribe();
    this.addEventListeners();
    if (this.backend.inPlugin) this.watchdog.start();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const u of this.subs) u();
    this.subs = [];
    this.removeEventListeners();
    this.watchdog.stop();
    this.hints.cancel();
    this.tracker.finish();
    if (this.presence.active) this.backend.action('compressionCurve', { active: false });
  }

  // ---- parameters and state from the backend -------------------------------------------------

  private subscribe(): void {
    const b = this.backend;
    const bind = (id: string, apply: (v: number) => void) => {
      const p = b.param(id);
      this.subs.push(p.subscribe(apply));
      const v = p.get();
      if (v !== undefined) apply(v);
    };
    for (const side of ['start', 'end'] as const) {
      for (const f of BOOKEND_FIELDS)
        bind(bookendId(side, f), (v) => this.applyBookend(side, f, conv.bookendFromNormalised(f, v)));
    }
    bind('oversampling', (v) => (this.globals = { ...this.globals, quality: conv.qualityFromNormalised(v) }));
    bind('input', (v) => (this.globals = { ...this.globals, inGain: v }));
    bind('output', (v) => (this.globals = { ...this.globals, outGain: v }));
    bind('outputBalance', (v) => (this.globals = { ...this.globals, outputBalance: v }));
    bind('autoGain', (v) => (this.globals = { ...this.globals, autoGain: conv.autoGainToNormalised(v) }));
    bind('scExternal', (v) => (this.scExternal = v >= 0.5));
    bind('scAudition', (v) => (this.scAudition = v >= 0.5));
    bind('scGain', (v) => (this.scGain = conv.scGainFromNormalised(v)));
    bind('stereoMode', (v) => (this.stereoMode = Math.round(v)));
    bind('bypass', (v) => this.applyPower(conv.powerFromBypass(v)));
    bind('stageCount', (v) => this.applyStages(conv.stagesFromNormalised(v)));
    for (let band = 0; band < 6; band++) {
      for (const field of EQ_BAND_FIELDS)
        bind(eqParamId(band, field), (v) => this.applyBand(band, field, eqFromNormalised(field, v)));
    }
    this.updateReleaseTimes();
    this.subs.push(b.onState((s) => this.applyState(s)));
    this.subs.push(b.onAnalyzerFrame((batch) => this.onFrames(batch)));
    this.subs.push(b.onAnalyzerAlive(() => this.onAlive()));
    this.subs.push(b.onCompressionCurve((c) => this.onCurve(c)));
  }

  private applyBookend(side: Side, field: BookendField, value: number): void {
    const cur = side === 'start' ? this.start : this.end;
    if (cur[field] === value) return;
    const next = { ...cur, [field]: value };
    if (side === 'start') this.start = next;
    else this.end = next;
    if (field === 'release') this.updateReleaseTimes();
  }

  private updateReleaseTimes(): void {
    this.history.setReleaseTimes(
      SPECS.release.toPhysical(this.start.release),
      SPECS.release.toPhysical(this.end.release),
    );
  }

  private applyPower(power: boolean): void {
    this.power = power;
    if (!power) this.levelStart = this.levelStartR = this.levelEnd = this.levelEndR = this.levelSc = 0;
  }

  private applyStages(n: number): void {
    const count = Math.min(6, Math.max(1, n));
    this.stages = count;
    if (count === 1) this.openEnd = false;
  }

  private applyBand(band: number, field: EqBandField, value: EqBand[EqBandField]): void {
    const bands = this.scBands.slice();
    bands[band] = { ...bands[band], [field]: value };
    this.scBands = bands;
  }

  private applyMask(mask: number): void {
    this.scBandMask = mask;
    this.scBands = this.scBands.map((b, i) => ({ ...b, active: ((mask >> i) & 1) === 1 }));
  }

  applyState(s: HostState): void {
    if (s.slotAB !== undefined) this.slotAB = s.slotAB;
    if (s.scale !== undefined) this.scaleStep = s.scale;
    if (s.baseWidth !== undefined) this.windowWidth = s.baseWidth;
    if (s.windowHeight !== undefined) this.windowHeight = s.windowHeight;
    if (s.baseHeight !== undefined) this.scOpen = s.baseHeight > this.windowHeight;
    if (s.presetName !== undefined) this.preset = s.presetName;
    if (s.presetPath !== undefined) this.presetPath = s.presetPath;
    if (s.presetDirty !== undefined) this.presetDirty = s.presetDirty;
    if (s.presetPaths !== undefined) this.presetPaths = s.presetPaths;
    if (s.sampleRate !== undefined && s.sampleRate > 0) this.sampleRate = s.sampleRate;
    if (s.mono !== undefined) this.mono = s.mono;
    if (s.latencyMs !== undefined) this.latencyMs = s.latencyMs;
    if (s.analyzerRangeDb !== undefined) this.analyzerRangeDb = s.analyzerRangeDb;
    if (s.canUndo !== undefined) this.canUndo = s.canUndo;
    if (s.canRedo !== undefined) this.canRedo = s.canRedo;
    if (s.scBandMask !== undefined) this.applyMask(s.scBandMask);
    if (s.menuId !== undefined && s.menuIndex !== undefined && s.menuId === 'quality') {
      const q = Math.min(2, Math.max(0, Math.trunc(s.menuIndex)));
      this.globals = { ...this.globals, quality: q };
      this.setParam('oversampling', conv.qualityToNormalised(q));
    }
  }

  private nudge(): void {
    window.dispatchEvent(new Event('vx-analyzer-nudge'));
  }

  private onFrames(batch: AnalyzerBatch): void {
    this.watchdog.feed();
    this.history.append(batch, performance.now());
    const n = batch.input.length;
    const newest = n > 0 ? batch.input[n - 1] : 0;
    if (this.power) {
      this.levelStart = batch.inputStartL ?? newest;
      this.levelStartR = batch.inputStartR ?? this.levelStart;
      this.levelEnd = batch.inputEndL ?? this.levelStart;
      this.levelEndR = batch.inputEndR ?? this.levelStartR;
      this.levelSc = batch.sidechainLevel ?? newest;
    }
    this.nudge();
  }

  private onAlive(): void {
    this.watchdog.feed();
    this.nudge();
  }

  private onCurve(c: CompressionCurve): void {
    this.compressionCurve = c;
    this.nudge();
  }

  // ---- sending ---------------------------------------------------------------------------------

  /** Sets a parameter; a change outside an open page edit is its own undo step. */
  setParam(id: string, value: number): void {
    this.tracker.discrete(() => this.backend.param(id).set(value));
  }

  private sendResize(): void {
    this.backend.action('resize', {
      baseWidth: this.windowWidth,
      windowHeight: this.windowHeight,
      scale: this.scaleStep,
      baseHeight: this.scOpen ? Math.round(1.4 * this.windowHeight) : this.windowHeight,
    });
  }

  releaseKeyboard(): void {
    if (!this.backend.inPlugin) return;
    if (isTextField(deepActive())) return;
    this.backend.action('releaseKeyboard');
  }

  // ---- events from the children ----------------------------------------------------------------

  private onParam = (e: Event) => {
    const { side, param, value } = (e as CustomEvent<{ side: Side; param: BookendField; value: number }>)
      .detail;
    if (side !== 'start' && side !== 'end') return;
    this.applyBookend(side, param, value);
    this.setParam(bookendId(side, param), conv.bookendToNormalised(param, value));
  };

  private onGlobal = (e: Event) => {
    const { param, value } = (e as CustomEvent<{ param: string; value: number }>).detail;
    const id = conv.GLOBAL_PARAM_IDS[param];
    if (!id) return;
    const g = { ...this.globals };
    if (param === 'quality') g.quality = value;
    else if (param === 'input' || param === 'inGain') g.inGain = value;
    else if (param === 'output' || param === 'outGain') g.outGain = value;
    else if (param === 'outputBalance') g.outputBalance = value;
    else if (param === 'autoGain') g.autoGain = conv.autoGainToNormalised(value);
    this.globals = g;
    const v =
      param === 'quality'
        ? conv.qualityToNormalised(value)
        : param === 'autoGain'
          ? conv.autoGainToNormalised(value)
          : value;
    this.setParam(id, v);
  };

  private onScParam = (e: Event) => {
    const { param, value } = (e as CustomEvent<{ param: string; value: number }>).detail;
    switch (param) {
      case 'scExternal':
        this.scExternal = value >= 0.5;
        this.setParam('scExternal', value);
        break;
      case 'scAudition':
        this.scAudition = value >= 0.5;
        this.setParam('scAudition', value);
        break;
      case 'scGain':
        this.scGain = value;
        this.setParam('scGain', conv.scGainToNormalised(value));
        break;
      case 'stereoMode':
        this.stereoMode = Math.round(value);
        this.setParam('stereoMode', value);
        break;
    }
  };

  private onEqBand = (e: Event) => {
    const { index, changes } = (e as CustomEvent<{ index: number; changes: Partial<EqBand> }>).detail;
    if (!(index >= 0 && index < 6) || !changes) return;
    this.tracker.discrete(() => {
      for (const field of EQ_BAND_FIELDS) {
        if (changes[field] === undefined) continue;
        this.applyBand(index, field, changes[field] as EqBand[EqBandField]);
        this.backend.param(eqParamId(index, field)).set(eqToNormalised(field, changes[field]));
      }
    });
  };

  private onEqAdd = (e: Event) => {
    const { index, band } = (e as CustomEvent<{ index: number; band: Partial<EqBand> }>).detail;
    if (!(index >= 0 && index < 6) || !band) return;
    this.tracker.discrete(() => {
      for (const field of EQ_BAND_FIELDS) {
        const value = band[field] ?? this.scBands[index][field];
        this.applyBand(index, field, value);
        this.backend.param(eqParamId(index, field)).set(eqToNormalised(field, value));
      }
      this.sendMask(this.scBandMask | (1 << index));
    });
  };

  private onEqDelete = (e: Event) => {
    const { index } = (e as CustomEvent<{ index: number }>).detail;
    if (!(index >= 0 && index < 6)) return;
    this.tracker.discrete(() => this.sendMask(this.scBandMask & ~(1 << index)));
  };

  private sendMask(mask: number): void {
    this.applyMask(mask & 0x3f);
    this.backend.action('scBandMask', { mask: mask & 0x3f, inGesture: true });
  }

  private onOpenMenu = (e: Event) => {
    this.backend.action('menu', { ...(e as CustomEvent<Record<string, unknown>>).detail });
  };

  private onAction = (e: Event) => {
    const d = (e as CustomEvent<{ action: string } & Record<string, unknown>>).detail;
    const { action, ...fields } = d;
    switch (action) {
      case 'resize':
        if (typeof fields.scale === 'number') this.scaleStep = fields.scale;
        if (typeof fields.windowWidth === 'number' && typeof fields.windowHeight === 'number') {
          this.windowWidth = fields.windowWidth;
          this.windowHeight = fields.windowHeight;
        }
        this.sendResize();
        break;
      case 'ab':
        if (fields.slot !== 'A' && fields.slot !== 'B') break;
        if (fields.slot !== this.slotAB) {
          this.tracker.finish();
          this.backend.action('ab', { slot: fields.slot });
        }
        this.slotAB = fields.slot;
        break;
      case 'preset':
        this.tracker.finish();
        this.backend.action(
          'preset',
          typeof fields.path === 'string'
            ? { path: fields.path }
            : { step: typeof fields.step === 'number' ? fields.step : 1 },
        );
        break;
      case 'copy':
      case 'undo':
      case 'redo':
        this.tracker.finish();
        this.backend.action(action);
        break;
      case 'presetMenu':
      case 'resizeMenu':
        this.backend.action(action, {
          anchorX: fields.anchorX,
          anchorY: fields.anchorY,
          anchorWidth: fields.anchorWidth,
          anchorHeight: fields.anchorHeight,
        });
        break;
      case 'presetSave':
      case 'presetSaveAs':
      case 'presetRestore':
        this.tracker.finish();
        this.backend.action(action);
        break;
      case 'power':
        this.applyPower(fields.active === true);
        this.setParam('bypass', conv.powerToBypass(this.power));
        break;
      case 'sidechain':
        this.scOpen = fields.active === true;
        this.sendResize();
        break;
      case 'showHints':
        this.showHints = !this.showHints;
        writeShowHints(this.showHints);
        if (!this.showHints) {
          this.hints.cancel();
          this.activeHint = null;
        }
        break;
      case 'manual':
      case 'reportBug':
      case 'discord':
      case 'checkUpdates':
      case 'about':
        this.log.push(action);
        break;
    }
  };

  private onEditStart = () => this.tracker.beginContinuous();
  private onEditEnd = () => this.tracker.endContinuous();
  private onEditWheel = (e: Event) =>
    this.tracker.wheel((e as CustomEvent<{ source: unknown }>).detail?.source ?? e.target);

  private onCurvePresence = (e: Event) => {
    const { side, control, source, present } = (
      e as CustomEvent<{ side: Side; control: string; source: Source; present: boolean }>
    ).detail;
    const changed = this.presence.report(side, control, source, present);
    this.syncPresence(changed);
  };

  private syncPresence(changed: boolean): void {
    this.curveSide = this.presence.side;
    this.curveChainLevel = this.presence.chainLevel;
    if (changed) {
      this.curveActive = this.presence.active;
      this.backend.action('compressionCurve', { active: this.curveActive });
    }
  }

  private onBookendFocus = (e: Event) => {
    const { side, source, present } = (e as CustomEvent<{ side: Side; source: Source; present: boolean }>)
      .detail;
    this.bookendFocus.report(side, source, present);
    this.focusedBookend = this.bookendFocus.focused;
  };

  private onHint = (e: Event) => {
    const key = (e as CustomEvent<{ key: string | null }>).detail?.key ?? null;
    this.hints.report(key, this.showHints);
  };

  private onToggle = (e: Event) => {
    const open = (e as CustomEvent<{ open: boolean }>).detail.open;
    const side = (e.target as HTMLElement).getAttribute('side');
    if (side === 'start') this.openStart = open;
    else if (side === 'end' && this.stages > 1) this.openEnd = open;
  };

  private onStages = (e: Event) => {
    e.stopPropagation();
    const n = (e as CustomEvent<{ value: number }>).detail.value;
    this.applyStages(n);
    this.setParam('stageCount', conv.stagesToNormalised(this.stages));
  };

  private onAnalyzerRange = (e: Event) => {
    const db = (e as CustomEvent<{ windowDb: number }>).detail?.windowDb;
    if (db !== 12 && db !== 24 && db !== 48) return;
    this.analyzerRangeDb = db;
    this.backend.action('analyzerRange', { db });
  };

  // ---- window listeners: keyboard, pointer, focus, cursor ---------------------------------------

  private onPointerDownCapture = () => this.tracker.finish();

  private onKeyDown = (e: KeyboardEvent) => {
    if (isTextField(e.composedPath()[0])) return;
    const mac = isMac();
    const mod = mac ? e.metaKey : e.ctrlKey;
    const key = e.key.toLowerCase();
    if (mod && !e.altKey && key === 'z') {
      e.preventDefault();
      e.stopPropagation();
      this.tracker.finish();
      this.backend.action(e.shiftKey ? 'redo' : 'undo');
    } else if (!mac && e.ctrlKey && !e.altKey && key === 'y') {
      e.preventDefault();
      e.stopPropagation();
      this.tracker.finish();
      this.backend.action('redo');
    } else if (e.key === 'Tab') {
      this.releaseKeyboard();
    } else if (e.key === 'Escape' && this.scOpen) {
      this.scOpen = false;
      this.sendResize();
    }
  };

  private onPointerUp = (e: PointerEvent) => {
    this.clearPointerPresence();
    const path = e.composedPath();
    if (isTextField(path[0])) return;
    for (const n of path) {
      if (n instanceof HTMLButtonElement || (this.backend.inPlugin && n instanceof HTMLSelectElement)) {
        n.blur();
        break;
      }
    }
    setTimeout(() => this.releaseKeyboard());
  };

  private clearPointerPresence = () => {
    this.bookendFocus.clearPointer();
    this.focusedBookend = this.bookendFocus.focused;
    this.syncPresence(this.presence.clearPointer());
  };

  private onFocusOut = (e: FocusEvent) => {
    if (isTextField(e.composedPath()[0])) queueMicrotask(() => this.releaseKeyboard());
  };

  private onContextMenu = (e: MouseEvent) => {
    if (!isTextField(e.composedPath()[0])) e.preventDefault();
  };

  private onPointerMove = (e: PointerEvent) => {
    let el = document.elementFromPoint(e.clientX, e.clientY);
    while (el && el.shadowRoot) {
      const inner = el.shadowRoot.elementFromPoint(e.clientX, e.clientY);
      if (!inner || inner === el) break;
      el = inner;
    }
    this.sendCursor(el ? normaliseCursor(getComputedStyle(el).cursor) : 'default');
  };

  private onPointerLeaveDoc = () => this.sendCursor('default');

  private sendCursor(cursor: string): void {
    if (cursor === this.lastCursor) return;
    this.lastCursor = cursor;
    this.backend.action('cursor', { cursor });
  }

  private readonly hostListeners: Array<[string, EventListener]> = [
    ['vx-param', this.onParam],
    ['vx-global', this.onGlobal],
    ['vx-sc-param', this.onScParam],
    ['vx-eq-band', this.onEqBand],
    ['vx-eq-add', this.onEqAdd],
    ['vx-eq-delete', this.onEqDelete],
    ['vx-open-menu', this.onOpenMenu],
    ['vx-action', this.onAction],
    ['vx-edit-start', this.onEditStart],
    ['vx-edit-end', this.onEditEnd],
    ['vx-edit-wheel', this.onEditWheel],
    ['vx-curve-presence', this.onCurvePresence],
    ['vx-bookend-focus', this.onBookendFocus],
    ['vx-hint', this.onHint],
    ['vx-release-keyboard', () => this.releaseKeyboard()],
    ['vx-analyzer-range', this.onAnalyzerRange],
  ];

  private addEventListeners(): void {
    for (const [type, fn] of this.hostListeners) this.addEventListener(type, fn);
    this.addEventListener('pointerdown', this.onPointerDownCapture, true);
    window.addEventListener('keydown', this.onKeyDown);
    window.addEventListener('pointerup', this.onPointerUp, true);
    window.addEventListener('pointercancel', this.clearPointerPresence, true);
    window.addEventListener('lostpointercapture', this.clearPointerPresence, true);
    window.addEventListener('focusout', this.onFocusOut, true);
    window.addEventListener('contextmenu', this.onContextMenu, true);
    if (this.backend.inPlugin) {
      document.addEventListener('pointermove', this.onPointerMove, true);
      document.documentElement.addEventListener('pointerleave', this.onPointerLeaveDoc);
      window.addEventListener('blur', this.onPointerLeaveDoc);
    }
  }

  private removeEventListeners(): void {
    for (const [type, fn] of this.hostListeners) this.removeEventListener(type, fn);
    this.removeEventListener('pointerdown', this.onPointerDownCapture, true);
    window.removeEventListener('keydown', this.onKeyDown);
    window.removeEventListener('pointerup', this.onPointerUp, true);
    window.removeEventListener('pointercancel', this.clearPointerPresence, true);
    window.removeEventListener('lostpointercapture', this.clearPointerPresence, true);
    window.removeEventListener('focusout', this.onFocusOut, true);
    window.removeEventListener('contextmenu', this.onContextMenu, true);
    document.removeEventListener('pointermove', this.onPointerMove, true);
    document.documentElement.removeEventListener('pointerleave', this.onPointerLeaveDoc);
    window.removeEventListener('blur', this.onPointerLeaveDoc);
  }

  protected override willUpdate(changed: PropertyValues): void {
    if (changed.has('stages') && this.stages === 1) this.openEnd = false;
  }

  // ---- rendering -------------------------------------------------------------------------------

  override render() {
    const frameHeight = this.scOpen ? Math.round(1.4 * this.windowHeight) : this.windowHeight;
    const contentHeight = this.windowHeight - 2 * (LAYOUT.bar + LAYOUT.gap);
    const startColor = TYPE_COLORS[this.start.type] ?? TYPE_COLORS[1];
    const endColor = TYPE_COLORS[this.end.type] ?? TYPE_COLORS[0];
    const frameStyle = {
      zoom: String(this.scaleStep),
      width: `${this.windowWidth}px`,
      height: `${frameHeight}px`,
      '--vx-content-height': `${contentHeight}px`,
      '--vx-sc-top': `${this.windowHeight - LAYOUT.bar}px`,
      '--vx-sc-height': `${Math.round(1.4 * this.windowHeight) - this.windowHeight}px`,
      '--vx-accent-start': startColor,
      '--vx-accent-end': endColor,
    };
    const oneStage = this.stages === 1;
    const curveThresholdDb = SPECS.threshold.toPhysical(
      (this.curveSide === 'start' ? this.start : this.end).threshold,
    );
    return html`<div class="frame ${this.power ? '' : 'bypassed'}" style=${styleMap(frameStyle)}>
      <div class="region top">
        <vx-top-bar
          .slotAB=${this.slotAB}
          .preset=${this.preset + (this.presetDirty ? '*' : '')}
          .presetPaths=${this.presetPaths}
          .activePresetPath=${this.presetPath}
          .nativeMenus=${this.backend.inPlugin}
          .canUndo=${this.canUndo}
          .canRedo=${this.canRedo}
          .scale=${this.scaleStep}
          .windowWidth=${this.windowWidth}
          .power=${this.power}
          .showHints=${this.showHints}
          .hint=${this.showHints ? hintFor(this.activeHint) : null}
          .bookendWidth=${LAYOUT.bookend}
        ></vx-top-bar>
      </div>
      <div class="region bookend start dim">
        <vx-bookend
          side="start"
          .accent=${startColor}
          .values=${this.start}
          .level=${this.levelStart}
          .levelR=${this.levelStartR}
        ></vx-bookend>
      </div>
      <div class="region analyser dim" @vx-toggle=${this.onToggle}>
        <vx-drawer side="start" .open=${this.openStart}>
          <vx-bookend-drawer
            side="start"
            .accent=${startColor}
            .values=${this.start}
            .latencyMs=${this.latencyMs}
            .mono=${this.mono}
            .stereoMode=${this.stereoMode}
          ></vx-bookend-drawer>
        </vx-drawer>
        <div class="display">
          <vx-analyzer
            .history=${this.history}
            .accentStart=${TYPE_HEX[this.start.type] ?? TYPE_HEX[1]}
            .accentEnd=${TYPE_HEX[this.end.type] ?? TYPE_HEX[0]}
            .windowDb=${this.analyzerRangeDb}
            .uiScale=${this.scaleStep}
            .focusedSide=${this.focusedBookend}
            .curveChainLevel=${this.curveChainLevel}
            .compressionCurve=${this.compressionCurve}
            .curveActive=${this.curveActive}
            .curveSide=${this.curveSide}
            .curveThresholdDb=${curveThresholdDb}
            .notchWidth=${PLATE_SIZE.width}
            .notchHeight=${PLATE_SIZE.height}
          ></vx-analyzer>
          <vx-stages
            class="notch"
            .value=${this.stages}
            .accentStart=${startColor}
            .accentEnd=${endColor}
            @vx-select=${this.onStages}
          ></vx-stages>
        </div>
        <vx-drawer side="end" .open=${this.openEnd && !oneStage} .disabled=${oneStage}>
          <vx-bookend-drawer
            side="end"
            .accent=${endColor}
            .values=${this.end}
            .latencyMs=${this.latencyMs}
            .mono=${this.mono}
            .stereoMode=${this.stereoMode}
          ></vx-bookend-drawer>
        </vx-drawer>
      </div>
      <div class="region bookend end dim ${oneStage ? 'disabled' : ''}" aria-disabled=${String(oneStage)}>
        <vx-bookend
          side="end"
          .accent=${endColor}
          .values=${this.end}
          .level=${this.levelEnd}
          .levelR=${this.levelEndR}
        ></vx-bookend>
      </div>
      <div
        class="region bottom dim ${this.scOpen ? 'panel-open' : ''}"
        style="top:${frameHeight - LAYOUT.bar}px"
      >
        <vx-bottom-bar
          .sidechain=${this.scOpen}
          .external=${this.scExternal}
          .scLevel=${this.levelSc}
          .mono=${this.mono}
          .stereoMode=${this.stereoMode}
          .quality=${this.globals.quality}
          .inGain=${this.globals.inGain}
          .outGain=${this.globals.outGain}
          .outputBalance=${this.globals.outputBalance}
          .autoGain=${this.globals.autoGain >= 0.5}
          .nativeMenu=${this.backend.inPlugin}
        ></vx-bottom-bar>
      </div>
      ${
        this.scOpen
          ? html`<div class="region sidechain dim">
              <vx-sc-panel
                .external=${this.scExternal}
                .audition=${this.scAudition}
                .gain=${this.scGain}
                .eq=${this.scBands}
                .sampleRate=${this.sampleRate}
              ></vx-sc-panel>
            </div>`
          : nothing
      }
    </div>`;
  }
}

function readShowHints(): boolean {
  try {
    return localStorage.getItem('vantor.show-hints') !== 'false';
  } catch {
    return true;
  }
}

function writeShowHints(on: boolean): void {
  try {
    localStorage.setItem('vantor.show-hints', on ? 'true' : 'false');
  } catch {
    /* storage errors are ignored */
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-app': VxApp;
  }
}
