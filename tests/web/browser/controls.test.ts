import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { actions, centreOf, launch, openPage, paramValue, undoDepth, type Session } from './page';

let s: Session;
beforeAll(async () => {
  s = await launch();
});
afterAll(async () => {
  await s?.close();
});

const RATIO = 'vx-bookend[side="start"] vx-knob[label="RATIO"] .knob';
const editor = 'vx-bookend[side="start"] vx-knob[label="RATIO"] vx-value-editor input';

describe('value controls in Chromium', () => {
  it('a 100 px knob drag with Shift moves by 100/1200 and makes one undo step', async () => {
    const page = await openPage(s);
    const before = await paramValue(page, 'startRatio');
    const depth = await undoDepth(page);
    const c = await centreOf(page, RATIO);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    await page.mouse.move(c.x, c.y - 100, { steps: 20 });
    await page.keyboard.up('Shift');
    await page.mouse.up();
    expect((await paramValue(page, 'startRatio')) - before).toBeCloseTo(100 / 1200, 4);
    expect(await undoDepth(page)).toBe(depth + 1);
    const log = await actions(page);
    expect(log.filter((a) => a === 'historyBegin')).toHaveLength(1);
    expect(log.filter((a) => a === 'historyEnd')).toHaveLength(1);
    await page.close();
  });

  it('a press without movement changes nothing', async () => {
    const page = await openPage(s);
    const before = await paramValue(page, 'startRatio');
    const c = await centreOf(page, RATIO);
    await page.mouse.click(c.x, c.y);
    expect(await paramValue(page, 'startRatio')).toBe(before);
    expect(await undoDepth(page)).toBe(0);
    await page.close();
  });

  it('modifier-click resets to the default in one undo step', async () => {
    const page = await openPage(s);
    const c = await centreOf(page, RATIO);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 60, { steps: 6 });
    await page.mouse.up();
    expect(await paramValue(page, 'startRatio')).toBeCloseTo(0.8, 4);
    const depth = await undoDepth(page);
    await page.keyboard.down('Control');
    await page.mouse.click(c.x, c.y);
    await page.keyboard.up('Control');
    expect(await paramValue(page, 'startRatio')).toBeCloseTo(0.5, 6);
    expect(await undoDepth(page)).toBe(depth + 1);
    await page.close();
  });

  it('typed entry commits, rejects and cancels', async () => {
    const page = await openPage(s);
    const c = await centreOf(page, RATIO);
    await page.mouse.dblclick(c.x, c.y);
    const input = page.locator(editor);
    await expect.poll(() => input.count()).toBe(1);
    expect(await input.inputValue()).toBe('4.0:1');
    await input.fill('8:1');
    await input.press('Enter');
    await expect.poll(() => input.count()).toBe(0);
    expect(await paramValue(page, 'startRatio')).toBeCloseTo(0.75, 6);
    expect(await undoDepth(page)).toBe(1);

    await page.mouse.dblclick(c.x, c.y);
    await input.fill('4 : 2');
    await input.press('Enter');
    expect(await input.count()).toBe(1);
    expect(await input.getAttribute('aria-invalid')).toBe('true');
    await input.press('Escape');
    await expect.poll(() => input.count()).toBe(0);
    expect(await paramValue(page, 'startRatio')).toBeCloseTo(0.75, 6);

    await page.mouse.dblclick(c.x, c.y);
    await input.fill('2');
    await input.press('Escape');
    await expect.poll(() => input.count()).toBe(0);
    expect(await paramValue(page, 'startRatio')).toBeCloseTo(0.75, 6);
    expect(await undoDepth(page)).toBe(1);
    await page.close();
  });

  it('Ctrl+Z inside a value editor does not undo; outside it does', async () => {
    const page = await openPage(s);
    await page.evaluate(() => (document.querySelector('vx-app') as any).setParam('startRatio', 0.9));
    expect(await undoDepth(page)).toBe(1);
    const c = await centreOf(page, RATIO);
    await page.mouse.dblclick(c.x, c.y);
    const input = page.locator(editor);
    await expect.poll(() => input.count()).toBe(1);
    await input.press('Control+z');
    expect(await actions(page)).not.toContain('undo');
    expect(await paramValue(page, 'startRatio')).toBeCloseTo(0.9, 6);
    await input.press('Escape');
    await page.mouse.click(5, 480);
    await page.keyboard.press('Control+z');
    expect(await actions(page)).toContain('undo');
    expect(await paramValue(page, 'startRatio')).toBeCloseTo(0.5, 6);
    await page.keyboard.press('Control+Shift+Z');
    expect(await paramValue(page, 'startRatio')).toBeCloseTo(0.9, 6);
    await page.close();
  });

  it("a small knob's entry box keeps clear of its neighbour's label and inside its bookend, and moves nothing", async () => {
    const page = await openPage(s);
    const rect = (sel: string) =>
      page
        .locator(sel)
        .first()
        .boundingBox()
        .then((b) => b!);
    for (const side of ['start', 'end']) {
      const knob = (label: string) => `vx-bookend[side="${side}"] vx-knob[label="${label}"]`;
      const bookend = await rect(`vx-bookend[side="${side}"]`);
      for (const [label, neighbour] of [
        ['ATTACK', 'RELEASE'],
        ['RELEASE', 'ATTACK'],
      ]) {
        const dial = await rect(`${knob(label)} .knob`);
        const other = await rect(`${knob(neighbour)} .label`);
        await page.mouse.dblclick(dial.x + dial.width / 2, dial.y + dial.height / 2);
        const input = page.locator(`${knob(label)} vx-value-editor input`);
        await expect.poll(() => input.count()).toBe(1);
        const box = await rect(`${knob(label)} vx-value-editor input`);
        const where = `${side} ${label}`;
        expect(await rect(`${knob(label)} .knob`), where).toEqual(dial);
        expect(box.x, where).toBeGreaterThanOrEqual(bookend.x);
        expect(box.x + box.width, where).toBeLessThanOrEqual(bookend.x + bookend.width);
        const clear = box.x + box.width <= other.x || box.x >= other.x + other.width;
        expect(clear, where).toBe(true);
        expect(box.width, where).toBeGreaterThan(60);
        await input.press('Escape');
        await expect.poll(() => input.count()).toBe(0);
      }
    }
    await page.close();
  });
});
