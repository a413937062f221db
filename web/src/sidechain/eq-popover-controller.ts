/** Unpinned popovers linger this long after the pointer left node and popover. */
export const POPOVER_DISMISS_MS = 150;

/**
 * Decides which band's popover the EQ graph shows. Hovering a node shows its
 * band until the pointer has left both node and popover for a moment; a
 * press pins it until Escape, a press elsewhere or the band's deletion.
 * Drags and typed entry inside the popover hold it open.
 */
export class PopoverController {
  band: number | null = null;
  pinned = false;
  private overNode = false;
  private overPopover = false;
  private holds = 0;
  private dismissTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly onChange: () => void) {}

  /** The pointer is over band `index`'s node. */
  hoverNode(index: number): void {
    this.overNode = true;
    this.cancelDismiss();
    if (this.pinned || this.band === index) return;
    this.band = index;
    this.onChange();
  }

  leaveNode(): void {
    if (!this.overNode) return;
    this.overNode = false;
    this.armDismiss();
  }

  enterPopover(): void {
    this.overPopover = true;
    this.cancelDismiss();
  }

  leavePopover(): void {
    this.overPopover = false;
    this.armDismiss();
  }

  hold(): void {
    this.holds++;
    this.cancelDismiss();
  }

  release(): void {
    this.holds = Math.max(0, this.holds - 1);
    this.armDismiss();
  }

  pin(index: number): void {
    this.cancelDismiss();
    if (this.pinned && this.band === index) return;
    this.band = index;
    this.pinned = true;
    this.onChange();
  }

  close(): void {
    this.cancelDismiss();
    this.holds = 0;
    if (this.band === null && !this.pinned) return;
    this.band = null;
    this.pinned = false;
    this.onChange();
  }

  /** A band was deleted: its popover goes with it. */
  bandDeleted(index: number): void {
    if (this.band === index) this.close();
  }

  dispose(): void {
    this.cancelDismiss();
  }

  private armDismiss(): void {
    if (this.band === null || this.pinned || this.holds > 0 || this.overNode || this.overPopover) return;
    this.cancelDismiss();
    this.dismissTimer = setTimeout(() => {
      this.dismissTimer = null;
      this.close();
    }, POPOVER_DISMISS_MS);
  }

  private cancelDismiss(): void {
    if (this.dismissTimer !== null) clearTimeout(this.dismissTimer);
    this.dismissTimer = null;
  }
}
