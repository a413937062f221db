import { describe, expect, it } from 'vitest';
import { fitSpan } from '../../../web/src/controls/entry-fit';

describe('typed-entry box placement', () => {
  it.each([
    // centre, width, lo, hi -> left, width
    ['centred where there is room', 100, 74, 0, 200, 63, 74],
    ['slid left, clear of a label on the right', 100, 74, 0, 130, 56, 74],
    ['slid right, clear of the panel edge on the left', 30, 74, 10, 200, 10, 74],
    ['narrowed between two labels', 100, 74, 70, 130, 70, 60],
    ['unbounded', 0, 74, -Infinity, Infinity, -37, 74],
  ])('%s', (_, centre, width, lo, hi, left, w) => {
    expect(fitSpan(centre, width, lo, hi)).toEqual({ left, width: w });
  });
});
