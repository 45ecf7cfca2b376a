// Records of the game font tools as the back end sends and takes them
// (src/gamefiles/fonts/font_names.h, font_mod.h).

/** An installed font family: its English name and, when it has one, its Chinese name. */
export interface FontFamily {
  name: string
  localized: string
}

/** One substitution: the family the game asks for and the family to draw instead. */
export interface FontMapping {
  from: string
  to: string
}

/** Style overrides; 0 means none. Only weight and italic apply to the native game. */
export interface FontModStyle {
  size: number
  weight: number
  quality: number
  italic: boolean
}

export interface FontModConfig {
  dllName: string
  mappings: FontMapping[]
  style: FontModStyle
  mergeFont: boolean
}

export interface FontModStatus {
  installed: boolean
  dllName: string
  hasYaml: boolean
  /** "proton" for the Windows build, "native" for the Linux build. */
  kind: 'proton' | 'native'
  /** What is installed: the FontMod hook, the fontconfig file, or nothing. */
  mechanism: 'fontmod' | 'fontconfig' | ''
  hookDll: boolean
  hookDllSize: number
  configFile: string
  launchOptions: boolean
}

/** Payload of "fontmerge:progress". */
export interface FontMergeProgress {
  stage: 'locate' | 'cache' | 'merge' | 'validate' | 'done'
  message: string
}
