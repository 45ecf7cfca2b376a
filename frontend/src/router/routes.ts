// The route table: every feature folder's routes.ts (folders starting with "_" are templates),
// plus one catch-all. Titles, sidebar entries and icons live with each route record.
import type { RouteRecordRaw } from 'vue-router'
import type { FeatureRoute } from './types'

const modules = import.meta.glob<{ default: FeatureRoute[] }>(
  ['../features/*/routes.ts', '!../features/_*/routes.ts'],
  { eager: true },
)

/** Every page, in a stable order (by path). */
export const pageRoutes: FeatureRoute[] = Object.values(modules)
  .flatMap((m) => m.default)
  .sort((a, b) => a.path.localeCompare(b.path))

export const routes: RouteRecordRaw[] = [
  ...pageRoutes,
  // An address that names no page (an old link, a typo) opens the start page.
  { path: '/:unknown(.*)*', redirect: '/' },
]
