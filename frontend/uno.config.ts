// Utility classes resolve to the theme's CSS variables (src/theme/themes.css), so a theme
// switch is one attribute change on <html> and no class ever names a fixed colour.
import { defineConfig, presetWind3 } from 'unocss'

const v = (name: string) => `var(--${name})`

export default defineConfig({
  presets: [presetWind3({ preflight: true })],
  theme: {
    colors: {
      bg: v('bg'),
      surface: v('surface'),
      raised: v('surface-raised'),
      text: v('text'),
      muted: v('muted'),
      border: v('border'),
      hover: v('hover'),
      accent: v('accent'),
      'accent-text': v('accent-text'),
      'accent-soft': v('accent-soft'),
      danger: v('danger'),
      sidebar: v('sidebar-bg'),
      titlebar: v('titlebar-bg'),
    },
    fontFamily: {
      sans: v('font-sans'),
    },
    borderRadius: {
      DEFAULT: v('radius'),
      lg: v('radius-lg'),
    },
  },
  shortcuts: {
    'q-focus': 'outline-none focus-visible:(outline-2 outline-solid outline-accent outline-offset-2)',
  },
})
