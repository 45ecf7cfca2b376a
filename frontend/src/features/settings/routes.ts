import { Settings } from 'lucide-vue-next'
import type { FeatureRoute } from '@/router/types'

export default [
  {
    path: '/settings',
    name: 'Settings',
    component: () => import('./SettingsPage.vue'),
    meta: {
      title: '设置',
      summary: '账号、背景、游戏路径、下载、窗口、通知、主题与关于。',
      nav: { label: '设置', order: 100, icon: Settings },
    },
  },
] satisfies FeatureRoute[]
