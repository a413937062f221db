import { css, html } from 'lit';
import { customElement, property, state } from 'lit/decorators.js';
import { BookendPanel } from './bookend-panel';
import { BOOKEND_DEFAULTS, SPECS } from '../values/specs';
import { formatBalance, formatDrive, formatLook, formatPct } from '../values/formats';
import '../controls/vx-slider';
import '../controls/vx-focus';
import '../controls/vx-group-label';

/** The latency pop-up text: one decimal below 10 ms, none above. */
export const latencyText = (ms: number) => `${ms < 10 ? ms.toFixed(1) : ms.toFixed(0)} ms`;

/**
 * A bookend's drawer content: groups "shape" (knee, drive), "time" (look) and "stereo"
 * (link, focus).
 *
 * @fires vx-param { side, param, value }
 */
@customElement('vx-bookend-drawer')
export class VxBookendDrawer extends BookendPanel {
  static override styles = css`
    :host {
      display: flex;
      flex-direction: column;
      gap: 24px;
      width: 74px;
    }
    .group {
      display: flex;
      flex-direction: column;
      gap: 14px;
    }
    vx-group-label {
      margin-bottom: -6px;
    }
    .look {
      position: relative;
    }
    .pop {
      position: absolute;
      top: calc(100% + 6px);
      left: 50%;
      transform: translateX(-50%);
      padding: 5px 8px;
      border-radius: 8px;
      background: #fff;
      box-shadow: var(--vx-popover-shadow);
      font: 600 10px/1.2 var(--vx-font);
      color: var(--vx-ink-soft);
      white-space: nowrap;
      text-align: center;
      pointer-events: none;
      z-index: 3;
    }
    .pop b {
      display: block;
      color: var(--vx-ink);
      font-size: 11px;
      font-variant-numeric: tabular-nums;
    }
  `;

  @property({ type: Number }) latencyMs = 0;
  @property({ type: Boolean }) mono = false;
  @property({ type: Number }) stereoMode = 0;
  @state() private overLook = false;

  override render() {
    const v = this.values;
    const kn = this.reporter.curveHandlers('knee');
    const midSide = this.stereoMode >= 1;
    const ahead = SPECS.look.toPhysical(v.look) < -0.001;
    return html`<div class="group">
        <vx-group-label text="shape"></vx-group-label>
        <vx-slider
          label="KNEE"
          hint="knee"
          entry="knee"
          .width=${74}
          .value=${v.knee}
          .display=${formatPct(v.knee)}
          .defaultValue=${BOOKEND_DEFAULTS.knee}
          .accent=${this.accent}
          @vx-input=${this.onInput('knee')}
          @pointerenter=${kn.enter}
          @pointerleave=${kn.leave}
          @pointerdown=${kn.down}
          @focusin=${kn.focusin}
          @focusout=${kn.focusout}
          @vx-edit-start=${kn.editStart}
          @vx-edit-end=${kn.editEnd}
        ></vx-slider>
        <vx-slider
          label="DRIVE"
          hint="drive"
          entry="drive"
          .width=${74}
          .value=${v.drive}
          .display=${formatDrive(v.drive)}
          .defaultValue=${BOOKEND_DEFAULTS.drive}
          .accent=${this.accent}
          .disabled=${v.type === 0}
          @vx-input=${this.onInput('drive')}
        ></vx-slider>
      </div>
      <div class="group">
        <vx-group-label text="time"></vx-group-label>
        <div
          class="look"
          @pointerenter=${() => (this.overLook = true)}
          @pointerleave=${() => (this.overLook = false)}
        >
          <vx-slider
            label="LOOK"
            hint="look"
            entry="look"
            bipolar
            .width=${74}
            .value=${v.look}
            .display=${formatLook(v.look)}
            .defaultValue=${BOOKEND_DEFAULTS.look}
            .accent=${this.accent}
            @vx-input=${this.onInput('look')}
          ></vx-slider>
          ${this.overLook && ahead ? html`<div class="pop" role="status">Latency<b>${latencyText(this.latencyMs)}</b></div>` : null}
        </div>
      </div>
      <div class="group">
        <vx-group-label text="stereo"></vx-group-label>
        <vx-slider
          label="LINK"
          hint="link"
          entry="link"
          .width=${74}
          .value=${v.link}
          .display=${formatPct(v.link)}
          .defaultValue=${BOOKEND_DEFAULTS.link}
          .accent=${this.accent}
          .disabled=${this.mono}
          @vx-input=${this.onInput('link')}
        ></vx-slider>
        <vx-focus
          label="FOCUS"
          hint="focus"
          .width=${74}
          .midSide=${midSide}
          .value=${v.focus}
          .display=${formatBalance(v.focus, midSide)}
          .defaultValue=${BOOKEND_DEFAULTS.focus}
          .accent=${this.accent}
          .disabled=${this.mono}
          @vx-input=${this.onInput('focus')}
        ></vx-focus>
      </div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-bookend-drawer': VxBookendDrawer;
  }
}
