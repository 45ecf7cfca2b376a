// Records of the tray menu the interface sends with SyncTrayMenu (back end:
// src/shell/tray_menu_state.h). Colours are "#rrggbb" or "rgb(r, g, b)".
export interface TrayMenuItem {
  id: string
  label: string
  active: boolean
  enabled: boolean
  children?: TrayMenuItem[]
}

export interface TrayMenuTheme {
  surface: string
  text: string
  muted: string
  border: string
  hover: string
  accent: string
  accentText: string
  danger: string
  fontFamily: string
}

export interface TrayMenuState {
  items: TrayMenuItem[]
  theme: TrayMenuTheme
  ready: boolean
}
