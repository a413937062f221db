import { MAX_STAGES } from './analyzer-frames';
import type { GainTail } from './analyzer-columns';

/** Gain shares smaller than this snap to zero so trails end instead of creeping. */
const SNAP = 0.0001;

const snap = (value: number): number => (Math.abs(value) < SNAP ? 0 : value);

// Scratch space for the per-stage shares; decay runs many times per frame.
const downShare = new Float64Array(MAX_STAGES);
const upShare = new Float64Array(MAX_STAGES);

/**
 * Decays the tail by one column interval, as the cascade's release would
 * have while no frames arrive. With per-stage figures every stage lets go
 * with its own release time, interpolated on a log scale between the start
 * and end release; without them the chain uses their geometric middle.
 */
export function decayTail(
  tail: GainTail,
  perStage: boolean,
  releaseStartMs: number,
  releaseEndMs: number,
  intervalMs: number,
): void {
  if (!perStage) {
    const middle = Math.sqrt(releaseStartMs * releaseEndMs);
    const chainFactor = Math.exp(-intervalMs / middle);
    const startFactor = Math.exp(-intervalMs / releaseStartMs);
    const endFactor = Math.exp(-intervalMs / releaseEndMs);
    tail.chainDownward = snap(tail.chainDownward * chainFactor);
    tail.chainUpward = snap(tail.chainUpward * chainFactor);
    tail.startDownward = snap(tail.startDownward * startFactor);
    tail.startUpward = snap(tail.startUpward * startFactor);
    tail.endDownward = snap(tail.endDownward * endFactor);
    tail.endUpward = snap(tail.endUpward * endFactor);
    return;
  }

  const stages = Math.max(0, Math.min(MAX_STAGES, tail.stageCount));
  const logStart = Math.log(releaseStartMs);
  const logEnd = Math.log(releaseEndMs);
  let previousDown = 0;
  let previousUp = 0;
  for (let u = 0; u < stages; u++) {
    const position = stages === 1 ? 0 : u / (stages - 1);
    const factor = Math.exp(-intervalMs / Math.exp(logStart + (logEnd - logStart) * position));
    const down = tail.cumulativeDownward[u];
    const up = tail.cumulativeUpward[u];
    downShare[u] = snap(Math.max(0, down - previousDown) * factor);
    upShare[u] = snap(Math.max(0, up - previousUp) * factor);
    previousDown = down;
    previousUp = up;
  }

  let totalDown = 0;
  let totalUp = 0;
  let weightedDown = 0;
  let weightedUp = 0;
  for (let u = 0; u < MAX_STAGES; u++) {
    if (u < stages) {
      const position = stages === 1 ? 0 : u / (stages - 1);
      totalDown += downShare[u];
      totalUp += upShare[u];
      weightedDown += downShare[u] * position;
      weightedUp += upShare[u] * position;
      tail.cumulativeDownward[u] = totalDown;
      tail.cumulativeUpward[u] = totalUp;
    } else {
      tail.cumulativeDownward[u] = 0;
      tail.cumulativeUpward[u] = 0;
    }
  }
  tail.chainDownward = totalDown;
  tail.chainUpward = totalUp;
  tail.chainDownwardEndWeight = totalDown === 0 ? 0 : weightedDown / totalDown;
  tail.chainUpwardEndWeight = totalUp === 0 ? 0 : weightedUp / totalUp;
  tail.startDownward = stages > 0 ? downShare[0] : 0;
  tail.startUpward = stages > 0 ? upShare[0] : 0;
  tail.endDownward = stages > 1 ? downShare[stages - 1] : 0;
  tail.endUpward = stages > 1 ? upShare[stages - 1] : 0;
}
