import { fileURLToPath, URL } from 'node:url'
import vue from '@vitejs/plugin-vue'
import UnoCSS from 'unocss/vite'
import { defineConfig } from 'vitest/config'
import { bundledPackages } from './tooling/bundled-packages.ts'
import { imgStreamBootstrap } from './tooling/img-stream-bootstrap.ts'

// `npm run dev` can talk to a running back end: QUIVLET_BACKEND=http://127.0.0.1:<port>.
// The back end refuses foreign Host and Origin headers, so the proxy presents its own.
const backend = process.env.QUIVLET_BACKEND?.replace(/\/+$/, '')
const proxied = backend
  ? Object.fromEntries(
      ['/bridge', '/img-stream', '/custom-bg'].map((prefix) => [
        prefix,
        { target: backend, changeOrigin: true, headers: { origin: backend } },
      ]),
    )
  : undefined

export default defineConfig({
  plugins: [vue(), UnoCSS(), imgStreamBootstrap(), bundledPackages()],
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  server: { host: '127.0.0.1', strictPort: false, proxy: proxied },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'es2022',
    // The executable embeds every file; maps would only make it larger.
    sourcemap: false,
    reportCompressedSize: true,
    rolldownOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        notification: fileURLToPath(new URL('./notification.html', import.meta.url)),
      },
      output: {
        // Both pages share the Vue runtime and the theme/bridge modules: named chunks,
        // cached once.
        codeSplitting: {
          groups: [
            { name: 'vue', test: /node_modules[\\/](@vue|vue)[\\/]/ },
            { name: 'shared', minShareCount: 2 },
          ],
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'tooling/**/*.test.ts'],
    restoreMocks: true,
    // Generous: the suite also runs beside the C++ tests on a two-core machine.
    testTimeout: 30_000,
  },
})
