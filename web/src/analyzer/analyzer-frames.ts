/**
 * The shapes of the two live feeds the analyser display consumes, after the
 * backend adapter has validated them. Arrays are typed arrays in practice;
 * `ArrayLike` keeps tests and the simulated backend free to pass plain ones.
 */

/** One validated "analyzer" batch: n frames, oldest first. */
export interface AnalyzerBatch {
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

/** One validated "compressionCurve" message. */
export interface CompressionCurve {
  minDb: number;
  maxDb: number;
  /** Output level in dB per input grid point, one array per stage from the start. */
  stage: ArrayLike<number>[];
}

export type AnalyzerSide = 'start' | 'end';

/** Most stages a cascade runs; the history keeps this many cumulative figures. */
export const MAX_STAGES = 6;
