import { Download } from 'lucide-vue-next'
import type { FeatureRoute } from '@/router/types'

export default [
  {
    path: '/downloads',
    name: 'Downloads',
    component: () => import('./DownloadsPage.vue'),
    meta: {
      title: '下载管理',
      summary: '下载任务、进度与速度，保存目录的设置与打开。',
      nav: { label: '下载', order: 80, icon: Download },
    },
  },
] satisfies FeatureRoute[]
