import { defineConfig } from 'vite';
import { resolve } from 'node:path';

// One HTML entry per page; shared modules become chunks named after their
// module ("sessionLog-<tag>.js"), which the asset table embeds.
const pages = ['index', 'popup', 'action-feedback', 'remember-flash', 'context-menu', 'capslock-indicator', 'newline-indicator', 'genius-builder', 'halfqwerty-indicator', 'halfqwerty-tint', 'parser', 'holy-parser-picker', 'command-overlay', 'tab-eol-indicator', 'remember-viewer', 'focus-block-screen', 'accountability-check', 'modifier-overlay', 'ai-indicator', 'ocr-selection', 'element-hints-overlay', 'window-picker', 'window-picker-numbers', 'monitor-confirm', 'tether-prompt', 'workspace-snap-overlay', 'mouse-menu', 'mouse-keys-overlay', 'gesture-trail', 'radial-menu', 'prettify-overlay', 'image-paster-overlay', 'tether-indicator', 'tether-transfer', 'chain-indicator', 'quicklaunch-indicator', 'app-picker', 'workspace-picker'];

export default defineConfig({
  base: '/',
  publicDir: 'public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: Object.fromEntries(pages.map((p) => [p, resolve(import.meta.dirname, `${p}.html`)])),
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
});
