/**
 * Synthetic analyser feed of the simulated backend: a drum-like programme (kick, snare, hats over a
 * bed) run through the page's curve model with simple attack/release ballistics per stage, producing
 * wire-form "analyzer" payloads at 60 frames per second. Deterministic for a given start.
 */
import { curveInputsFromParams, curveStages, stageGainDb } from './curve-model';
import { nativeAttackMs, nativeReleaseMs } from './params';

export const FRAME_RATE = 60;
export const RING_FRAMES = 300;

/** One frame in wire form (display-scaled levels, gains in dB). */
export interface SynthFrame {
  input: number;
  output: number;
  inputL: number;
  inputR: number;
  outputL: number;
  outputR: number;
  stageCount: number;
  chainDownward: number;
  chainUpward: number;
  chainDownwardEndWeight: number;
  chainUpwardEndWeight: number;
  startDownward: number;
  startUpward: number;
  endDownward: number;
  endUpward: number;
  cumulativeDownwardByStage: number[];
  cumulativeUpwardByStage: number[];
}

const display = (db: number) => Math.min(1, Math.max(0, (Math.max(db, -48) + 48) / 48));
const toDb = (lin: number) => 20 * Math.log10(Math.max(lin, 1e-6));
const fromDb = (db: number) => Math.pow(10, db / 20);

/** Cheap deterministic noise in [0, 1). */
function hash(n: number): number {
  const x = Math.sin(n * 127.1 + 311.7) * 43758.5453;
  return x - Math.floor(x);
}

/** Programme level in dB (left, right) for frame s. */
export function programmeDb(s: number): [number, number] {
  const t = s / FRAME_RATE;
  const beat = 60 / 112;
  const bar = 4 * beat;
  const inBeat = t % beat;
  const beatNo = Math.floor(t / beat) % 4;
  const eighth = t % (beat / 2);
  const barNo = Math.floor(t / bar);
  const accent = 0.85 + 0.3 * hash(barNo * 4 + beatNo);
  const kick =
    (beatNo === 0 || beatNo === 2 || (beatNo === 3 && hash(barNo) > 0.5) ? 1 : 0.0) *
    fromDb(-9) *
    accent *
    Math.exp(-inBeat / 0.11);
  const ghost = beatNo === 2 && inBeat > beat / 2 ? fromDb(-19) * Math.exp(-(inBeat - beat / 2) / 0.08) : 0;
  const snare = beatNo === 1 || beatNo === 3 ? fromDb(-12) * accent * Math.exp(-inBeat / 0.16) : 0;
  const hat = fromDb(-26 + 3 * hash(Math.floor(t / (beat / 2)))) * Math.exp(-eighth / 0.035);
  const bed = fromDb(-32 + 3 * Math.sin(t * 0.7) + 2 * hash(s));
  const mono = kick + snare + ghost + bed;
  return [toDb(mono + hat * 0.7), toDb(mono + hat * 1.3 + 0.04 * hash(s + 7))];
}

export interface FeedSettings {
  get(id: string): number;
}

/** Stateful generator: call next(settings) once per frame. */
export class SynthFeed {
  private gr: number[] = [0, 0, 0, 0, 0, 0];
  private frame = 0;
  /** Latest single values: levels entering the start and end stages, sidechain level. */
  inStart: [number, number] = [0, 0];
  inEnd: [number, number] = [0, 0];
  sc = 0;

  get sequence(): number {
    return this.frame;
  }

  next(p: FeedSettings): SynthFrame {
    const s = this.frame++;
    const bypass = p.get('bypass') >= 0.5;
    const inTrim = -24 + 48 * p.get('input');
    const outTrim = -24 + 48 * p.get('output');
    const [l0, r0] = programmeDb(s);
    const inL = l0 + inTrim;
    const inR = r0 + inTrim;
    const x = Math.max(inL, inR);
    this.sc = display(x);
    if (bypass) {
      this.inStart = [0, 0];
      this.inEnd = [0, 0];
      return this.frameOf(inL, inR, inL + outTrim, inR + outTrim, 0, []);
    }
    const stages = curveStages(curveInputsFromParams((id) => p.get(id)));
    const n = stages.length;
    const dt = 1 / FRAME_RATE;
    const att = [nativeAttackMs(p.get('startAttack')), nativeAttackMs(p.get('endAttack'))];
    const rel = [nativeReleaseMs(p.get('startRelease')), nativeReleaseMs(p.get('endRelease'))];
    const shares: number[] = [];
    let level = x;
    let levelL = inL;
    let levelR = inR;
    for (let j = 0; j < n; j++) {
      const t = n < 2 ? 0 : j / (n - 1);
      if (j === 0) this.inStart = [display(levelL), display(levelR)];
      if (j === n - 1) this.inEnd = [display(levelL), display(levelR)];
      const target = stageGainDb(stages[j], level);
      const a = Math.exp(Math.log(att[0]) + (Math.log(att[1]) - Math.log(att[0])) * t);
      const r = Math.exp(Math.log(rel[0]) + (Math.log(rel[1]) - Math.log(rel[0])) * t);
      const tau = (target > this.gr[j] ? a : r) / 1000;
      this.gr[j] += (target - this.gr[j]) * (1 - Math.exp(-dt / Math.max(tau, 1e-4)));
      shares.push(this.gr[j]);
      level -= this.gr[j];
      levelL -= this.gr[j];
      levelR -= this.gr[j];
    }
    for (let j = n; j < 6; j++) this.gr[j] = 0;
    const makeUp =
      p.get('autoGain') >= 0.5
        ? 0.35 * stages.reduce((acc, st) => acc + Math.max(0, stageGainDb(st, -12)), 0)
        : 0;
    return this.frameOf(inL, inR, levelL + makeUp + outTrim, levelR + makeUp + outTrim, n, shares);
  }

  private frameOf(
    inL: number,
    inR: number,
    outL: number,
    outR: number,
    n: number,
    shares: number[],
  ): SynthFrame {
    const cumD: number[] = [];
    const cumU: number[] = [];
    let d = 0;
    let u = 0;
    let dw = 0;
    let uw = 0;
    for (let j = 0; j < 6; j++) {
      const g = j < n ? shares[j] : 0;
      const t = n < 2 ? 0 : j / (n - 1);
      if (g > 0) {
        d += g;
        dw += g * t;
      } else {
        u -= g;
        uw += -g * t;
      }
      cumD.push(j < n ? d : 0);
      cumU.push(j < n ? u : 0);
    }
    const first = n > 0 ? shares[0] : 0;
    const last = n > 1 ? shares[n - 1] : 0;
    return {
      input: display(Math.max(inL, inR)),
      output: display(Math.max(outL, outR)),
      inputL: display(inL),
      inputR: display(inR),
      outputL: display(outL),
      outputR: display(outR),
      stageCount: n,
      chainDownward: d,
      chainUpward: u,
      chainDownwardEndWeight: d > 0 ? dw / d : 0,
      chainUpwardEndWeight: u > 0 ? uw / u : 0,
      startDownward: Math.max(first, 0),
      startUpward: Math.max(-first, 0),
      endDownward: Math.max(last, 0),
      endUpward: Math.max(-last, 0),
      cumulativeDownwardByStage: cumD,
      cumulativeUpwardByStage: cumU,
    };
  }
}

const PER_FRAME_KEYS = [
  'input',
  'output',
  'inputL',
  'inputR',
  'outputL',
  'outputR',
  'stageCount',
  'chainDownward',
  'chainUpward',
  'chainDownwardEndWeight',
  'chainUpwardEndWeight',
  'startDownward',
  'startUpward',
  'endDownward',
  'endUpward',
] as const;

/** Builds the wire-form "analyzer" object from frames, oldest first. */
export function wireBatch(
  frames: SynthFrame[],
  sequence: number,
  singles: { inStartL: number; inStartR: number; inEndL: number; inEndR: number; sc: number },
): Record<string, unknown> {
  const o: Record<string, unknown> = { sequence, ...singles };
  for (const k of PER_FRAME_KEYS) o[k] = frames.map((f) => f[k]);
  o.cumulativeDownwardByStage = [0, 1, 2, 3, 4, 5].map((j) =>
    frames.map((f) => f.cumulativeDownwardByStage[j]),
  );
  o.cumulativeUpwardByStage = [0, 1, 2, 3, 4, 5].map((j) => frames.map((f) => f.cumulativeUpwardByStage[j]));
  return o;
}
