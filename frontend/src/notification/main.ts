import '../theme/themes.css'
import { createApp } from 'vue'
import { captureToken } from '@/bridge'
import { preventFileNavigation } from '@/runtime/drop'
import { applyTheme, loadTheme, parseTheme, THEME_STORAGE_KEY } from '@/theme/theme'
import NotificationApp from './NotificationApp.vue'

captureToken()
preventFileNavigation()
applyTheme(loadTheme())
// The main window changes the theme in local storage; follow it.
window.addEventListener('storage', (e) => {
  if (e.key === THEME_STORAGE_KEY) applyTheme(parseTheme(e.newValue))
})
// The back end asks for opaque cards where no compositor runs (transparency shows black).
if (new URLSearchParams(location.search).get('opaque') === '1') document.documentElement.classList.add('opaque')
createApp(NotificationApp).mount('#notification')
