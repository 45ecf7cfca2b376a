import type { FeatureRoute } from '@/router/types'
import { ADDONS_CATALOGUE } from './catalogue'

// The add-on pages have no sidebar entry of their own: they belong to the start page.
export default [
  {
    path: '/addons',
    name: 'AddonIndex',
    component: () => import('@/pages/CataloguePage.vue'),
    props: { catalogue: ADDONS_CATALOGUE },
    meta: { title: '模组目录', summary: '本地模组与账号下的创意工坊安装记录。' },
  },
  {
    path: '/addons/my',
    name: 'MyAddons',
    component: () => import('./MyAddonsPage.vue'),
    meta: { title: '我的模组', summary: '本地模组：拖动排序、启用与停用、冲突检查、查看与删除。' },
  },
  {
    path: '/addons/cloud',
    name: 'AddonCloud',
    component: () => import('./AddonCloudPage.vue'),
    meta: { title: '云端记录', summary: '账号下安装过的创意工坊物品：状态、批量安装与顺序同步。' },
  },
] satisfies FeatureRoute[]
