import { Map as MapIcon } from 'lucide-vue-next'
import type { FeatureRoute } from '@/router/types'
import { MAPS_CATALOGUE } from './catalogue'

export default [
  {
    path: '/maps',
    name: 'MapIndex',
    component: () => import('@/pages/CataloguePage.vue'),
    props: { catalogue: MAPS_CATALOGUE },
    meta: {
      title: '地图',
      summary: '社区地图目录与本地已安装的地图。',
      nav: { label: '地图', order: 70, icon: MapIcon },
    },
  },
  {
    // query view = "folders", folder = a folder id
    path: '/maps/collection',
    name: 'MapList',
    component: () => import('./MapListPage.vue'),
    meta: { title: '地图合集', summary: '社区地图目录：搜索、排序、标记与标签筛选、收藏夹和分享码。' },
  },
  {
    path: '/maps/my-maps',
    name: 'MyMaps',
    component: () => import('./MyMapsPage.vue'),
    meta: { title: '我的地图', summary: '已安装的战役：任务、章节、建图代码，以及缺失的必需组件。' },
  },
] satisfies FeatureRoute[]
