import { balanceAmounts } from '../values/formats';

/** Filled segments [from, to] (fractions of the track) of a balance value. */
export function balanceSegments(v: number, midSide: boolean): Array<[number, number]> {
  const { a, b } = balanceAmounts(v);
  const raw: Array<[number, number]> = midSide
    ? [
        [1 / 3 - b / 3, 1 / 3],
        [1 / 3, 1 / 3 + a / 6],
        [2 / 3 - a / 6, 2 / 3],
        [2 / 3, 2 / 3 + b / 3],
      ]
    : [
        [0.5 - 0.5 * a, 0.5],
        [0.5, 0.5 + 0.5 * b],
      ];
  const out: Array<[number, number]> = [];
  for (const [s, e] of raw) {
    if (e - s <= 1e-9) continue;
    const last = out[out.length - 1];
    if (last && Math.abs(last[1] - s) < 1e-9) last[1] = e;
    else out.push([s, e]);
  }
  return out;
}
