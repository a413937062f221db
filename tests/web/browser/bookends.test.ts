import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { actions, centreOf, launch, openPage, paramValue, undoDepth, type Session } from './page';

let s: Session;
beforeAll(async () => {
  s = await launch();
});
afterAll(async () => {
  await s?.close();
});

const STAGES = 'vx-stages .knob';
const stagesShown = (page: import('playwright-core').Page) =>
  page.evaluate(() => (document.querySelector('vx-app') as any).stages as number);
/** What the shell shows for the controls in use: the curve preview and the highlighted side. */
const shown = (page: import('playwright-core').Page) =>
  page.evaluate(() => {
    const app = document.querySelector('vx-app') as any;
    return { curve: app.curveActive as boolean, side: app.focusedBookend as string | null };
  });

describe('bookends, drawers and the stage knob in Chromium', () => {
  it('the stage knob ignores a 1 px wiggle', async () => {
    const page = await openPage(s);
    const c = await centreOf(page, STAGES);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 1);
    await page.mouse.move(c.x, c.y);
    await page.mouse.up();
    expect(await stagesShown(page)).toBe(3);
    expect(await paramValue(page, 'stageCount')).toBeCloseTo(0.4, 9);
    expect(await undoDepth(page)).toBe(0);
    await page.close();
  });

  it('a click on the fourth dot selects 4 stages in one undo step', async () => {
    const page = await openPage(s);
    const c = await centreOf(page, STAGES);
    const scale = c.w / 92;
    const r = 40 * scale;
    const a = ((-135 + 54 * 3) * Math.PI) / 180;
    await page.mouse.move(c.x, c.y);
    await page.mouse.click(c.x + r * Math.sin(a), c.y - r * Math.cos(a));
    expect(await stagesShown(page)).toBe(4);
    expect(await paramValue(page, 'stageCount')).toBeCloseTo(0.6, 9);
    expect(await undoDepth(page)).toBe(1);
    await page.close();
  });

  it('dragging the stage knob down to 1 disables the end bookend and closes its drawer', async () => {
    const page = await openPage(s);
    await page.locator('vx-drawer[side="end"] .handle').click();
    await expect.poll(() => page.locator('vx-drawer[side="end"]').getAttribute('open')).toBe('');
    const c = await centreOf(page, STAGES);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y + 120, { steps: 12 });
    await page.mouse.up();
    expect(await stagesShown(page)).toBe(1);
    expect(await paramValue(page, 'stageCount')).toBe(0);
    expect(await undoDepth(page)).toBe(1);
    const drawer = page.locator('vx-drawer[side="end"]');
    await expect.poll(() => drawer.getAttribute('open')).toBeNull();
    expect(await drawer.getAttribute('disabled')).toBe('');
    expect(await page.locator('vx-drawer[side="end"] .handle').getAttribute('aria-label')).toBe(
      'End compressor unavailable in one-stage mode',
    );
    const region = page.locator('.region.bookend.end');
    expect(await region.evaluate((el) => getComputedStyle(el).pointerEvents)).toBe('none');
    await expect.poll(() => region.evaluate((el) => getComputedStyle(el).opacity)).toBe('0.32');
    // A click on the end drawer's handle does nothing now.
    await page.locator('vx-drawer[side="end"] .handle').click({ force: true });
    expect(await drawer.getAttribute('open')).toBeNull();
    await page.close();
  });

  it("a lost pointer capture ends the stage knob's drag", async () => {
    const page = await openPage(s);
    const c = await centreOf(page, STAGES);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 30, { steps: 6 });
    expect(await stagesShown(page)).toBe(4);
    // The capture goes (the web view lost the pointer): the drag ends with its edit.
    await page.locator(STAGES).evaluate((el) => el.releasePointerCapture(1));
    // lostpointercapture fires asynchronously, after the release returns.
    await expect.poll(async () => (await actions(page)).filter((a) => a === 'historyEnd')).toHaveLength(1);
    await page.mouse.move(c.x, c.y + 30, { steps: 6 });
    expect(await stagesShown(page)).toBe(4);
    await page.mouse.up();
    expect(await undoDepth(page)).toBe(1);
    await page.close();
  });

  it.each([
    ['ratio knob', 'vx-bookend[side="start"] vx-knob[label="RATIO"] .knob'],
    ['threshold meter', 'vx-bookend[side="end"] vx-threshold .meter'],
    ['stage knob', STAGES],
  ])(
    'a finished drag of the %s leaves no curve preview or side highlight once the pointer has gone',
    async (_, selector) => {
      const page = await openPage(s);
      const c = await centreOf(page, selector);
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.move(c.x, c.y - 20, { steps: 4 });
      expect((await shown(page)).curve).toBe(true);
      await page.mouse.up();
      await page.mouse.move(300, 480, { steps: 4 });
      await expect.poll(() => shown(page)).toEqual({ curve: false, side: null });
      await page.close();
    },
  );

  it('keyboard focus by Tab shows the curve and the side', async () => {
    const page = await openPage(s);
    await page.locator('vx-bookend[side="end"] vx-type-select .btn').focus();
    await page.keyboard.press('Tab');
    await expect.poll(() => shown(page)).toEqual({ curve: true, side: 'end' });
    expect(await page.evaluate(() => (document.querySelector('vx-app') as any).curveSide)).toBe('end');
    await page.close();
  });

  it('the threshold value box sits 8 px beside the meter, towards the analyser, inside the frame', async () => {
    const page = await openPage(s);
    for (const side of ['start', 'end']) {
      const meter = (await page.locator(`vx-bookend[side="${side}"] vx-threshold .meter`).boundingBox())!;
      await page.mouse.move(meter.x + meter.width / 2, meter.y + meter.height / 2);
      const box = (await page.locator(`vx-bookend[side="${side}"] vx-threshold .text`).boundingBox())!;
      expect(box.x).toBeGreaterThanOrEqual(0);
      expect(box.x + box.width).toBeLessThanOrEqual(1000);
      const gap = side === 'start' ? box.x - (meter.x + meter.width) : meter.x - (box.x + box.width);
      expect(gap).toBeCloseTo(8, 0);
    }
    await page.close();
  });

  it('typed entry on the end threshold opens inside the frame and never scrolls it', async () => {
    const page = await openPage(s);
    const wordmark = () => page.locator('vx-top-bar .wordmark').boundingBox();
    const before = (await wordmark())!;
    const meter = await centreOf(page, 'vx-bookend[side="end"] vx-threshold .meter');
    await page.mouse.dblclick(meter.x, meter.y);
    const input = page.locator('vx-bookend[side="end"] vx-threshold vx-value-editor input');
    await expect.poll(() => input.evaluate((el) => el.matches(':focus'))).toBe(true);
    const box = (await input.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(1000);
    expect(await page.locator('vx-app .frame').evaluate((el) => [el.scrollLeft, el.scrollTop])).toEqual([
      0, 0,
    ]);
    expect(await wordmark()).toEqual(before);
    await input.press('Escape');
    // Whatever gets focus later, the frame and the analyser region are not scroll containers.
    for (const region of ['vx-app .frame', 'vx-app .region.analyser']) {
      expect(await page.locator(region).evaluate((el) => ((el.scrollLeft = 70), el.scrollLeft))).toBe(0);
    }
    await page.close();
  });

  it('the drive slider is disabled for Pure', async () => {
    const page = await openPage(s);
    const drive = page.locator('vx-bookend-drawer[side="start"] vx-slider[label="DRIVE"]');
    expect(await drive.evaluate((el: any) => el.disabled)).toBe(false);
    await page.locator('vx-bookend[side="start"] vx-type-select .btn').click();
    await page.locator('vx-bookend[side="start"] vx-type-select .opt', { hasText: 'Pure' }).click();
    expect(await paramValue(page, 'startType')).toBe(0);
    await expect.poll(() => drive.evaluate((el: any) => el.disabled)).toBe(true);
    expect(await page.locator('vx-bookend[side="start"] vx-type-select .list').count()).toBe(0);
    await page.close();
  });

  it('the threshold handle drags over the meter height and the peak readout clears the held peaks without moving it', async () => {
    const page = await openPage(s);
    const meter = await centreOf(page, 'vx-bookend[side="start"] vx-threshold .meter');
    const before = await paramValue(page, 'startThreshold');
    await page.mouse.move(meter.x, meter.y);
    await page.mouse.down();
    await page.mouse.move(meter.x, meter.y - meter.h / 4, { steps: 8 });
    await page.mouse.up();
    expect((await paramValue(page, 'startThreshold')) - before).toBeCloseTo(0.25, 2);
    const after = await paramValue(page, 'startThreshold');

    // Let the feed raise the held peaks, then silence it (bypass sets the levels to 0): the shown levels
    // fall at half the scale per second while the peaks stay held above them.
    const threshold = page.locator('vx-bookend[side="start"] vx-threshold');
    await expect.poll(() => threshold.evaluate((el: any) => Math.max(...el.heldPeaks))).toBeGreaterThan(0.3);
    await page.locator('vx-top-bar vx-pill[label="Bypass"]').click();
    await page.waitForTimeout(400);
    const held = await threshold.evaluate((el: any) => Math.max(...el.heldPeaks));
    const meterX = () =>
      page
        .locator('vx-bookend[side="start"] vx-threshold .meter')
        .boundingBox()
        .then((b) => b!.x);
    const x = await meterX();
    await page.locator('vx-bookend[side="start"] vx-threshold .peak').click();
    const cleared = await threshold.evaluate((el: any) => Math.max(...el.heldPeaks));
    expect(cleared).toBeLessThan(held - 0.1);
    // A longer reading (two digits) overhangs the meter instead of shifting it.
    expect(await meterX()).toBe(x);
    await expect
      .poll(() => page.locator('vx-bookend[side="start"] vx-threshold .peak').textContent())
      .toBe((cleared * 48 - 48).toFixed(1));
    expect(await paramValue(page, 'startThreshold')).toBe(after);
    await page.close();
  });
});
