import { defineConfig } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

// One self-contained file: web/dist/index.html with script and styles inline.
// CMake embeds it as BinaryData::index_html; it must load nothing from the network.
export default defineConfig({
  root: '.',
  base: './',
  plugins: [viteSingleFile({ removeViteModuleLoader: true })],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    assetsInlineLimit: 100_000_000,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 2000,
  },
  // Escape every non-ASCII character: the plug-in's Linux web view hands the page over
  // byte by byte as Latin-1, so literal UTF-8 (a minus sign, ×) would arrive garbled.
  esbuild: { charset: 'ascii' },
  server: { host: '127.0.0.1' },
});
