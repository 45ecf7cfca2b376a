import { House } from 'lucide-vue-next'
import type { FeatureRoute } from '@/router/types'

export default [
  {
    path: '/',
    name: 'Launcher',
    component: () => import('./LauncherPage.vue'),
    meta: {
      title: '启动页',
      summary: '公告、启动配置与 Steam 启动项、好友动态、进行中的下载和随机背景。',
      // The add-on pages hang under the start page.
      nav: { label: '启动页', order: 0, icon: House, launcher: true, owns: ['/addons'] },
    },
  },
] satisfies FeatureRoute[]
