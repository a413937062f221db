import { defineConfig } from 'vitest/config';

// Browser tests: real Chromium (Debian's /usr/bin/chromium) driven by playwright-core against the
// built single file web/dist/index.html (`npm test` builds it first).
export default defineConfig({
  cacheDir: 'node_modules/.vite',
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
