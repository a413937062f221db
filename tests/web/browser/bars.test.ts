import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { actions, centreOf, launch, openPage, paramValue, type Session } from './page';

let s: Session;
beforeAll(async () => {
  s = await launch();
});
afterAll(async () => {
  await s?.close();
});

describe('bars and hints in Chromium', () => {
  it('a hint appears after 1.5 s of hovering and not after 1.4 s', async () => {
    const page = await openPage(s, { clock: true });
    const callout = page.locator('vx-top-bar .callout');
    const c = await centreOf(page, 'vx-bookend[side="start"] vx-knob[label="RATIO"] .knob');
    await page.mouse.move(c.x, c.y);
    await page.clock.runFor(1400);
    expect(await callout.count()).toBe(0);
    await page.clock.runFor(100);
    await expect.poll(() => callout.count()).toBe(1);
    expect(await callout.locator('h4').textContent()).toBe('Ratio');
    // Moving to another control hides it at once.
    const a = await centreOf(page, 'vx-bookend[side="start"] vx-knob[label="ATTACK"] .knob');
    await page.mouse.move(a.x, a.y, { steps: 3 });
    await expect.poll(() => callout.count()).toBe(0);
    await page.clock.runFor(1500);
    await expect.poll(() => callout.locator('h4').textContent()).toBe('Attack');
    await page.close();
  });

  it("the stage knob's hint is dropped when the pointer leaves it", async () => {
    const page = await openPage(s, { clock: true });
    const callout = page.locator('vx-top-bar .callout');
    const c = await centreOf(page, 'vx-stages .knob');
    await page.mouse.move(c.x, c.y);
    await page.clock.runFor(1500);
    await expect.poll(() => callout.locator('h4').textContent()).toBe('Stages');
    await page.mouse.move(c.x, c.y - 150, { steps: 3 });
    await expect.poll(() => callout.count()).toBe(0);
    // Left before the delay ran out: nothing shows later either.
    await page.mouse.move(c.x, c.y, { steps: 3 });
    await page.clock.runFor(500);
    await page.mouse.move(c.x, c.y - 150, { steps: 3 });
    await page.clock.runFor(2000);
    expect(await callout.count()).toBe(0);
    await page.close();
  });

  it('the hint switch in the overflow menu turns hints off and is remembered', async () => {
    const page = await openPage(s);
    await page.locator('vx-top-bar vx-pill[label="More"]').click();
    await page.locator('vx-top-bar .menu .item', { hasText: 'Show Hints' }).click();
    expect(await page.evaluate(() => localStorage.getItem('vantor.show-hints'))).toBe('false');
    expect(await page.evaluate(() => (document.querySelector('vx-app') as any).showHints)).toBe(false);
    await page.close();
  });

  it('the output pop-up opens on hover and closes 260 ms after leaving', async () => {
    const page = await openPage(s, { clock: true });
    const pop = page.locator('vx-output-controls .pop');
    const t = await centreOf(page, 'vx-output-controls .trigger');
    await page.mouse.move(t.x, t.y);
    await expect.poll(() => pop.count()).toBe(1);
    // Moving from the trigger into the pop-up keeps it open.
    const p = await centreOf(page, 'vx-output-controls .pop');
    await page.mouse.move(p.x, p.y - 40, { steps: 4 });
    await page.clock.runFor(400);
    expect(await pop.count()).toBe(1);
    await page.mouse.move(500, 250, { steps: 2 });
    await page.clock.runFor(250);
    expect(await pop.count()).toBe(1);
    await page.clock.runFor(20);
    await expect.poll(() => pop.count()).toBe(0);
    await page.close();
  });

  it('the output knobs set the trims; AG and the mode pill switch', async () => {
    const page = await openPage(s);
    const t = await centreOf(page, 'vx-output-controls .trigger');
    await page.mouse.move(t.x, t.y);
    await page.locator('vx-output-controls vx-pill[label="Auto Gain"]').click();
    expect(await paramValue(page, 'autoGain')).toBe(0);
    await page.locator('vx-output-controls vx-pill[label="Switch stereo mode"]').click();
    expect(await paramValue(page, 'stereoMode')).toBe(1);
    await expect.poll(() => page.locator('vx-output-controls vx-focus[label="BALANCE"]').count()).toBe(1);
    const k = await centreOf(page, 'vx-output-controls vx-knob[label="OUT"] .knob');
    await page.mouse.move(k.x, k.y);
    await page.mouse.down();
    await page.mouse.move(k.x, k.y - 20, { steps: 4 });
    await page.mouse.up();
    expect(await paramValue(page, 'output')).toBeCloseTo(0.6, 4);
    await page.close();
  });

  it('the mono output pop-up holds only the trims, with no empty row above them', async () => {
    const page = await openPage(s);
    await page.evaluate(() => ((document.querySelector('vx-app') as any).mono = true));
    const t = await centreOf(page, 'vx-output-controls .trigger');
    await page.mouse.move(t.x, t.y);
    const pop = page.locator('vx-output-controls .pop');
    await expect.poll(() => pop.count()).toBe(1);
    expect(await page.locator('vx-output-controls .pop > *').count()).toBe(1);
    expect(await page.locator('vx-output-controls vx-pill[label="Switch stereo mode"]').count()).toBe(0);
    const p = (await pop.boundingBox())!;
    const knob = (await page.locator('vx-output-controls vx-knob[label="IN"]').boundingBox())!;
    expect(knob.y - p.y).toBeLessThan(20);
    expect(p.y + p.height - (knob.y + knob.height)).toBeLessThan(20);
    await page.close();
  });

  it('the sidechain level light stays readable while the panel is open', async () => {
    const page = await openPage(s);
    await page.evaluate(() => {
      const app = document.querySelector('vx-app') as any;
      app.scExternal = true;
      app.scOpen = true;
    });
    const led = page.locator('vx-bottom-bar vx-led');
    await expect.poll(() => led.getAttribute('active')).toBe('');
    const [well, background] = await led.evaluate((el) => [
      getComputedStyle(el.shadowRoot!.querySelector('.well')!).backgroundColor,
      getComputedStyle(el).backgroundColor,
    ]);
    expect(background).toBe('rgb(255, 255, 255)');
    expect(well).toBe('rgb(42, 45, 52)');
    await page.close();
  });

  it('undo is disabled until there is something to undo; A/B sends only a change of slot', async () => {
    const page = await openPage(s);
    const undo = page.locator('vx-top-bar vx-pill[label="Undo"]');
    expect(await undo.getAttribute('disabled')).toBe('');
    await undo.click({ force: true });
    expect(await actions(page)).not.toContain('undo');
    await page.locator('vx-top-bar .ab button', { hasText: 'A' }).click();
    expect((await actions(page)).filter((a) => a === 'ab')).toHaveLength(0);
    await page.locator('vx-top-bar .ab button', { hasText: 'B' }).click();
    expect((await actions(page)).filter((a) => a === 'ab')).toHaveLength(1);
    await page.locator('vx-top-bar .ab button', { hasText: 'B' }).click();
    expect((await actions(page)).filter((a) => a === 'ab')).toHaveLength(1);
    await page.evaluate(() => (document.querySelector('vx-app') as any).setParam('endMix', 0.5));
    await expect.poll(() => undo.getAttribute('disabled')).toBeNull();
    await undo.click();
    expect(await paramValue(page, 'endMix')).toBe(1);
    await page.close();
  });

  it('the preset web menu lists the presets and loads one', async () => {
    const page = await openPage(s);
    await page.locator('vx-top-bar .preset .name').click();
    const items = page.locator('vx-top-bar .menu .item');
    expect(await items.count()).toBe(13);
    await items.filter({ hasText: 'Drums/Kick Snap' }).click();
    await expect.poll(() => page.locator('vx-top-bar .preset .name').textContent()).toContain('Kick Snap');
    expect(await page.locator('vx-top-bar .menu').count()).toBe(0);
    await page.locator('vx-top-bar button[aria-label="Next preset"]').click();
    await expect.poll(() => page.locator('vx-top-bar .preset .name').textContent()).toContain('Room Smash');
    await page.close();
  });

  it('the resize menu resizes the frame; the sidechain switch grows it by 1.4', async () => {
    const page = await openPage(s);
    await page.locator('vx-top-bar vx-pill[label="Resize"]').click();
    await page
      .locator('vx-top-bar .menu')
      .getByRole('menuitemcheckbox', { name: 'Large', exact: true })
      .click();
    const frame = page.locator('vx-app .frame');
    await expect.poll(() => frame.evaluate((el) => (el as HTMLElement).offsetWidth)).toBe(1250);
    expect(await frame.evaluate((el) => (el as HTMLElement).offsetHeight)).toBe(600);
    // The plug-in's window follows the new size (the page itself never scrolls to reach a control).
    await page.setViewportSize({ width: 1250, height: 600 });
    await page.locator('vx-bottom-bar vx-pill[label="Sidechain"]').click();
    await expect.poll(() => frame.evaluate((el) => (el as HTMLElement).offsetHeight)).toBe(840);
    const resize = await page.evaluate(() =>
      (document.querySelector('vx-app') as any).backend.log.filter((a: any) => a.action === 'resize').at(-1),
    );
    expect(resize).toMatchObject({ baseWidth: 1250, windowHeight: 600, scale: 1, baseHeight: 840 });
    await page.keyboard.press('Escape');
    await expect.poll(() => frame.evaluate((el) => (el as HTMLElement).offsetHeight)).toBe(600);
    await page.close();
  });

  it('bypass dims the regions and sets the bypass parameter', async () => {
    const page = await openPage(s);
    await page.locator('vx-top-bar vx-pill[label="Bypass"]').click();
    expect(await paramValue(page, 'bypass')).toBe(1);
    await expect
      .poll(() => page.locator('.region.analyser').evaluate((el) => getComputedStyle(el).opacity))
      .toBe('0.42');
    expect(await page.locator('.region.top').evaluate((el) => getComputedStyle(el).opacity)).toBe('1');
    await page.close();
  });
});
