// Writes PNG screenshots of the analyser and the sidechain panel of the built page (web/dist/index.html)
// on its simulated backend: the drum-like feed running through several compressing stages, the
// per-side traces, the curve view, and the sidechain panel open with a few bands and a band popover.
// Usage: node scripts/screenshots-analyzer.mjs OUTDIR   (scripts/screenshots-analyzer.sh builds the page first)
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
const pageUrl = pathToFileURL(path.join(root, 'web', 'dist', 'index.html')).href;

const userDataDir = mkdtempSync(path.join(tmpdir(), 'vantor-analyzer-shots-'));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--font-render-hinting=none',
  ],
  viewport: { width: 1000, height: 500 },
  deviceScaleFactor: 1,
});

const APP = 'document.querySelector("vx-app")';
const act = (page, detail) =>
  page.evaluate(
    (d) =>
      document
        .querySelector('vx-app')
        .dispatchEvent(new CustomEvent('vx-action', { detail: d, bubbles: true, composed: true })),
    detail,
  );
const presence = (page, present, side = 'start', control = 'ratio') =>
  page.evaluate(
    ({ present, side, control }) =>
      document
        .querySelector('vx-app')
        .dispatchEvent(
          new CustomEvent('vx-curve-presence', {
            detail: { side, control, source: 'hover', present },
            bubbles: true,
            composed: true,
          }),
        ),
    { present, side, control },
  );

/** Opens the page at a size and zoom, with `stages` stages and the given preset-like settings. */
async function open(width, height, zoom, { stages = 4, sidechain = false } = {}) {
  const page = await browser.newPage();
  const panelHeight = sidechain ? Math.round(1.4 * height) : height;
  await page.setViewportSize({ width: Math.round(width * zoom), height: Math.round(panelHeight * zoom) });
  await page.goto(pageUrl);
  await page.waitForFunction(() =>
    document.querySelector('vx-app')?.shadowRoot?.querySelector('vx-analyzer'),
  );
  await act(page, { action: 'resize', windowWidth: width, windowHeight: height });
  await act(page, { action: 'resize', scale: zoom });
  await page.evaluate(`${APP}.backend.param('stageCount').set(${(stages - 1) / 5})`);
  if (sidechain) await act(page, { action: 'sidechain', active: true });
  return page;
}

/** A few bands of a typical detector EQ (high-pass on, a low shelf cut, a presence peak) on an external key. */
async function shapeBands(page) {
  await page.evaluate(`(() => {
    const app = ${APP};
    const set = (id, v) => app.backend.param(id).set(v);
    set('scBand1Bypass', 0);
    set('scBand1Freq', Math.pow((60 - 20) / 19980, 0.25));
    set('scBand2Gain', (4.5 + 18) / 36);
    set('scBand2Freq', Math.pow((2400 - 20) / 19980, 0.25));
    set('scBand2Q', Math.pow((1.6 - 0.1) / 9.9, 0.4));
    set('scBand3Shape', 0.25);
    set('scBand3Freq', Math.pow((180 - 20) / 19980, 0.25));
    set('scBand3Gain', (-5 + 18) / 36);
    app.backend.action('scBandMask', { mask: 7 });
    // The external key in use: the bar shows the trim, the SIDECHAIN pill its level light.
    set('scExternal', 1);
  })()`);
}

const written = [];
async function shot(page, name) {
  const file = path.join(outDir, name);
  await page.screenshot({ path: file });
  written.push(file);
}

try {
  // The analyser running: history of the drum feed through four stages.
  for (const [name, w, h, z] of [
    ['analyzer-medium-100.png', 1000, 500, 1],
    ['analyzer-large-150.png', 1250, 600, 1.5],
  ]) {
    const page = await open(w, h, z, { stages: 4 });
    await page.waitForTimeout(5500);
    await shot(page, name);
    await page.close();
  }
  {
    const page = await open(1000, 500, 1, { stages: 6 });
    await page.waitForTimeout(5500);
    await shot(page, 'analyzer-six-stages.png');
    // The end side picked out, as while its controls are hovered.
    await page.evaluate(
      `${APP}.dispatchEvent(new CustomEvent('vx-bookend-focus', { detail: { side: 'end', source: 'hover', present: true }, bubbles: true, composed: true }))`,
    );
    await page.waitForTimeout(400);
    await shot(page, 'analyzer-end-focused.png');
    await page.evaluate(
      `${APP}.dispatchEvent(new CustomEvent('vx-bookend-focus', { detail: { side: 'end', source: 'hover', present: false }, bubbles: true, composed: true }))`,
    );
    // The curve view, as while the start ratio is touched.
    await presence(page, true, 'start', 'ratio');
    await page.waitForTimeout(600);
    await shot(page, 'analyzer-curves-start.png');
    await presence(page, false, 'start', 'ratio');
    await presence(page, true, 'start', 'stages');
    await page.waitForTimeout(600);
    await shot(page, 'analyzer-curves-chain.png');
    await presence(page, false, 'start', 'stages');
    await page.close();
  }
  // The sidechain panel open, with a band popover shown.
  for (const [name, w, h, z] of [
    ['sidechain-medium-100.png', 1000, 500, 1],
    ['sidechain-xlarge-150.png', 1500, 700, 1.5],
  ]) {
    const page = await open(w, h, z, { stages: 3, sidechain: true });
    await page.waitForFunction(`!!${APP}.shadowRoot.querySelector('vx-sc-panel')`);
    await shapeBands(page);
    await page.waitForTimeout(3000);
    await shot(page, name.replace('.png', '-graph.png'));
    const node = page.locator('vx-eq circle.node[data-index="1"]');
    const box = await node.boundingBox();
    if (box) {
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForTimeout(300);
    }
    await shot(page, name);
    await page.close();
  }
} finally {
  await browser.close();
  rmSync(userDataDir, { recursive: true, force: true });
}
console.log(`wrote ${written.length} screenshots to ${outDir}`);
