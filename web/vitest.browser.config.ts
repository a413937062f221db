import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Browser tests: real Chromium (Debian's /usr/bin/chromium) driven by playwright-core against the
// built single file web/dist/index.html (`npm test` builds it first).
export default defineConfig({
  cacheDir: 'node_modules/.vite',
  // The tests live outside web/: resolve the browser driver from web/node_modules.
  resolve: {
    alias: {
      'playwright-core': fileURLToPath(new URL('./node_modules/playwright-core/index.mjs', import.meta.url)),
    },
  },
  test: {
    root: '..',
    include: ['tests/web/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 30_000,
    hookTimeout: 30_000,
    pool: 'forks',
    poolOptions: { forks: { maxForks: 2, minForks: 1 } },
    passWithNoTests: true,
  },
});
