// Writes PNG screenshots of the built page (web/dist/index.html) on its simulated backend at the four
// window sizes and at 100 % and 150 % zoom, plus a few states (drawers open, a hint, one stage).
// Usage: node scripts/screenshots.mjs OUTDIR   (scripts/screenshots.sh builds the page first)
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'web', 'package.json'));
const { chromium } = require('playwright-core');

const outDir = path.resolve(process.argv[2] || 'screenshots');
mkdirSync(outDir, { recursive: true });
const page_url = pathToFileURL(path.join(root, 'web', 'dist', 'index.html')).href;

const SIZES = [
  ['small', 850, 450],
  ['medium', 1000, 500],
  ['large', 1250, 600],
  ['xlarge', 1500, 700],
];
const ZOOMS = [1, 1.5];

const userDataDir = mkdtempSync(path.join(tmpdir(), 'vantor-shots-'));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--font-render-hinting=none'],
  viewport: { width: 1000, height: 500 },
  deviceScaleFactor: 1,
});

const act = (page, detail) =>
  page.evaluate((d) => document.querySelector('vx-app').dispatchEvent(new CustomEvent('vx-action', { detail: d, bubbles: true, composed: true })), detail);

async function open(width, height, zoom) {
  const page = await browser.newPage();
  await page.setViewportSize({ width: Math.round(width * zoom), height: Math.round(height * zoom) });
  await page.goto(page_url);
  await page.waitForFunction(() => document.querySelector('vx-app')?.shadowRoot?.querySelector('vx-top-bar'));
  await act(page, { action: 'resize', windowWidth: width, windowHeight: height });
  await act(page, { action: 'resize', scale: zoom });
  return page;
}

const written = [];
try {
  for (const [name, w, h] of SIZES) {
    for (const z of ZOOMS) {
      const page = await open(w, h, z);
      await page.waitForTimeout(5500);
      const file = path.join(outDir, `${name}-${Math.round(z * 100)}.png`);
      await page.screenshot({ path: file });
      written.push(file);
      await page.close();
    }
  }
  // A few states at the medium size.
  {
    const page = await open(1000, 500, 1);
    const app = 'document.querySelector("vx-app")';
    await page.evaluate(`${app}.openStart = true; ${app}.openEnd = true;`);
    await page.waitForTimeout(1200);
    await page.screenshot({ path: path.join(outDir, 'state-drawers-open.png') });
    written.push('state-drawers-open.png');
    await page.evaluate(`${app}.openStart = false; ${app}.openEnd = false;`);
    await page.evaluate(`${app}.activeHint = "ratio"`);
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(outDir, 'state-hint.png') });
    written.push('state-hint.png');
    await page.evaluate(`${app}.activeHint = null; ${app}.setParam("stageCount", 0)`);
    await page.waitForTimeout(600);
    await page.screenshot({ path: path.join(outDir, 'state-one-stage.png') });
    written.push('state-one-stage.png');
    await page.evaluate(`${app}.setParam("stageCount", 0.4)`);
    // Typed entry: the end threshold (its box opens towards the analyser) and the start release knob.
    for (const [selector, name] of [
      ['vx-bookend[side="end"] vx-threshold .meter', 'state-end-threshold-entry.png'],
      ['vx-bookend[side="start"] vx-knob[label="RELEASE"] .knob', 'state-release-entry.png'],
    ]) {
      const box = await page.locator(selector).boundingBox();
      await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(outDir, name) });
      written.push(name);
      await page.keyboard.press('Escape');
    }
    // Pop-ups: the output controls, the preset menu and the type list.
    const trigger = await page.locator('vx-output-controls .trigger').boundingBox();
    await page.mouse.move(trigger.x + trigger.width / 2, trigger.y + trigger.height / 2);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(outDir, 'state-output-popup.png') });
    written.push('state-output-popup.png');
    await page.mouse.move(500, 250);
    await page.waitForTimeout(400);
    await page.evaluate(`${app}.mono = true`);
    await page.mouse.move(trigger.x + trigger.width / 2, trigger.y + trigger.height / 2);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(outDir, 'state-output-popup-mono.png') });
    written.push('state-output-popup-mono.png');
    await page.evaluate(`${app}.mono = false`);
    await page.mouse.move(500, 250);
    await page.waitForTimeout(400);
    await page.locator('vx-top-bar .preset .name').click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(outDir, 'state-preset-menu.png') });
    written.push('state-preset-menu.png');
    await page.keyboard.press('Escape');
    await page.locator('vx-bookend[side="end"] vx-type-select .btn').click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(outDir, 'state-type-list.png') });
    written.push('state-type-list.png');
    await page.close();
  }
} finally {
  await browser.close();
  rmSync(userDataDir, { recursive: true, force: true });
}
console.log(`wrote ${written.length} screenshots to ${outDir}`);
