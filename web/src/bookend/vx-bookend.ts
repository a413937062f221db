import { css, html } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { fire } from '../controls/events';
import { BookendPanel } from './bookend-panel';
import { BOOKEND_DEFAULTS } from '../values/specs';
import { formatAttack, formatDb, formatPct, formatRatio, formatRelease } from '../values/formats';
import '../controls/vx-knob';
import '../controls/vx-slider';
import '../controls/vx-type-select';
import './vx-threshold';

/**
 * A bookend's main panel beside the analyser: the threshold meter and a column with the
 * type select, the ratio knob, attack and release knobs and the mix slider.
 *
 * @fires vx-param { side, param, value }
 * @fires vx-bookend-focus { side, source, present }
 * @fires vx-curve-presence { side, control, source, present }
 * @fires vx-hint { key }
 */
@customElement('vx-bookend')
export class VxBookend extends BookendPanel {
  static override styles = css`
    :host {
      display: block;
      position: relative;
      height: 100%;
    }
    .row {
      display: flex;
      gap: 16px;
      height: 100%;
      padding-left: 16px;
      box-sizing: border-box;
    }
    .meter {
      flex: none;
      padding: 2px 0 4px 12px;
    }
    .col {
      width: 118px;
      display: flex;
      flex-direction: column;
      align-items: center;
      justify-content: space-between;
      padding: 0 0 4px;
    }
    .pair {
      display: flex;
      gap: 23px;
    }
    :host([side='end']) .row {
      flex-direction: row-reverse;
      padding-left: 0;
      padding-right: 16px;
    }
    :host([side='end']) .meter {
      padding-left: 0;
      padding-right: 0;
    }
  `;

  @property({ type: Number }) level = 0;
  @property({ type: Number }) levelR = 0;

  private onType(e: CustomEvent<{ index: number }>): void {
    e.stopPropagation();
    this.values = { ...this.values, type: e.detail.index };
    fire(this, 'vx-param', { side: this.side, param: 'type', value: e.detail.index });
  }

  override render() {
    const v = this.values;
    const th = this.reporter.curveHandlers('threshold');
    const ra = this.reporter.curveHandlers('ratio');
    return html`<div class="row">
      <div class="meter">
        <vx-threshold
          .value=${v.threshold}
          .display=${formatDb(v.threshold)}
          .accent=${this.accent}
          .level=${this.level}
          .levelR=${this.levelR}
          ?mirrored=${this.side === 'end'}
          @vx-input=${this.onInput('threshold')}
          @pointerenter=${th.enter}
          @pointerleave=${th.leave}
          @pointerdown=${th.down}
          @focusin=${th.focusin}
          @focusout=${th.focusout}
          @vx-edit-start=${th.editStart}
          @vx-edit-end=${th.editEnd}
        ></vx-threshold>
      </div>
      <div class="col">
        <vx-type-select .value=${v.type} @vx-select=${this.onType}></vx-type-select>
        <vx-knob
          size="lg"
          label="RATIO"
          hint="ratio"
          entry="ratio"
          .value=${v.ratio}
          .display=${formatRatio(v.ratio)}
          .defaultValue=${BOOKEND_DEFAULTS.ratio}
          .accent=${this.accent}
          @vx-input=${this.onInput('ratio')}
          @pointerenter=${ra.enter}
          @pointerleave=${ra.leave}
          @pointerdown=${ra.down}
          @focusin=${ra.focusin}
          @focusout=${ra.focusout}
          @vx-edit-start=${ra.editStart}
          @vx-edit-end=${ra.editEnd}
        ></vx-knob>
        <div class="pair">
          <vx-knob
            size="sm"
            label="ATTACK"
            .entryBounds=${this}
            hint="attack"
            entry="attack"
            .value=${v.attack}
            .display=${formatAttack(v.attack)}
            .defaultValue=${BOOKEND_DEFAULTS.attack}
            .accent=${this.accent}
            @vx-input=${this.onInput('attack')}
          ></vx-knob>
          <vx-knob
            size="sm"
            label="RELEASE"
            .entryBounds=${this}
            hint="release"
            entry="release"
            .value=${v.release}
            .display=${formatRelease(v.release)}
            .defaultValue=${BOOKEND_DEFAULTS.release}
            .accent=${this.accent}
            @vx-input=${this.onInput('release')}
          ></vx-knob>
        </div>
        <vx-slider
          label="MIX"
          hint="mix"
          entry="mix"
          .width=${74}
          .value=${v.mix}
          .display=${formatPct(v.mix)}
          .defaultValue=${BOOKEND_DEFAULTS.mix}
          .accent=${this.accent}
          @vx-input=${this.onInput('mix')}
        ></vx-slider>
      </div>
    </div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-bookend': VxBookend;
  }
}
