// Records of the tools that edit the game's own files: radial menus and character names.

export interface RadialPoint {
  x: number
  y: number
}

export interface RadialSectorText {
  key: string
  text: string
  command: string
}

export interface RadialTheme {
  defaultFg: string
  defaultBg: string
  armedBg: string
  disabledBg: string
  lineColor: string
  drawBorder: string
}

export interface RadialSectorState {
  key: string
  name: string
  enabled: boolean
  shape: RadialPoint[]
  labelText: string
}

export interface RadialListState {
  key: string
  label: string
  conditions: string[]
  sectors: RadialSectorText[]
}

export interface RadialMenuState {
  gameDir: string
  addonPath: string
  installed: boolean
  width: number
  height: number
  sectors: RadialSectorState[]
  lists: RadialListState[]
  theme: RadialTheme
}

export interface RadialMenuConfig {
  width: number
  height: number
  layoutOnly: boolean
  lists: { key: string; sectors: RadialSectorText[] }[]
  sectors: { key: string; enabled: boolean; shape: RadialPoint[] }[]
  theme: RadialTheme
}

export interface GameNameEdit {
  id: string
  value: string
}

export interface GameNameItem {
  id: string
  /** "survivor" or "infected" */
  group: string
  code: string
  value: string
}

export interface GameNameState {
  gameDir: string
  language: string
  installed: boolean
  addonPath: string
  tokenFiles: string[]
  subtitleFiles: string[]
  replaceHud: boolean
  replaceSubtitles: boolean
  items: GameNameItem[]
}
