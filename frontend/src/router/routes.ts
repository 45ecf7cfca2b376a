// Every page of the interface with the title shown in the title bar and as the document
// title. A page that is not built yet is a titled frame describing what it will hold;
// filling one in means replacing its `component` here.
import type { RouteRecordRaw } from 'vue-router'
import { ADDONS_CATALOGUE, MAPS_CATALOGUE, TOOLS_CATALOGUE } from '@/navigation'
import CataloguePage from '@/pages/CataloguePage.vue'
import PlaceholderPage from '@/pages/PlaceholderPage.vue'
import ToolPage from '@/pages/ToolPage.vue'

declare module 'vue-router' {
  interface RouteMeta {
    /** Page title: title bar and document title. */
    title: string
    /** What the page holds, shown under its heading. */
    summary?: string
  }
}

export const routes: RouteRecordRaw[] = [
  {
    path: '/',
    name: 'Launcher',
    component: PlaceholderPage,
    meta: { title: '启动页', summary: '公告、启动配置与 Steam 启动项、好友动态、进行中的下载和随机背景。' },
  },
  {
    path: '/dashboard',
    name: 'Dashboard',
    component: PlaceholderPage,
    meta: { title: '服务器组', summary: '搜索服务器组，收藏常用的组，粘贴组页面链接即可订阅。' },
  },
  {
    path: '/group/:groupName',
    name: 'GroupServers',
    component: PlaceholderPage,
    meta: { title: '服务器列表', summary: '一个服务器组的全部服务器：实时人数、地图与延迟，一键连接。' },
  },
  {
    path: '/top-stats',
    name: 'TopStats',
    component: PlaceholderPage,
    meta: { title: '热门统计', summary: '近三天的热门地图排行，以及与昨日相比的名次变化。' },
  },
  {
    path: '/public-servers',
    name: 'PublicServers',
    component: PlaceholderPage,
    meta: { title: '公共服务器', summary: '公共服务器列表：筛选、搜索、排序与分页，附地图侧栏。' },
  },
  {
    path: '/favorites',
    name: 'Favorites',
    component: PlaceholderPage,
    meta: { title: '服务器收藏', summary: '服务器收藏夹、分享码，以及粘贴文本批量添加地址。' },
  },
  {
    path: '/friends',
    name: 'Friends',
    component: PlaceholderPage,
    meta: { title: '好友', summary: 'Steam 好友列表与好友所在的服务器。' },
  },
  {
    path: '/maps',
    name: 'MapIndex',
    component: CataloguePage,
    props: { catalogue: MAPS_CATALOGUE },
    meta: { title: '地图', summary: '社区地图目录与本地已安装的地图。' },
  },
  {
    path: '/maps/collection',
    name: 'MapList',
    component: PlaceholderPage,
    meta: { title: '地图合集', summary: '社区地图目录：搜索、排序、标记与标签筛选、收藏夹和分享码。' },
  },
  {
    path: '/maps/my-maps',
    name: 'MyMaps',
    component: PlaceholderPage,
    meta: { title: '我的地图', summary: '已安装的战役：任务、章节、建图代码，以及缺失的必需组件。' },
  },
  {
    path: '/settings',
    name: 'Settings',
    component: PlaceholderPage,
    meta: { title: '设置', summary: '账号、背景、游戏路径、下载、窗口、通知、主题与关于。' },
  },
  {
    path: '/downloads',
    name: 'Downloads',
    component: PlaceholderPage,
    meta: { title: '下载管理', summary: '下载任务、进度与速度，保存目录的设置与打开。' },
  },
  {
    path: '/addons',
    name: 'AddonIndex',
    component: CataloguePage,
    props: { catalogue: ADDONS_CATALOGUE },
    meta: { title: '模组目录', summary: '本地模组与账号下的创意工坊安装记录。' },
  },
  {
    path: '/addons/my',
    name: 'MyAddons',
    component: PlaceholderPage,
    meta: { title: '我的模组', summary: '本地模组：拖动排序、启用与停用、冲突检查、查看与删除。' },
  },
  {
    path: '/addons/cloud',
    name: 'AddonCloud',
    component: PlaceholderPage,
    meta: { title: '云端记录', summary: '账号下安装过的创意工坊物品：状态、批量安装与顺序同步。' },
  },
  {
    path: '/history',
    name: 'History',
    component: PlaceholderPage,
    meta: { title: '历史记录', summary: '连接过的服务器，可逐条移除或清空。' },
  },
  {
    path: '/tools',
    name: 'ToolsIndex',
    component: CataloguePage,
    props: { catalogue: TOOLS_CATALOGUE },
    meta: { title: '工具', summary: '修改游戏文件的小工具：背景、配置、工坊、VPK、字体、名称与轮盘。' },
  },
  {
    path: '/tools/:toolId',
    name: 'ToolView',
    component: ToolPage,
    props: true,
    meta: { title: '工具详情' },
  },
  // An address that names no page (an old link, a typo) opens the start page.
  { path: '/:unknown(.*)*', redirect: '/' },
]
