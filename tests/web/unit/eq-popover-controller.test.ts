import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { POPOVER_DISMISS_MS, PopoverController } from '../../../web/src/sidechain/eq-popover-controller';

describe('EQ popover visibility', () => {
  let changes = 0;
  let popover: PopoverController;
  beforeEach(() => {
    vi.useFakeTimers();
    changes = 0;
    popover = new PopoverController(() => changes++);
  });
  afterEach(() => {
    popover.dispose();
    vi.useRealTimers();
  });

  it('shows a hovered band and dismisses it 150 ms after the pointer left node and popover', () => {
    popover.hoverNode(2);
    expect(popover.band).toBe(2);
    popover.leaveNode();
    vi.advanceTimersByTime(POPOVER_DISMISS_MS - 1);
    popover.enterPopover(); // reached the popover in time
    vi.advanceTimersByTime(1000);
    expect(popover.band).toBe(2);
    popover.leavePopover();
    vi.advanceTimersByTime(POPOVER_DISMISS_MS);
    expect(popover.band).toBeNull();
  });

  it('stays open while held by a drag or typed entry', () => {
    popover.hoverNode(1);
    popover.leaveNode();
    popover.enterPopover();
    popover.hold();
    popover.leavePopover();
    vi.advanceTimersByTime(1000);
    expect(popover.band).toBe(1);
    popover.release();
    vi.advanceTimersByTime(POPOVER_DISMISS_MS);
    expect(popover.band).toBeNull();
  });

  it('keeps a pinned band against hovering other nodes and leaving, until closed', () => {
    popover.pin(0);
    popover.hoverNode(3);
    popover.leaveNode();
    vi.advanceTimersByTime(1000);
    expect(popover.band).toBe(0);
    expect(popover.pinned).toBe(true);
    popover.bandDeleted(3);
    expect(popover.band).toBe(0);
    popover.bandDeleted(0);
    expect(popover.band).toBeNull();
    expect(popover.pinned).toBe(false);
    expect(changes).toBe(2);
  });
});
