// The sidebar's entries, read from the route records that carry a navigation entry, and the
// section catalogues (entry cards and tray submenus) of the areas that have one.
import type { Component } from 'vue'
import { pageRoutes } from '@/router/routes'

export type { Catalogue, CatalogueEntry } from '@/lib/catalogue'
export { ADDONS_CATALOGUE } from '@/features/addons/catalogue'
export { MAPS_CATALOGUE } from '@/features/maps/catalogue'
export { findTool, TOOLS, TOOLS_CATALOGUE, type Tool } from '@/features/tools/tools'

export interface NavEntry {
  path: string
  label: string
  icon?: Component
  /** Shown only to a signed-in user (never to a guest). */
  signIn?: boolean
  /** Other route prefixes that belong to this entry. */
  owns?: string[]
}

const navRoutes = pageRoutes
  .filter((r) => r.meta.nav)
  .sort((a, b) => a.meta.nav!.order - b.meta.nav!.order)
  .map((r) => {
    const { label, icon, signIn, owns, launcher } = r.meta.nav!
    return { entry: { path: r.path, label, icon, signIn, owns } as NavEntry, launcher }
  })

export const NAV_ENTRIES: readonly NavEntry[] = navRoutes.filter((r) => !r.launcher).map((r) => r.entry)

/** The start page; the add-on pages hang under it. */
export const LAUNCHER_ENTRY: NavEntry = navRoutes.find((r) => r.launcher)!.entry

export const LAUNCH_ACTION = { id: 'launch', label: '启动', longLabel: '启动游戏' } as const

export function visibleNavEntries(signedIn: boolean): NavEntry[] {
  return NAV_ENTRIES.filter((e) => signedIn || !e.signIn)
}

function under(path: string, prefix: string): boolean {
  return path === prefix || path.startsWith(prefix + '/')
}

/** Whether the current route path belongs to the entry. */
export function entryIsActive(entry: NavEntry, path: string): boolean {
  if (entry.path === '/') return path === '/' || (entry.owns ?? []).some((p) => under(path, p))
  return [entry.path, ...(entry.owns ?? [])].some((p) => under(path, p))
}

