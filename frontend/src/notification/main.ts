import '../theme/themes.css'
import { createApp } from 'vue'
import { captureToken } from '@/bridge'
import { preventFileNavigation } from '@/runtime/drop'
import { applyTheme, loadTheme } from '@/theme/theme'
import NotificationApp from './NotificationApp.vue'

captureToken()
preventFileNavigation()
applyTheme(loadTheme())
createApp(NotificationApp).mount('#notification')
