// Lists the npm packages whose code ends up in the built pages, as "bundled-packages.json"
// beside them ({"packages": ["@vue/runtime-core", "dompurify", ...]}). The Debian package's
// copyright file is written from it (packaging/linux/make_copyright.mjs), so it names the
// licences of exactly what the executable embeds.
import type { Plugin } from 'vite'

export const BUNDLED_PACKAGES_FILE = 'bundled-packages.json'

// The package a module belongs to, from its path ("…/node_modules/@scope/name/dist/x.js").
export function packageOfModule(id: string): string | null {
  const path = id.replace(/\\/g, '/').replace(/^\0/, '').split('?')[0]
  const at = path.lastIndexOf('/node_modules/')
  if (at < 0) return null
  const parts = path.slice(at + '/node_modules/'.length).split('/')
  if (!parts[0]) return null
  if (parts[0].startsWith('@')) return parts[1] ? `${parts[0]}/${parts[1]}` : null
  return parts[0]
}

export function bundledPackages(): Plugin {
  return {
    name: 'quivlet-bundled-packages',
    apply: 'build',
    generateBundle(_options, bundle) {
      const names = new Set<string>()
      for (const item of Object.values(bundle)) {
        if (item.type !== 'chunk') continue
        for (const id of item.moduleIds) {
          const name = packageOfModule(id)
          if (name) names.add(name)
        }
      }
      this.emitFile({
        type: 'asset',
        fileName: BUNDLED_PACKAGES_FILE,
        source: JSON.stringify({ packages: [...names].sort() }, null, 1) + '\n',
      })
    },
  }
}
