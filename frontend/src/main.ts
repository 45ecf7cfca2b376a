import 'virtual:uno.css'
import './theme/themes.css'
import './theme/base.css'
import { createPinia } from 'pinia'
import { createApp } from 'vue'
import App from './App.vue'
import * as bridge from './bridge'
import { createAppRouter } from './router'
import { preventFileNavigation } from './runtime/drop'
import { quitApp, showWhenFirstScreenDrawn } from './runtime/window'
import { useThemeStore } from './stores/theme'

// Before the router reads the address: the token leaves it here.
bridge.captureToken()
preventFileNavigation()

// The bridge, for the browser console and for tests driving the page.
Object.defineProperty(window, '__quivlet', { value: Object.freeze({ ...bridge }), enumerable: false })

// The window manager's close (Alt+F4) is referred to the page once the tray exists; until
// the close dialog offers the tray, it does what the title bar's close button does.
bridge.on('window:request-close', () => quitApp())

const pinia = createPinia()
useThemeStore(pinia) // applies the stored theme before the first paint

const router = createAppRouter()
const app = createApp(App).use(pinia).use(router)

void router.isReady().then(() => {
  app.mount('#app')
  showWhenFirstScreenDrawn()
})
