import { css, html, nothing } from 'lit';
import '../controls/vx-icon';

/** One entry of a web menu (used outside the plug-in). */
export type MenuItem =
  { separator: true } | { label: string; id: string; checked?: boolean; disabled?: boolean };

export const isSeparator = (i: MenuItem): i is { separator: true } => 'separator' in i;

/** Styles of the web menus: below their control, 6 px gap, radius 10, padding 4. */
export const menuStyles = css`
  .menu {
    position: absolute;
    top: calc(100% + 6px);
    z-index: 30;
    box-sizing: border-box;
    padding: 4px;
    border-radius: 10px;
    background: var(--vx-bg);
    box-shadow: var(--vx-popover-shadow);
    display: flex;
    flex-direction: column;
    overflow-y: auto;
    overscroll-behavior: contain;
  }
  .menu .item {
    all: unset;
    box-sizing: border-box;
    display: flex;
    align-items: center;
    gap: 8px;
    padding: 7px 10px;
    border-radius: 7px;
    font: 600 11px/1.25 var(--vx-font);
    color: var(--vx-ink);
    cursor: pointer;
    white-space: nowrap;
    overflow: hidden;
    text-overflow: ellipsis;
    flex: none;
  }
  .menu .item:hover,
  .menu .item:focus-visible {
    background: var(--vx-control-bg);
  }
  .menu .item .check {
    width: 12px;
    flex: none;
    display: inline-flex;
  }
  .menu .item[aria-disabled='true'] {
    opacity: 0.4;
    pointer-events: none;
  }
  .menu .sep {
    height: 1px;
    margin: 4px 7px;
    background: var(--vx-rule);
    flex: none;
  }
`;

/** Renders a web menu; `onPick` receives the item id. */
export function renderMenu(items: MenuItem[], onPick: (id: string) => void, style = '', label = 'Menu') {
  return html`<div
    class="menu"
    role="menu"
    aria-label=${label}
    style=${style}
    @pointerdown=${(e: Event) => e.stopPropagation()}
  >
    ${items.map((i) =>
      isSeparator(i)
        ? html`<div class="sep" role="separator"></div>`
        : html`<button
            class="item"
            type="button"
            role="menuitemcheckbox"
            aria-checked=${i.checked ? 'true' : 'false'}
            aria-disabled=${i.disabled ? 'true' : 'false'}
            @click=${() => onPick(i.id)}
          >
            <span class="check"
              >${i.checked ? html`<vx-icon name="check" size="12"></vx-icon>` : nothing}</span
            >${i.label}
          </button>`,
    )}
  </div>`;
}
