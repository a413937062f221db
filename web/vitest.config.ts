import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    root: '..',
    include: ['tests/web/unit/**/*.test.ts'],
    environment: 'node',
    testTimeout: 10_000,
  },
});
