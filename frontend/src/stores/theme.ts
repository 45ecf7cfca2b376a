import { defineStore } from 'pinia'
import { ref } from 'vue'
import { applyTheme, loadTheme, saveTheme, type ThemeMode, type ThemeVisual } from '@/theme/theme'

export const useThemeStore = defineStore('theme', () => {
  const initial = loadTheme()
  const visual = ref<ThemeVisual>(initial.visual)
  const mode = ref<ThemeMode>(initial.mode)
  applyTheme(initial)

  function set(next: { visual?: ThemeVisual; mode?: ThemeMode }) {
    if (next.visual) visual.value = next.visual
    if (next.mode) mode.value = next.mode
    const choice = { visual: visual.value, mode: mode.value }
    applyTheme(choice)
    saveTheme(choice)
  }

  function toggleMode() {
    set({ mode: mode.value === 'light' ? 'dark' : 'light' })
  }

  return { visual, mode, set, toggleMode }
})
