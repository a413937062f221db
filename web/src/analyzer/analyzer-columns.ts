import { MAX_STAGES } from './analyzer-frames';

/**
 * Column storage shared by the history ring and its view: one typed array per
 * field, so painting and scrolling never allocate.
 */
export class ColumnStore {
  readonly size: number;
  readonly input: Float32Array;
  readonly output: Float32Array;
  readonly inputL: Float32Array;
  readonly inputR: Float32Array;
  readonly outputL: Float32Array;
  readonly outputR: Float32Array;
  readonly stageCount: Int16Array;
  readonly chainDownward: Float32Array;
  readonly chainUpward: Float32Array;
  readonly chainDownwardEndWeight: Float32Array;
  readonly chainUpwardEndWeight: Float32Array;
  readonly startDownward: Float32Array;
  readonly startUpward: Float32Array;
  readonly endDownward: Float32Array;
  readonly endUpward: Float32Array;
  /** Column c, stage u lives at c * MAX_STAGES + u. */
  readonly cumulativeDownward: Float32Array;
  readonly cumulativeUpward: Float32Array;

  constructor(size: number) {
    this.size = size;
    this.input = new Float32Array(size);
    this.output = new Float32Array(size);
    this.inputL = new Float32Array(size);
    this.inputR = new Float32Array(size);
    this.outputL = new Float32Array(size);
    this.outputR = new Float32Array(size);
    this.stageCount = new Int16Array(size);
    this.chainDownward = new Float32Array(size);
    this.chainUpward = new Float32Array(size);
    this.chainDownwardEndWeight = new Float32Array(size);
    this.chainUpwardEndWeight = new Float32Array(size);
    this.startDownward = new Float32Array(size);
    this.startUpward = new Float32Array(size);
    this.endDownward = new Float32Array(size);
    this.endUpward = new Float32Array(size);
    this.cumulativeDownward = new Float32Array(size * MAX_STAGES);
    this.cumulativeUpward = new Float32Array(size * MAX_STAGES);
  }

  copyColumn(from: ColumnStore, source: number, target: number): void {
    this.input[target] = from.input[source];
    this.output[target] = from.output[source];
    this.inputL[target] = from.inputL[source];
    this.inputR[target] = from.inputR[source];
    this.outputL[target] = from.outputL[source];
    this.outputR[target] = from.outputR[source];
    this.stageCount[target] = from.stageCount[source];
    this.chainDownward[target] = from.chainDownward[source];
    this.chainUpward[target] = from.chainUpward[source];
    this.chainDownwardEndWeight[target] = from.chainDownwardEndWeight[source];
    this.chainUpwardEndWeight[target] = from.chainUpwardEndWeight[source];
    this.startDownward[target] = from.startDownward[source];
    this.startUpward[target] = from.startUpward[source];
    this.endDownward[target] = from.endDownward[source];
    this.endUpward[target] = from.endUpward[source];
    const s = source * MAX_STAGES;
    const t = target * MAX_STAGES;
    for (let u = 0; u < MAX_STAGES; u++) {
      this.cumulativeDownward[t + u] = from.cumulativeDownward[s + u];
      this.cumulativeUpward[t + u] = from.cumulativeUpward[s + u];
    }
  }

  clearColumn(target: number): void {
    this.input[target] = 0;
    this.output[target] = 0;
    this.inputL[target] = 0;
    this.inputR[target] = 0;
    this.outputL[target] = 0;
    this.outputR[target] = 0;
    this.stageCount[target] = 0;
    this.chainDownward[target] = 0;
    this.chainUpward[target] = 0;
    this.chainDownwardEndWeight[target] = 0;
    this.chainUpwardEndWeight[target] = 0;
    this.startDownward[target] = 0;
    this.startUpward[target] = 0;
    this.endDownward[target] = 0;
    this.endUpward[target] = 0;
    const t = target * MAX_STAGES;
    this.cumulativeDownward.fill(0, t, t + MAX_STAGES);
    this.cumulativeUpward.fill(0, t, t + MAX_STAGES);
  }
}

/**
 * The gain figures of one frame, kept as the tail that release columns decay
 * from while the feed is silent.
 */
export class GainTail {
  stageCount = 0;
  chainDownward = 0;
  chainUpward = 0;
  chainDownwardEndWeight = 0;
  chainUpwardEndWeight = 0;
  startDownward = 0;
  startUpward = 0;
  endDownward = 0;
  endUpward = 0;
  readonly cumulativeDownward = new Float64Array(MAX_STAGES);
  readonly cumulativeUpward = new Float64Array(MAX_STAGES);

  readFrom(store: ColumnStore, column: number): void {
    this.stageCount = store.stageCount[column];
    this.chainDownward = store.chainDownward[column];
    this.chainUpward = store.chainUpward[column];
    this.chainDownwardEndWeight = store.chainDownwardEndWeight[column];
    this.chainUpwardEndWeight = store.chainUpwardEndWeight[column];
    this.startDownward = store.startDownward[column];
    this.startUpward = store.startUpward[column];
    this.endDownward = store.endDownward[column];
    this.endUpward = store.endUpward[column];
    const c = column * MAX_STAGES;
    for (let u = 0; u < MAX_STAGES; u++) {
      this.cumulativeDownward[u] = store.cumulativeDownward[c + u];
      this.cumulativeUpward[u] = store.cumulativeUpward[c + u];
    }
  }

  /** Writes the tail as a silent column: levels 0, gain figures as they stand. */
  writeSilentColumn(store: ColumnStore, column: number): void {
    store.input[column] = 0;
    store.output[column] = 0;
    store.inputL[column] = 0;
    store.inputR[column] = 0;
    store.outputL[column] = 0;
    store.outputR[column] = 0;
    store.stageCount[column] = this.stageCount;
    store.chainDownward[column] = this.chainDownward;
    store.chainUpward[column] = this.chainUpward;
    store.chainDownwardEndWeight[column] = this.chainDownwardEndWeight;
    store.chainUpwardEndWeight[column] = this.chainUpwardEndWeight;
    store.startDownward[column] = this.startDownward;
    store.startUpward[column] = this.startUpward;
    store.endDownward[column] = this.endDownward;
    store.endUpward[column] = this.endUpward;
    const c = column * MAX_STAGES;
    for (let u = 0; u < MAX_STAGES; u++) {
      store.cumulativeDownward[c + u] = this.cumulativeDownward[u];
      store.cumulativeUpward[c + u] = this.cumulativeUpward[u];
    }
  }
}
