import { Wrench } from 'lucide-vue-next'
import type { FeatureRoute } from '@/router/types'
import { TOOLS_CATALOGUE } from './tools'

export default [
  {
    path: '/tools',
    name: 'ToolsIndex',
    component: () => import('@/pages/CataloguePage.vue'),
    props: { catalogue: TOOLS_CATALOGUE },
    meta: {
      title: '工具',
      summary: '修改游戏文件的小工具：背景、配置、工坊、VPK、字体、名称与轮盘。',
      nav: { label: '工具', order: 90, icon: Wrench },
    },
  },
  {
    path: '/tools/:toolId',
    name: 'ToolView',
    component: () => import('./ToolPage.vue'),
    props: true,
    meta: { title: '工具详情' },
  },
] satisfies FeatureRoute[]
