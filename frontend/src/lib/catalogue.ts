// Section catalogues: the entry cards of an overview page and the tray's submenus.
export interface CatalogueEntry {
  id: string
  name: string
  path: string
  short?: string
  description?: string
}

export interface Catalogue {
  overview: CatalogueEntry
  entries: CatalogueEntry[]
}
