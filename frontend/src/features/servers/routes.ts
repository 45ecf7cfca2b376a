import { Flame, Globe, History, LayoutGrid, Star } from 'lucide-vue-next'
import type { FeatureRoute } from '@/router/types'

export default [
  {
    path: '/dashboard',
    name: 'Dashboard',
    component: () => import('./groups/DashboardPage.vue'),
    meta: {
      title: '服务器组',
      summary: '搜索服务器组，收藏常用的组，粘贴组页面链接即可订阅。',
      nav: { label: '组服', order: 10, icon: LayoutGrid, owns: ['/group'] },
    },
  },
  {
    path: '/group/:groupName',
    name: 'GroupServers',
    component: () => import('./groups/GroupServersPage.vue'),
    meta: { title: '服务器列表', summary: '一个服务器组的全部服务器：实时人数、地图与延迟，一键连接。' },
  },
  {
    path: '/public-servers',
    name: 'PublicServers',
    component: () => import('./PublicServersPage.vue'),
    meta: {
      title: '公共服务器',
      summary: '公共服务器列表：筛选、搜索、排序与分页，附地图侧栏。',
      nav: { label: '公服', order: 20, icon: Globe },
    },
  },
  {
    path: '/favorites',
    name: 'Favorites',
    component: () => import('./favorites/FavoritesPage.vue'),
    meta: {
      title: '服务器收藏',
      summary: '服务器收藏夹、分享码，以及粘贴文本批量添加地址。',
      nav: { label: '收藏', order: 30, icon: Star, signIn: true },
    },
  },
  {
    path: '/history',
    name: 'History',
    component: () => import('./HistoryPage.vue'),
    meta: {
      title: '历史记录',
      summary: '连接过的服务器，可逐条移除或清空。',
      nav: { label: '历史', order: 50, icon: History },
    },
  },
  {
    path: '/top-stats',
    name: 'TopStats',
    component: () => import('./top-stats/TopStatsPage.vue'),
    meta: {
      title: '热门统计',
      summary: '近三天的热门地图排行，以及与昨日相比的名次变化。',
      nav: { label: '热门', order: 60, icon: Flame },
    },
  },
] satisfies FeatureRoute[]
