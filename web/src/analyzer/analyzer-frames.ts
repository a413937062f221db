export type { CompressionCurve } from '../bridge/types';

/**
 * What the history needs of an "analyzer" batch: the adapter's validated
 * `AnalyzerBatch` satisfies it; the per-channel levels, end weights and
 * per-stage figures may be missing, and plain arrays will do.
 */
export interface HistoryBatch {
  /** Frame counter one past the newest frame of the batch. */
  sequence: number;
  input: ArrayLike<number>;
  output: ArrayLike<number>;
  inputL?: ArrayLike<number>;
  inputR?: ArrayLike<number>;
  outputL?: ArrayLike<number>;
  outputR?: ArrayLike<number>;
  stageCount: ArrayLike<number>;
  chainDownward: ArrayLike<number>;
  chainUpward: ArrayLike<number>;
  chainDownwardEndWeight?: ArrayLike<number>;
  chainUpwardEndWeight?: ArrayLike<number>;
  startDownward: ArrayLike<number>;
  startUpward: ArrayLike<number>;
  endDownward: ArrayLike<number>;
  endUpward: ArrayLike<number>;
  /** Six arrays, array k holding stage k + 1's accumulated downward gain. */
  cumulativeDownwardByStage?: ArrayLike<number>[];
  cumulativeUpwardByStage?: ArrayLike<number>[];
  inputStartL?: number;
  inputStartR?: number;
  inputEndL?: number;
  inputEndR?: number;
  sidechainLevel?: number;
}

export type AnalyzerSide = 'start' | 'end';

/** Most stages a cascade runs; the history keeps this many cumulative figures. */
export const MAX_STAGES = 6;
