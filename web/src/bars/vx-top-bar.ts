import { LitElement, css, html, nothing } from 'lit';
import { customElement, property, state } from 'lit/decorators.js';
import { fire } from '../controls/events';
import { BarHints, anchorOf } from './hover-hints';
import { menuStyles, renderMenu, type MenuItem } from './menu';
import type { HintRecord } from './hints';
import '../controls/vx-icon';
import '../controls/vx-pill';

/** Window sizes of the resize menu. */
export const WINDOW_SIZES = [
  { label: 'Small', width: 850, height: 450 },
  { label: 'Medium', width: 1000, height: 500 },
  { label: 'Large', width: 1250, height: 600 },
  { label: 'X-Large', width: 1500, height: 700 },
] as const;
export const SCALES = [0.75, 1, 1.25, 1.5] as const;

type MenuName = 'preset' | 'resize' | 'overflow' | null;

/**
 * The top bar: wordmark, undo and redo, A/B, copy, the preset selector, the overflow menu
 * with the hint switch and the hint callout, resize and bypass.
 *
 * @fires vx-action { action, …fields }
 * @fires vx-hint { key }
 */
@customElement('vx-top-bar')
export class VxTopBar extends LitElement {
  static override styles = [
    menuStyles,
    css`
      :host {
        display: flex;
        align-items: center;
        gap: 12px;
        height: 100%;
        position: relative;
        color: var(--vx-ink);
      }
      .wordmark {
        flex: none;
        font: 400 26px/1 var(--vx-font);
        letter-spacing: -0.01em;
        color: var(--vx-ink);
        white-space: nowrap;
        overflow: hidden;
        padding-left: 2px;
        box-sizing: border-box;
      }
      .wordmark b {
        font-weight: 800;
      }
      .ab {
        display: inline-flex;
        padding: 2px;
        gap: 2px;
        border-radius: var(--vx-radius-pill);
        background: var(--vx-control-bg);
        height: var(--vx-control-height);
        box-sizing: border-box;
        flex: none;
      }
      .ab button {
        all: unset;
        width: 23px;
        height: 23px;
        border-radius: 50%;
        display: inline-flex;
        align-items: center;
        justify-content: center;
        font: 600 11px/1 var(--vx-font);
        cursor: pointer;
        color: var(--vx-ink-soft);
        transition:
          background var(--vx-dur) var(--vx-ease),
          color var(--vx-dur) var(--vx-ease);
      }
      .ab button:hover {
        color: var(--vx-ink);
      }
      .ab button[aria-pressed='true'] {
        background: var(--vx-ink);
        color: var(--vx-bg);
      }
      .ab button:focus-visible,
      .preset button:focus-visible {
        box-shadow: 0 0 0 2px var(--vx-ink-faint);
      }
      .preset {
        flex: 1;
        min-width: 0;
        position: relative;
        display: flex;
        align-items: center;
        gap: 2px;
        height: var(--vx-control-height);
        padding: 0 2px;
        box-sizing: border-box;
        border-radius: var(--vx-radius-pill);
        background: var(--vx-control-bg);
      }
      .preset button {
        all: unset;
        box-sizing: border-box;
        height: 23px;
        display: inline-flex;
        align-items: center;
        justify-content: center;
        border-radius: var(--vx-radius-pill);
        cursor: pointer;
        color: var(--vx-ink-soft);
        transition:
          background var(--vx-dur) var(--vx-ease),
          color var(--vx-dur) var(--vx-ease);
      }
      .preset button:hover {
        background: var(--vx-control-hover);
        color: var(--vx-ink);
      }
      .preset .arrow,
      .preset .save {
        width: 23px;
        flex: none;
      }
      .preset .name {
        flex: 1;
        min-width: 0;
        justify-content: center;
        color: var(--vx-ink);
        font: 600 12px/1 var(--vx-font);
        padding: 0 8px;
      }
      .preset .name span {
        overflow: hidden;
        text-overflow: ellipsis;
        white-space: nowrap;
      }
      .right {
        flex: none;
        display: flex;
        justify-content: flex-end;
        align-items: center;
        gap: 8px;
        position: relative;
      }
      .anchor {
        position: relative;
        display: inline-flex;
      }
      .callout {
        position: absolute;
        top: calc(100% + 10px + (51px - var(--vx-control-height)) / 2);
        right: -60px;
        width: 260px;
        box-sizing: border-box;
        padding: 11px 13px 12px;
        border-radius: 10px;
        background: #fff;
        box-shadow: var(--vx-popover-shadow);
        pointer-events: none;
        z-index: 40;
        animation: callout-in var(--vx-dur-slow) var(--vx-ease);
      }
      .callout::before {
        content: '';
        position: absolute;
        top: -5px;
        right: calc(60px + var(--vx-control-height) / 2 - 6px);
        width: 12px;
        height: 12px;
        background: #fff;
        transform: rotate(45deg);
        border-radius: 2px;
      }
      .callout h4 {
        margin: 0 0 4px;
        font: 700 11px/1.3 var(--vx-font);
        color: var(--vx-ink);
      }
      .callout p {
        margin: 0;
        font: 400 11px/1.45 var(--vx-font);
        color: var(--vx-ink-soft);
      }
      @keyframes callout-in {
        from {
          opacity: 0;
          transform: translateY(-3px);
        }
      }
    `,
  ];

  @property() slotAB: 'A' | 'B' = 'A';
  /** The preset name, with "*" appended by the shell when modified. */
  @property() preset = 'Default';
  @property({ type: Array }) presetPaths: string[] = [];
  @property() activePresetPath = '';
  @property({ type: Boolean }) nativeMenus = false;
  @property({ type: Boolean }) canUndo = false;
  @property({ type: Boolean }) canRedo = false;
  @property({ type: Number }) scale = 1;
  @property({ type: Number }) windowWidth = 1000;
  @property({ type: Boolean }) power = true;
  @property({ type: Boolean }) showHints = true;
  @property({ attribute: false }) hint: HintRecord | null = null;
  /** The bookend column width, so that the controls start and end on the analyser's edges. */
  @property({ type: Number }) bookendWidth = 186;
  @state() private menu: MenuName = null;

  private hints = new BarHints(this);

  private outside = (e: PointerEvent) => {
    if (!this.menu) return;
    const path = e.composedPath();
    const anchor = this.renderRoot.querySelector(`[data-menu='${this.menu}']`);
    if (!anchor || !path.includes(anchor)) this.menu = null;
  };

  private keys = (e: KeyboardEvent) => {
    if (e.key === 'Escape' && this.menu) this.menu = null;
  };

  override connectedCallback(): void {
    super.connectedCallback();
    this.hints.connect();
    window.addEventListener('pointerdown', this.outside, true);
    window.addEventListener('keydown', this.keys);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.hints.disconnect();
    window.removeEventListener('pointerdown', this.outside, true);
    window.removeEventListener('keydown', this.keys);
  }

  /** Which web menu is open (for tests). */
  get openMenu(): MenuName {
    return this.menu;
  }

  private act(action: string, fields: Record<string, unknown> = {}): void {
    fire(this, 'vx-action', { action, ...fields });
  }

  private toggleMenu(name: Exclude<MenuName, null>): void {
    this.menu = this.menu === name ? null : name;
  }

  private onPresetName(e: MouseEvent): void {
    if (this.nativeMenus) {
      this.menu = null;
      this.act('presetMenu', anchorOf(e.currentTarget as Element));
    } else this.toggleMenu('preset');
  }

  private onResize(e: CustomEvent): void {
    if (this.nativeMenus) {
      this.menu = null;
      this.act('resizeMenu', anchorOf(e.currentTarget as Element));
    } else this.toggleMenu('resize');
  }

  private presetItems(): MenuItem[] {
    return [
      ...this.presetPaths.map((p) => ({
        id: `path:${p}`,
        label: p.replace(/\.pap$/i, ''),
        checked: p === this.activePresetPath,
      })),
      { separator: true as const },
      { id: 'presetSave', label: 'Save' },
      { id: 'presetSaveAs', label: 'Save As…' },
      { separator: true as const },
      { id: 'presetRestore', label: 'Restore Factory Presets…' },
    ];
  }

  private pickPreset = (id: string) => {
    this.menu = null;
    if (id.startsWith('path:')) this.act('preset', { path: id.slice(5) });
    else this.act(id);
  };

  private resizeItems(): MenuItem[] {
    return [
      ...SCALES.map((s) => ({
        id: `scale:${s}`,
        label: `${Math.round(s * 100)}%`,
        checked: Math.abs(s - this.scale) < 1e-6,
      })),
      { separator: true as const },
      ...WINDOW_SIZES.map((s) => ({
        id: `size:${s.width}`,
        label: s.label,
        checked: s.width === this.windowWidth,
      })),
    ];
  }

  private pickResize = (id: string) => {
    this.menu = null;
    if (id.startsWith('scale:')) this.act('resize', { scale: Number(id.slice(6)) });
    else {
      const s = WINDOW_SIZES.find((w) => `size:${w.width}` === id);
      if (s) this.act('resize', { windowWidth: s.width, windowHeight: s.height });
    }
  };

  private overflowItems(): MenuItem[] {
    return [
      { id: 'showHints', label: 'Show Hints', checked: this.showHints },
      { separator: true },
      { id: 'manual', label: 'Manual (PDF)' },
      { id: 'reportBug', label: 'Report a Bug' },
      { id: 'discord', label: 'Discord' },
      { separator: true },
      { id: 'checkUpdates', label: 'Check for Updates' },
      { id: 'about', label: 'About' },
    ];
  }

  private pickOverflow = (id: string) => {
    if (id !== 'showHints') this.menu = null;
    this.act(id);
  };

  override render() {
    const showCallout = this.showHints && this.hint && this.menu !== 'overflow';
    return html`<div class="wordmark" style="width:${this.bookendWidth - 12}px" aria-label="Vantor">
        Van<b>tor</b>
      </div>
      <vx-pill
        variant="icon"
        label="Undo"
        hint="undo"
        .disabled=${!this.canUndo}
        @vx-click=${() => this.act('undo')}
      >
        <vx-icon name="undo" size="15"></vx-icon>
      </vx-pill>
      <vx-pill
        variant="icon"
        label="Redo"
        hint="redo"
        .disabled=${!this.canRedo}
        @vx-click=${() => this.act('redo')}
      >
        <vx-icon name="redo" size="15"></vx-icon>
      </vx-pill>
      <div class="ab" role="group" aria-label="A/B compare" hint="ab">
        ${(['A', 'B'] as const).map(
          (slot) =>
            html`<button
              type="button"
              aria-pressed=${String(this.slotAB === slot)}
              @click=${() => this.act('ab', { slot })}
            >
              ${slot}
            </button>`,
        )}
      </div>
      <vx-pill hint="copy" label="Copy" @vx-click=${() => this.act('copy')}>COPY</vx-pill>
      <div class="preset" hint="preset" data-menu="preset">
        <button
          class="arrow"
          type="button"
          aria-label="Previous preset"
          title="Previous preset"
          @click=${() => this.act('preset', { step: -1 })}
        >
          <vx-icon name="chevron-left" size="14"></vx-icon>
        </button>
        <button
          class="name"
          type="button"
          title=${this.preset}
          aria-haspopup="menu"
          @click=${this.onPresetName}
        >
          <span>${this.preset}</span>
        </button>
        <button
          class="arrow"
          type="button"
          aria-label="Next preset"
          title="Next preset"
          @click=${() => this.act('preset', { step: 1 })}
        >
          <vx-icon name="chevron-right" size="14"></vx-icon>
        </button>
        <button
          class="save"
          type="button"
          aria-label="Save preset"
          title="Save preset"
          @click=${() => this.act('presetSave')}
        >
          <vx-icon name="save" size="13"></vx-icon>
        </button>
        ${
          this.menu === 'preset'
            ? renderMenu(
                this.presetItems(),
                this.pickPreset,
                'left:50%;transform:translateX(-50%);width:250px;max-height:330px',
                'Presets',
              )
            : nothing
        }
      </div>
      <div class="right" style="width:${this.bookendWidth - 20}px">
        <div class="anchor" data-menu="overflow">
          <vx-pill variant="icon" label="More" @vx-click=${() => this.toggleMenu('overflow')}>
            <vx-icon name="ellipsis-vertical" size="15"></vx-icon>
          </vx-pill>
          ${this.menu === 'overflow' ? renderMenu(this.overflowItems(), this.pickOverflow, 'right:0;min-width:150px', 'More') : nothing}
          ${
            showCallout
              ? html`<div class="callout" role="tooltip">
                  <h4>${this.hint!.title}</h4>
                  <p>${this.hint!.text}</p>
                </div>`
              : nothing
          }
        </div>
        <div class="anchor" data-menu="resize">
          <vx-pill variant="icon" label="Resize" hint="resize" @vx-click=${this.onResize}>
            <vx-icon name="resize" size="14"></vx-icon>
          </vx-pill>
          ${this.menu === 'resize' ? renderMenu(this.resizeItems(), this.pickResize, 'right:0;min-width:120px', 'Resize') : nothing}
        </div>
        <vx-pill
          variant="icon"
          toggle
          label="Bypass"
          hint="power"
          .active=${this.power}
          @vx-click=${(e: CustomEvent<{ active: boolean }>) => this.act('power', { active: e.detail.active })}
        >
          <vx-icon name="power" size="14"></vx-icon>
        </vx-pill>
      </div>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'vx-top-bar': VxTopBar;
  }
}
