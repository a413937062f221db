import { defineConfig } from 'vitest/config';

// Unit tests of the page's logic (tests/web/unit). The test root is the repository so paths read
// tests/web/…; the cache stays inside web/node_modules.
export default defineConfig({
  cacheDir: 'node_modules/.vite',
  test: {
    root: '..',
    include: ['tests/web/unit/**/*.test.ts'],
    environment: 'node',
    testTimeout: 10_000,
  },
});
