import { describe, expect, it } from 'vitest'
import { packageOfModule } from './bundled-packages'

describe('packageOfModule', () => {
  it.each([
    ['/w/frontend/node_modules/vue/dist/vue.runtime.esm-bundler.js', 'vue'],
    ['/w/frontend/node_modules/@vue/runtime-core/dist/x.js', '@vue/runtime-core'],
    ['/w/node_modules/a/node_modules/@s/b/index.js?commonjs-proxy', '@s/b'],
    ['\0/w/node_modules/chart.js/dist/chart.js', 'chart.js'],
    ['C:\\w\\node_modules\\dompurify\\dist\\purify.es.mjs', 'dompurify'],
    ['/w/frontend/src/main.ts', null],
    ['/w/node_modules/@scope', null],
  ])('%s', (id, name) => {
    expect(packageOfModule(id)).toBe(name)
  })
})
