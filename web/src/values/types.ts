/** Compressor types in index order and their colours. */
export const TYPE_NAMES = ['Pure', 'Snappy', 'Smooth', 'Glue', 'Thick', 'Punchy', 'Smash'] as const;
export const TYPE_COLORS = [
  'var(--vx-type-clean)',
  'var(--vx-type-fet)',
  'var(--vx-type-opto)',
  'var(--vx-type-glue)',
  'var(--vx-type-varimu)',
  'var(--vx-type-vuv)',
  'var(--vx-type-smash)',
] as const;
/** Literal values of the type colours, for canvas drawing (same as the tokens). */
export const TYPE_HEX = [
  '#009eaa',
  '#ff7916',
  '#0078ff',
  '#00a061',
  '#9f362a',
  '#d9a441',
  '#ff1ea6',
] as const;
export const typeColor = (index: number): string => TYPE_COLORS[Math.min(6, Math.max(0, Math.round(index)))];
