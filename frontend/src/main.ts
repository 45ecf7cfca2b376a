import 'virtual:uno.css'
import './theme/themes.css'
import './theme/base.css'
import { createPinia } from 'pinia'
import { createApp } from 'vue'
import App from './App.vue'
import * as bridge from './bridge'
import { createAppRouter } from './router'
import { preventFileNavigation } from './runtime/drop'
import { enqueueDownload } from '@/features/downloads/autoInstall'
import { beginSignInBackground, startInterface } from '@/app/start'
import { useThemeStore } from './stores/theme'
import { useNotificationsStore } from './stores/notifications'
import type { NoticeInput } from '@/features/notifications/notices'

// Before the router reads the address: the token leaves it here.
bridge.captureToken()
preventFileNavigation()
// The window is shown once the sign-in background has loaded or failed: start on it first.
void beginSignInBackground()

const pinia = createPinia()

// The bridge, for the browser console and for tests driving the page.
// `enqueueDownload` starts a download the way the pages do (recorded for automatic installation);
// `notify` posts to the notification centre the way the pages do.
const notify = (n: NoticeInput) => useNotificationsStore(pinia).notify(n)
Object.defineProperty(window, '__quivlet', { value: Object.freeze({ ...bridge, enqueueDownload, notify }), enumerable: false })
useThemeStore(pinia) // applies the stored theme before the first paint

const router = createAppRouter()
const app = createApp(App).use(pinia).use(router)

void router.isReady().then(() => {
  app.mount('#app')
  startInterface(router)
})
