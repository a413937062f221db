/**
 * Validation of native-to-page payloads ("param", "state", "analyzer" and
 * "compressionCurve"). Pure functions: invalid input yields null (or drops a field).
 */
import type { AnalyzerBatch, CompressionCurve, HostState } from './types';

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === 'number' && !Number.isNaN(v);

/** "param" { id: string, value: number }: null unless id is a string and value a number. */
export function validateParam(payload: unknown): { id: string; value: number } | null {
  if (!isObject(payload)) return null;
  const { id, value } = payload;
  if (typeof id !== 'string' || !isNum(value)) return null;
  return { id, value };
}

/** "state": keeps each field that is present with the right type; null when not an object. */
export function validateState(payload: unknown): HostState | null {
  if (!isObject(payload)) return null;
  const p = payload;
  const s: HostState = {};
  if (p.slotAB === 'A' || p.slotAB === 'B') s.slotAB = p.slotAB;
  const nums = [
    'scale',
    'baseWidth',
    'windowHeight',
    'baseHeight',
    'sampleRate',
    'analyzerRangeDb',
    'scBandMask',
    'latencyMs',
    'menuIndex',
  ] as const;
  for (const k of nums) if (isNum(p[k])) s[k] = p[k] as number;
  const strs = ['presetName', 'presetPath', 'menuId'] as const;
  for (const k of strs) if (typeof p[k] === 'string') s[k] = p[k] as string;
  const bools = ['presetDirty', 'mono', 'canUndo', 'canRedo', 'devBuild'] as const;
  for (const k of bools) if (typeof p[k] === 'boolean') s[k] = p[k] as boolean;
  if (Array.isArray(p.presetPaths))
    s.presetPaths = p.presetPaths.filter((x): x is string => typeof x === 'string');
  return s;
}

const numericArray = (v: unknown[]): Float32Array => Float32Array.from(v.filter(isNum));

const REQUIRED_ARRAYS = [
  'stageCount',
  'input',
  'output',
  'chainDownward',
  'chainUpward',
  'startDownward',
  'startUpward',
  'endDownward',
  'endUpward',
] as const;

function cumulative(v: unknown): Float32Array[] | undefined {
  if (!Array.isArray(v)) return undefined;
  if (!v.every((m) => Array.isArray(m))) return undefined;
  return (v as unknown[][]).map(numericArray);
}

/** "analyzer" batch: null when the batch is to be ignored or dropped. */
export function validateAnalyzer(payload: unknown): AnalyzerBatch | null {
  if (!isObject(payload)) return null;
  const p = payload;
  if (!isNum(p.sequence)) return null;
  for (const k of REQUIRED_ARRAYS) if (!Array.isArray(p[k])) return null;
  const arr = (k: string): Float32Array => numericArray(p[k] as unknown[]);
  const input = arr('input');
  const n = input.length;
  if (n === 0) return null;
  const output = arr('output');
  const zeros = () => new Float32Array(n);
  const opt = (k: string, fallback: () => Float32Array) => (Array.isArray(p[k]) ? arr(k) : fallback());
  const stageCount = Int16Array.from((p.stageCount as unknown[]).filter(isNum));
  const batch: AnalyzerBatch = {
    sequence: p.sequence,
    input,
    output,
    inputL: opt('inputL', () => input.slice()),
    inputR: opt('inputR', () => input.slice()),
    outputL: opt('outputL', () => output.slice()),
    outputR: opt('outputR', () => output.slice()),
    stageCount,
    chainDownward: arr('chainDownward'),
    chainUpward: arr('chainUpward'),
    chainDownwardEndWeight: opt('chainDownwardEndWeight', zeros),
    chainUpwardEndWeight: opt('chainUpwardEndWeight', zeros),
    startDownward: arr('startDownward'),
    startUpward: arr('startUpward'),
    endDownward: arr('endDownward'),
    endUpward: arr('endUpward'),
    cumulativeDownwardByStage: cumulative(p.cumulativeDownwardByStage),
    cumulativeUpwardByStage: cumulative(p.cumulativeUpwardByStage),
    inputStartL: isNum(p.inStartL) ? p.inStartL : undefined,
    inputStartR: isNum(p.inStartR) ? p.inStartR : undefined,
    inputEndL: isNum(p.inEndL) ? p.inEndL : undefined,
    inputEndR: isNum(p.inEndR) ? p.inEndR : undefined,
    sidechainLevel: isNum(p.sc) ? p.sc : undefined,
  };
  const perFrame = [
    batch.output,
    batch.inputL,
    batch.inputR,
    batch.outputL,
    batch.outputR,
    batch.stageCount,
    batch.chainDownward,
    batch.chainUpward,
    batch.chainDownwardEndWeight,
    batch.chainUpwardEndWeight,
    batch.startDownward,
    batch.startUpward,
    batch.endDownward,
    batch.endUpward,
  ];
  if (perFrame.some((a) => a.length !== n)) return null;
  for (const c of [batch.cumulativeDownwardByStage, batch.cumulativeUpwardByStage]) {
    if (c && c.some((a) => a.length !== n)) return null;
  }
  return batch;
}

/** "compressionCurve": null when the message is to be ignored or dropped. */
export function validateCurve(payload: unknown): CompressionCurve | null {
  if (!isObject(payload)) return null;
  const { minDb, maxDb, stage } = payload;
  if (!isNum(minDb) || !isNum(maxDb) || !Array.isArray(stage)) return null;
  const stages = stage.filter((s): s is unknown[] => Array.isArray(s)).map(numericArray);
  if (stages.length === 0) return null;
  const len = stages[0].length;
  if (stages.some((s) => s.length < 2 || s.length !== len)) return null;
  return { minDb, maxDb, stage: stages };
}
