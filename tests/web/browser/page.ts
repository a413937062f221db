/**
 * Browser test helpers: Debian's Chromium driven by playwright-core (no browser download), headless,
 * with a fresh user-data folder, loading the built single file web/dist/index.html.
 */
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const PAGE_FILE = path.resolve(__dirname, '../../../web/dist/index.html');
export const PAGE_URL = pathToFileURL(PAGE_FILE).href;
export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Session {
  context: BrowserContext;
  close(): Promise<void>;
}

export async function launch(): Promise<Session> {
  if (!existsSync(PAGE_FILE)) throw new Error(`${PAGE_FILE} is missing: run "npm run build" in web/ first`);
  const dir = mkdtempSync(path.join(tmpdir(), 'vantor-chromium-'));
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1000, height: 500 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Opens the page; with `clock` the page's timers are fake and paused once it is ready. */
export async function openPage(s: Session, opts: { clock?: boolean } = {}): Promise<Page> {
  const page = await s.context.newPage();
  const t0 = Date.UTC(2026, 0, 1);
  if (opts.clock) await page.clock.install({ time: t0 });
  await page.goto(PAGE_URL);
  await page.waitForFunction(
    () => !!document.querySelector('vx-app')?.shadowRoot?.querySelector('vx-bottom-bar'),
  );
  await page.evaluate(() => localStorage.removeItem('vantor.show-hints'));
  if (opts.clock) await page.clock.pauseAt(t0 + 5000);
  await page.evaluate(() => document.querySelector('vx-app')!.updateComplete);
  return page;
}

/** Reads a simulated parameter value (normalised) and the history depth. */
export const paramValue = (page: Page, id: string) =>
  page.evaluate((i) => (document.querySelector('vx-app') as any).backend.param(i).get() as number, id);
export const undoDepth = (page: Page) =>
  page.evaluate(() => (document.querySelector('vx-app') as any).backend.undoDepth as number);
export const actions = (page: Page) =>
  page.evaluate(() =>
    ((document.querySelector('vx-app') as any).backend.log as Array<{ action: string }>).map((a) => a.action),
  );

export async function centreOf(
  page: Page,
  selector: string,
): Promise<{ x: number; y: number; w: number; h: number }> {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`no box for ${selector}`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, w: box.width, h: box.height };
}
