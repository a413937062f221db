import { LitElement, css, html, nothing } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { fire } from '../controls/events';
import { BarHints } from './hover-hints';
import '../controls/vx-dropdown';
import '../controls/vx-pill';
import '../controls/vx-led';
import '../controls/vx-icon';
import './vx-output-controls';

export const QUALITY_OPTIONS = ['Normal', 'High', 'Ultra'];

/**
 * The bottom bar: quality on the left, the sidechain switch centred on the frame, the output
 * controls on the right.
 *
 * @fires vx-global { param: "quality", value: index } (and the output controls' events)
 * @fires vx-action { action: "sidechain", active }
 * @fires vx-hint { key }
 */
@customElement('vx-bottom-bar')
export class VxBottomBar extends LitElement {
  static override styles = css`
    :host {
      display: flex;
      align-items: center;
      justify-content: space-between;
      height: 100%;
      position: relative;
    }
    .centre {
      position: absolute;
      left: 50%;
      top: 50%;
      transform: translate(-50%, -50%);
    }
    .sc-text {
      display: inline-flex;
      align-items: center;
      gap: 7px;
    }
  `;

  @property({ type: Boolean }) sidechain = false;
  @property({ type: Boolean }) external = false;
  @property({ type: Number }) scLevel = 0;
  @property({ type: Boolean }) mono = false;
  @property({ type: Number }) stereoMode = 0;
  @property({ type: Number }) quality = 0;
  @property({ type: Number }) inGain = 0.5;
  @property({ type: Number }) outGain = 0.5;
  @property({ type: Number }) outputBalance = 0.5;
  @property({ type: Boolean }) autoGain = true;
  @property({ type: Boolean }) nativeMenu = false;
  /** Horizontal offset of the frame's centre from this bar's centre (the bar is inset by the edge padding). */
  @property({ type: Number }) centreOffset = 0;

  private hints = new BarHints(this);

  override connectedCallback(): void {
    super.connectedCallback();
    this.hints.connect();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.hints.disconnect();
  }

  override render() {
    return html`<vx-dropdown
        hint="quality"
        label="Quality"
        menuId="quality"
        .options=${QUALITY_OPTIONS}
        .index=${this.quality}
        .native=${this.nativeMenu}
        .width=${88}
        @vx-select=${(e: CustomEvent<{ index: number }>) => {
          e.stopPropagation();
          fire(this, 'vx-global', { param: 'quality', value: e.detail.index });
        }}
      ></vx-dropdown>
      <div class="centre" style="margin-left:${this.centreOffset}px">
        <vx-pill
          toggle
          hint="sidechain"
          label="Sidechain"
          .active=${this.sidechain}
          @vx-click=${(e: CustomEvent<{ active: boolean }>) => fire(this, 'vx-action', { action: 'sidechain', active: e.detail.active })}
        >
          <span class="sc-text">
            ${this.external ? html`<vx-led .level=${this.scLevel} .active=${this.sidechain}></vx-led>` : nothing}SIDECHAIN
            <vx-icon name=${this.sidechain ? 'chevron-up' : 'chevron-down'} size="12"></vx-icon>
          </span>
        </vx-pill>
      </div>
      <vx-output-controls
        hint=""
        .mono=${this.mono}
        .stereoMode=${this.stereoMode}
        .inGain=${this.inGain}
        .outGain=${this.outGain}
        .outputBalance=${this.outputBalance}
        .autoGain=${this.autoGain}
      ></vx-output-controls>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-bottom-bar': VxBottomBar;
  }
}
