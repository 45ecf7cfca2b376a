// Route records of the area. Each page is imported lazily; `nav` gives the sidebar entry
// (leave it out for pages reached from another page). The route table reads every
// features/*/routes.ts except the folders starting with "_".
import { History } from 'lucide-vue-next'
import type { FeatureRoute } from '@/router/types'

export default [
  {
    path: '/example',
    name: 'Example',
    component: () => import('./ExamplePage.vue'),
    meta: {
      title: '示例',
      summary: '连接过的服务器，按地址筛选。',
      nav: { label: '示例', order: 55, icon: History },
    },
  },
] satisfies FeatureRoute[]
