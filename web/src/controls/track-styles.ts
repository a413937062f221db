import { css } from 'lit';

/** The 14 px pill track with the label above it, shared by vx-slider and vx-focus (each sets its own cursor). */
export const pillTrackStyles = css`
  :host {
    align-items: stretch;
    gap: 6px;
  }
  .label {
    justify-content: flex-start;
  }
  .track {
    position: relative;
    height: var(--vx-slider-track-thickness);
    border-radius: var(--vx-radius-pill);
    background: var(--vx-track);
    overflow: hidden;
    outline: none;
  }
  .track:focus-visible {
    box-shadow:
      0 0 0 2px var(--vx-bg),
      0 0 0 4px var(--vx-ink-faint);
  }
`;
