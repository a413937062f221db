/** Threshold meter ballistics. Pure. */

/** Meter release: half of the full scale per second (24 dB/s on the 48 dB scale). */
export const METER_RELEASE_PER_S = 0.5;

/** One step of the meter ballistics: jump up, fall by 0.5·dt, hold the peak. */
export function meterStep(shown: number, held: number, input: number, dt: number): [number, number] {
  const s = input > shown ? input : Math.max(input, shown - METER_RELEASE_PER_S * Math.min(dt, 0.1));
  return [s, Math.max(held, input, s)];
}

/** The lower colour stop of the level fill: accent share in percent. */
export const levelFillShare = (level: number) => (level <= 0.5 ? (1 - 1.5 * level) * 100 : 25);
