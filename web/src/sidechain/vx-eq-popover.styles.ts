import { css } from 'lit';

/** Styles of <vx-eq-popover>. */
export const eqPopoverStyles = css`
  :host {
    display: block;
    box-sizing: border-box;
    width: 140px;
    padding: 6px;
    border: 1px solid var(--vx-divider);
    border-radius: var(--vx-radius, 16px);
    background: var(--vx-panel);
    box-shadow: var(--vx-popover-shadow);
    color: var(--vx-ink);
    font: 600 11px/1.2 var(--vx-font);
    user-select: none;
    -webkit-user-select: none;
    --vx-editor-width: 64px;
  }
  .head {
    display: flex;
    align-items: center;
    justify-content: space-between;
    margin-bottom: 4px;
  }
  button {
    display: inline-flex;
    align-items: center;
    justify-content: center;
    width: 30px;
    height: 24px;
    padding: 0;
    border: none;
    border-radius: var(--vx-radius-pill, 999px);
    background: transparent;
    color: var(--vx-ink);
    cursor: pointer;
  }
  button:hover,
  button[aria-expanded='true'] {
    background: var(--vx-control-hover);
  }
  button.faint {
    color: var(--vx-ink-faint);
  }
  .shapes {
    display: flex;
    justify-content: space-between;
    margin-bottom: 4px;
    padding: 2px;
    border-radius: 12px;
    background: var(--vx-control-bg);
  }
  .shapes button {
    width: 24px;
  }
  .shapes button[aria-pressed='true'] {
    background: var(--vx-ink);
    color: var(--vx-bg);
  }
  .row {
    display: flex;
    align-items: center;
    justify-content: space-between;
    height: 22px;
    padding: 0 4px 0 6px;
    border-radius: 8px;
  }
  .row .label {
    color: var(--vx-ink-soft);
    font-size: 10px;
  }
  .row .value {
    font-variant-numeric: tabular-nums;
    cursor: ns-resize;
  }
  .row:hover:not(.disabled) {
    background: var(--vx-control-bg);
  }
  .row.disabled .value {
    color: var(--vx-ink-faint);
    cursor: default;
  }
  select {
    height: 20px;
    padding: 0 4px;
    border: none;
    border-radius: 6px;
    background: transparent;
    color: var(--vx-ink);
    font:
      600 11px -apple-system,
      BlinkMacSystemFont,
      'Segoe UI',
      Roboto,
      sans-serif;
    text-align: right;
    text-align-last: right;
    cursor: pointer;
    outline: none;
  }
`;
