import { LitElement, css, html, nothing } from 'lit';
import { customElement, property, state } from 'lit/decorators.js';
import { fire } from '../controls/events';
import { formatBalance, formatGain } from '../values/formats';
import '../controls/vx-knob';
import '../controls/vx-slider';
import '../controls/vx-focus';
import '../controls/vx-pill';

/** The pop-up closes this long after the pointer left both the trigger and the pop-up. */
export const OUTPUT_CLOSE_DELAY_MS = 260;

/**
 * The output controls: a trigger pill with stereo mode, trims and auto gain, and a hover
 * pop-up with the balance, the IN and OUT trims, the stereo mode and auto gain pills.
 *
 * @fires vx-global { param: inGain | outGain | outputBalance | autoGain, value }
 * @fires vx-sc-param { param: "stereoMode", value }
 */
@customElement('vx-output-controls')
export class VxOutputControls extends LitElement {
  static override styles = css`
    :host {
      display: inline-block;
      position: relative;
    }
    .trigger {
      all: unset;
      box-sizing: border-box;
      min-width: 144px;
      height: var(--vx-control-height);
      padding: 0 5px 0 13px;
      display: inline-flex;
      align-items: center;
      justify-content: flex-end;
      gap: 9px;
      border-radius: var(--vx-radius-pill);
      background: var(--vx-control-bg);
      font: 600 11px/1 var(--vx-font);
      color: var(--vx-ink);
      cursor: pointer;
      white-space: nowrap;
      font-variant-numeric: tabular-nums;
      transition: background var(--vx-dur) var(--vx-ease);
    }
    .trigger:hover,
    :host([open]) .trigger {
      background: var(--vx-control-hover);
    }
    .trigger:focus-visible {
      box-shadow:
        0 0 0 2px var(--vx-bg),
        0 0 0 4px var(--vx-ink-faint);
    }
    .mode {
      color: var(--vx-ink-soft);
    }
    .ag {
      padding: 4px 6px;
      border-radius: var(--vx-radius-pill);
      font-size: 9px;
      letter-spacing: 0.04em;
      border: 1px solid var(--vx-rule);
      color: var(--vx-ink-soft);
    }
    .ag.on {
      background: var(--vx-ink);
      border-color: var(--vx-ink);
      color: var(--vx-bg);
    }
    .pop {
      position: absolute;
      right: 0;
      bottom: 0;
      width: 190px;
      height: 130px;
      box-sizing: border-box;
      padding: 12px 14px 10px;
      border-radius: 20px;
      background: #fff;
      box-shadow: var(--vx-popover-shadow);
      z-index: 50;
      display: flex;
      flex-direction: column;
      align-items: center;
      justify-content: space-between;
      animation: pop-in var(--vx-dur) var(--vx-ease);
    }
    /* Mono input: no balance row, so the pop-up holds just the two trims. */
    .pop.mono {
      height: auto;
    }
    @keyframes pop-in {
      from {
        opacity: 0;
        transform: translateY(4px);
      }
    }
    .units {
      display: flex;
      gap: 14px;
      justify-content: center;
      width: 100%;
    }
    .unit {
      display: flex;
      align-items: flex-end;
      gap: 4px;
    }
    .unit vx-pill {
      margin-bottom: 2px;
    }
  `;

  @property({ type: Boolean }) mono = false;
  @property({ type: Number }) stereoMode = 0;
  @property({ type: Number }) inGain = 0.5;
  @property({ type: Number }) outGain = 0.5;
  @property({ type: Number }) outputBalance = 0.5;
  @property({ type: Boolean }) autoGain = true;
  @property({ type: Boolean, reflect: true }) open = false;
  @state() private pinned = false;

  private over = { trigger: false, pop: false };
  private closeTimer: ReturnType<typeof setTimeout> | null = null;

  private outside = (e: PointerEvent) => {
    if (this.open && !e.composedPath().includes(this)) this.close();
  };

  private keys = (e: KeyboardEvent) => {
    if (e.key === 'Escape' && this.open) this.close();
  };

  override connectedCallback(): void {
    super.connectedCallback();
    window.addEventListener('pointerdown', this.outside, true);
    window.addEventListener('keydown', this.keys);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    window.removeEventListener('pointerdown', this.outside, true);
    window.removeEventListener('keydown', this.keys);
    this.cancelClose();
  }

  private cancelClose(): void {
    if (this.closeTimer !== null) clearTimeout(this.closeTimer);
    this.closeTimer = null;
  }

  private show(): void {
    this.cancelClose();
    this.open = true;
  }

  private close(): void {
    this.cancelClose();
    this.open = false;
    this.pinned = false;
  }

  private scheduleClose(): void {
    if (this.over.trigger || this.over.pop || this.pinned || this.matches(':focus-within')) return;
    this.cancelClose();
    this.closeTimer = setTimeout(() => {
      this.closeTimer = null;
      if (!this.over.trigger && !this.over.pop && !this.pinned) this.open = false;
    }, OUTPUT_CLOSE_DELAY_MS);
  }

  private enter(part: 'trigger' | 'pop'): void {
    this.over[part] = true;
    this.show();
  }

  private leave(part: 'trigger' | 'pop'): void {
    this.over[part] = false;
    this.scheduleClose();
  }

  private onTriggerDown(e: PointerEvent): void {
    if (e.pointerType === 'touch' || e.pointerType === 'pen') {
      this.pinned = true;
      this.show();
    }
  }

  private onTriggerClick(e: MouseEvent): void {
    if (e.detail === 0) {
      this.pinned = true;
      this.show();
    }
  }

  private onFocusOut(e: FocusEvent): void {
    const to = e.relatedTarget as Node | null;
    if (to && (this.contains(to) || this.shadowRoot?.contains(to))) return;
    this.pinned = false;
    this.scheduleClose();
  }

  private global(param: string) {
    return (e: CustomEvent<{ value: number }>) => {
      e.stopPropagation();
      fire(this, 'vx-global', { param, value: e.detail.value });
    };
  }

  override render() {
    const ms = this.stereoMode >= 1;
    return html`<button
        class="trigger"
        type="button"
        aria-label="Open output controls"
        aria-expanded=${String(this.open)}
        @pointerenter=${() => this.enter('trigger')}
        @pointerleave=${() => this.leave('trigger')}
        @pointerdown=${this.onTriggerDown}
        @click=${this.onTriggerClick}
        @focusin=${() => this.show()}
        @focusout=${this.onFocusOut}
      >
        ${this.mono ? nothing : html`<span class="mode">${ms ? 'M/S' : 'L/R'}</span>`}
        <span>${formatGain(this.inGain)}</span>
        <span>${formatGain(this.outGain)}</span>
        <span class="ag ${this.autoGain ? 'on' : ''}">AG</span>
      </button>
      ${
        this.open
          ? html`<div
              class="pop ${this.mono ? 'mono' : ''}"
              role="dialog"
              aria-label="Output controls"
              @pointerenter=${() => this.enter('pop')}
              @pointerleave=${() => this.leave('pop')}
              @focusin=${() => this.show()}
              @focusout=${this.onFocusOut}
            >
              ${
                this.mono
                  ? nothing
                  : ms
                    ? html`<vx-focus
                        label="BALANCE"
                        hint="outputBalance"
                        midSide
                        .width=${74}
                        .value=${this.outputBalance}
                        .display=${formatBalance(this.outputBalance, true)}
                        .accent=${'var(--vx-ink-soft)'}
                        @vx-input=${this.global('outputBalance')}
                      ></vx-focus>`
                    : html`<vx-slider
                        label="BALANCE"
                        hint="outputBalance"
                        bipolar
                        entry="focus"
                        .width=${74}
                        .value=${this.outputBalance}
                        .defaultValue=${0.5}
                        .display=${formatBalance(this.outputBalance)}
                        .accent=${'var(--vx-ink-soft)'}
                        @vx-input=${this.global('outputBalance')}
                      ></vx-slider>`
              }
              <div class="units">
                <div class="unit">
                  <vx-knob
                    size="sm"
                    label="IN"
                    hint="inGain"
                    entry="gain"
                    .value=${this.inGain}
                    .defaultValue=${0.5}
                    .display=${formatGain(this.inGain)}
                    .accent=${'var(--vx-ink-soft)'}
                    .body=${'var(--vx-ink-soft)'}
                    @vx-input=${this.global('inGain')}
                  ></vx-knob>
                  ${
                    this.mono
                      ? nothing
                      : html`<vx-pill
                          variant="compact"
                          hint="stereoMode"
                          label="Switch stereo mode"
                          @vx-click=${() => fire(this, 'vx-sc-param', { param: 'stereoMode', value: 1 - (ms ? 1 : 0) })}
                          >${ms ? 'M/S' : 'L/R'}</vx-pill
                        >`
                  }
                </div>
                <div class="unit">
                  <vx-knob
                    size="sm"
                    label="OUT"
                    hint="outGain"
                    entry="gain"
                    .value=${this.outGain}
                    .defaultValue=${0.5}
                    .display=${formatGain(this.outGain)}
                    .accent=${'var(--vx-ink-soft)'}
                    .body=${'var(--vx-ink-soft)'}
                    @vx-input=${this.global('outGain')}
                  ></vx-knob>
                  <vx-pill
                    variant="compact"
                    toggle
                    hint="autoGain"
                    label="Auto Gain"
                    .active=${this.autoGain}
                    @vx-click=${(e: CustomEvent<{ active: boolean }>) => fire(this, 'vx-global', { param: 'autoGain', value: e.detail.active ? 1 : 0 })}
                    >AG</vx-pill
                  >
                </div>
              </div>
            </div>`
          : nothing
      }`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-output-controls': VxOutputControls;
  }
}
