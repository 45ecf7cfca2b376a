// What a feature's routes.ts declares: the route records of one area, each with its title
// and, for the pages the sidebar lists, the navigation entry and its icon. The route table,
// the sidebar and the tray menu are all read from these records.
import type { Component } from 'vue'
import type { RouteRecordRaw } from 'vue-router'

export interface NavMeta {
  /** Sidebar label. */
  label: string
  /** Position in the sidebar (ascending). */
  order: number
  icon: Component
  /** Shown only to a signed-in user (never to a guest). */
  signIn?: boolean
  /** Other route prefixes that belong to this entry. */
  owns?: string[]
  /** The start page: listed above the other entries, not among them. */
  launcher?: boolean
}

declare module 'vue-router' {
  interface RouteMeta {
    /** Page title: title bar and document title. */
    title: string
    /** What the page holds, shown under its heading. */
    summary?: string
    /** Present on the pages the sidebar lists. */
    nav?: NavMeta
  }
}

export type FeatureRoute = RouteRecordRaw & { meta: import('vue-router').RouteMeta }
