import type { BookendField } from '../bridge/params';

/** A bookend's values as the shell holds them: normalised 0..1, except type (index 0..6). */
export type BookendValues = Record<BookendField, number>;

/** The shell's built-in defaults, shown only until the native side answers. */
export const DEFAULT_START: BookendValues = {
  type: 1,
  threshold: 0.62,
  ratio: 0.5,
  attack: 0.3333333333,
  release: 0.373902631,
  mix: 0.75,
  knee: 0.25,
  drive: 0.25,
  look: 0.5,
  link: 1,
  focus: 0.5,
};
export const DEFAULT_END: BookendValues = { ...DEFAULT_START, type: 0, threshold: 0.45 };
