import { LitElement, css, html, nothing } from 'lit';
import { customElement, property, query, queryAll, state } from 'lit/decorators.js';
import { fire } from '../controls/events';
import { getBackend } from '../bridge/adapter';
import '../controls/vx-icon';
import '../controls/vx-slider';
import { defaultEqBands, type EqBand } from './eq-band';
import { parseSpectrumBody } from './sc-spectrum';
import type { EqNodeHoverDetail } from './vx-eq';
import './vx-eq';

export type ScParam = 'scAudition' | 'scExternal' | 'scGain';

export interface ScParamDetail {
  param: ScParam;
  value: number;
}

/** The bar makes way for a node this close to its controls … */
const BAR_CLEARANCE = 16;
/** … after the node has stayed there this long. */
const BAR_HIDE_DELAY_MS = 250;
const TRIM_RANGE_DB = 24;

/** Distance from a point to a rectangle (0 inside). */
function distanceToRect(x: number, y: number, r: DOMRect): number {
  const dx = Math.max(r.left - x, 0, x - r.right);
  const dy = Math.max(r.top - y, 0, y - r.bottom);
  return Math.hypot(dx, dy);
}

/**
 * The sidechain panel below the analyser: the detector equaliser's graph
 * over the live sidechain spectrum, with a floating bar for audition,
 * source and external trim. Polls "/sc-fft" while connected, one request at
 * a time.
 *
 * @fires vx-sc-param - { param, value }: scAudition and scExternal as 0/1, scGain in dB
 */
@customElement('vx-sc-panel')
export class VxScPanel extends LitElement {
  static override styles = css`
    :host {
      display: block;
      box-sizing: border-box;
      height: 100%;
      padding: 12px;
      color: var(--vx-ink);
      font: 600 11px/1.2 var(--vx-font);
    }
    .graph {
      position: relative;
      height: 100%;
      border-radius: var(--vx-radius);
      background: var(--vx-analyzer-bg);
    }
    vx-eq {
      position: absolute;
      inset: 0;
    }
    .bar {
      position: absolute;
      top: 20px;
      left: 20px;
      right: 20px;
      height: var(--vx-control-height);
      display: flex;
      align-items: center;
      justify-content: space-between;
      pointer-events: none;
      transition: opacity 0.16s var(--vx-ease);
      z-index: 2;
    }
    .bar.hidden {
      opacity: 0;
    }
    .bar.hidden .group {
      pointer-events: none;
    }
    .group {
      display: flex;
      align-items: center;
      gap: 8px;
      height: 100%;
      pointer-events: auto;
    }
    button {
      display: inline-flex;
      align-items: center;
      justify-content: center;
      gap: 5px;
      height: var(--vx-control-height);
      padding: 0 11px;
      border: none;
      border-radius: var(--vx-radius-pill);
      background: var(--vx-control-bg);
      color: var(--vx-ink);
      font: 600 11px var(--vx-font);
      cursor: pointer;
      transition:
        background var(--vx-dur) var(--vx-ease),
        color var(--vx-dur) var(--vx-ease);
    }
    button:hover {
      background: var(--vx-control-hover);
    }
    button.audition {
      width: var(--vx-control-height);
      padding: 0;
    }
    button[aria-pressed='true'] {
      background: var(--vx-ink);
      color: var(--vx-bg);
    }
    .source {
      display: inline-flex;
      height: 100%;
      padding: 0;
      border-radius: var(--vx-radius-pill);
      background: var(--vx-control-bg);
    }
    .source button {
      background: transparent;
    }
    .source button[aria-pressed='true'] {
      background: var(--vx-ink);
    }
    .trim {
      padding: 0 12px;
      border-radius: var(--vx-radius-pill);
      background: rgb(248 248 250 / 0.88);
      --vx-slider-label-width: 52px;
    }
  `;

  /** External key input in use. */
  @property({ type: Boolean }) external = false;
  @property({ type: Boolean }) audition = false;
  /** External trim in dB. */
  @property({ type: Number }) gain = 0;
  @property({ attribute: false }) eq: EqBand[] = defaultEqBands();
  @property({ type: Number }) sampleRate = 48000;
  /** Where the spectrum comes from: the body of "/sc-fft", or null when the request failed. */
  @property({ attribute: false }) spectrumSource: () => Promise<ArrayBuffer | null> = () =>
    getBackend().fetchSpectrum();

  @state() private spectrum: Float32Array | null = null;
  @state() private spectrumRate = 0;
  @state() private barHidden = false;

  @query('.bar') private bar!: HTMLElement;
  @queryAll('.group') private groups!: NodeListOf<HTMLElement>;

  /** Bumped on every (re)connection so a stale poll loop ends. */
  private pollGeneration = 0;
  private pointerOnBar = false;
  private hideTimer: ReturnType<typeof setTimeout> | null = null;

  override connectedCallback(): void {
    super.connectedCallback();
    this.poll(++this.pollGeneration);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.pollGeneration++;
    this.cancelHide();
  }

  /** At most one request outstanding; the next starts on the animation frame after it finished. */
  private async poll(generation: number): Promise<void> {
    let body: ArrayBuffer | null = null;
    try {
      body = await this.spectrumSource();
    } catch {
      body = null;
    }
    if (generation !== this.pollGeneration) return;
    const parsed = parseSpectrumBody(body);
    if (parsed) {
      this.spectrum = parsed.bins;
      this.spectrumRate = parsed.rate;
    }
    requestAnimationFrame(() => {
      if (generation === this.pollGeneration) this.poll(generation);
    });
  }

  override render() {
    const trim = Math.min(TRIM_RANGE_DB, Math.max(-TRIM_RANGE_DB, this.gain));
    return html`
      <div class="graph" @pointerleave=${this.showBar}>
        <vx-eq
          .values=${this.eq}
          .sampleRate=${this.sampleRate}
          .spectrum=${this.spectrum}
          .spectrumRate=${this.spectrumRate}
          @vx-eq-nodehover=${this.onNodeHover}
        ></vx-eq>
        <div
          class="bar ${this.barHidden ? 'hidden' : ''}"
          @pointerenter=${this.onBarEnter}
          @pointerleave=${() => (this.pointerOnBar = false)}
        >
          <div class="group">
            <button
              class="audition"
              aria-label="Audition sidechain"
              title="Audition sidechain"
              aria-pressed=${this.audition ? 'true' : 'false'}
              @click=${() => this.setParam('scAudition', this.audition ? 0 : 1)}
            >
              <vx-icon name="headphones" size="15"></vx-icon>
            </button>
            <div class="source" role="group" aria-label="Sidechain source">
              <button
                aria-pressed=${this.external ? 'false' : 'true'}
                title="Internal sidechain"
                @click=${() => this.setSource(false)}
              >
                <vx-icon name="activity" size="14"></vx-icon>IN
              </button>
              <button
                aria-pressed=${this.external ? 'true' : 'false'}
                title="External sidechain"
                @click=${() => this.setSource(true)}
              >
                <vx-icon name="plug" size="14"></vx-icon>EX
              </button>
            </div>
          </div>
          ${
            this.external
              ? html`<div class="group trim">
                  <vx-slider
                    inline
                    bipolar
                    label="TRIM"
                    .width=${120}
                    .value=${(trim + TRIM_RANGE_DB) / (2 * TRIM_RANGE_DB)}
                    .defaultValue=${0.5}
                    display=${`${trim.toFixed(1)} dB`}
                    entry="gain"
                    accent="var(--vx-ink-soft)"
                    @vx-input=${this.onTrimInput}
                  ></vx-slider>
                </div>`
              : nothing
          }
        </div>
      </div>
    `;
  }

  private setParam(param: ScParam, value: number): void {
    fire(this, 'vx-edit-start');
    fire<ScParamDetail>(this, 'vx-sc-param', { param, value });
    fire(this, 'vx-edit-end');
  }

  private setSource(external: boolean): void {
    if (external !== this.external) this.setParam('scExternal', external ? 1 : 0);
  }

  private onTrimInput(e: CustomEvent<{ value: number }>): void {
    // The slider speaks normalised values; the shell wants the trim in dB.
    e.stopPropagation();
    fire<ScParamDetail>(this, 'vx-sc-param', {
      param: 'scGain',
      value: e.detail.value * 2 * TRIM_RANGE_DB - TRIM_RANGE_DB,
    });
  }

  private onNodeHover(e: CustomEvent<EqNodeHoverDetail>): void {
    const node = e.detail;
    const near =
      node !== null &&
      [...this.groups].some(
        (group) =>
          distanceToRect(node.x, node.y, group.getBoundingClientRect()) <= BAR_CLEARANCE * this.zoom(),
      );
    if (!near) {
      this.showBar();
      return;
    }
    if (this.barHidden || this.hideTimer !== null || this.pointerOnBar) return;
    this.hideTimer = setTimeout(() => {
      this.hideTimer = null;
      if (!this.pointerOnBar) this.barHidden = true;
    }, BAR_HIDE_DELAY_MS);
  }

  private onBarEnter(): void {
    this.pointerOnBar = true;
    this.cancelHide();
  }

  private readonly showBar = () => {
    this.cancelHide();
    this.barHidden = false;
  };

  private cancelHide(): void {
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = null;
  }

  /** Page pixels per layout pixel (the shell zooms the whole frame). */
  private zoom(): number {
    const width = this.bar?.offsetWidth ?? 0;
    return width > 0 ? this.bar.getBoundingClientRect().width / width : 1;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-sc-panel': VxScPanel;
  }
  interface HTMLElementEventMap {
    'vx-sc-param': CustomEvent<ScParamDetail>;
  }
}
