// The sidebar's entries and the section catalogues (entry cards now, tray submenus later).
export interface NavEntry {
  path: string
  label: string
  /** Shown only to a signed-in user (never to a guest). */
  signIn?: boolean
  /** Other route prefixes that belong to this entry. */
  owns?: string[]
}

export const NAV_ENTRIES: readonly NavEntry[] = [
  { path: '/dashboard', label: '组服', owns: ['/group'] },
  { path: '/public-servers', label: '公服' },
  { path: '/favorites', label: '收藏', signIn: true },
  { path: '/friends', label: '好友', signIn: true },
  { path: '/history', label: '历史' },
  { path: '/top-stats', label: '热门' },
  { path: '/maps', label: '地图' },
  { path: '/downloads', label: '下载' },
  { path: '/tools', label: '工具' },
  { path: '/settings', label: '设置' },
]

/** The start page; the add-on pages hang under it. */
export const LAUNCHER_ENTRY: NavEntry = { path: '/', label: '启动页', owns: ['/addons'] }

export const LAUNCH_ACTION = { id: 'launch', label: '启动', longLabel: '启动游戏' } as const

export function visibleNavEntries(signedIn: boolean): NavEntry[] {
  return NAV_ENTRIES.filter((e) => signedIn || !e.signIn)
}

function under(path: string, prefix: string): boolean {
  return path === prefix || path.startsWith(prefix + '/')
}

/** Whether the current route path belongs to the entry. */
export function entryIsActive(entry: NavEntry, path: string): boolean {
  if (entry.path === '/') return path === '/' || (entry.owns ?? []).some((p) => under(path, p))
  return [entry.path, ...(entry.owns ?? [])].some((p) => under(path, p))
}

export interface CatalogueEntry {
  id: string
  name: string
  path: string
  short?: string
  description?: string
}

export interface Catalogue {
  overview: CatalogueEntry
  entries: CatalogueEntry[]
}

export interface Tool {
  id: string
  name: string
  short: string
  description: string
}

export const TOOLS: readonly Tool[] = [
  { id: 'bg-mod-installer', name: '背景模组直装', short: '背景', description: '选择模组解析 BIK 文件，替换游戏主菜单背景' },
  { id: 'cvars-studio', name: 'Autoexec 配置', short: 'CFG', description: '可视化管理 autoexec.cfg，常用参数面板、按键绑定编辑' },
  { id: 'workshop-browser', name: 'L4D2 创意工坊', short: '工坊', description: '支持工坊物品的基本展示，提供物品或者合集的在线下载' },
  { id: 'vpk-unpacker', name: 'VPK 解包预览', short: 'VPK解包', description: '解析VPK，可浏览TXT、VMT等部分文件，支持目录打包' },
  { id: 'font-replacer', name: '游戏字体替换', short: '字体', description: '基于FontMod方案替换游戏字体，适用于原生客户端' },
  { id: 'character-names', name: '角色名称替换', short: '名称', description: '修改生还者与特殊感染者的显示名称，击杀提示/字幕可选' },
  { id: 'radial-menu-studio', name: '快捷语音面板', short: '轮盘', description: '自定义轮盘菜单的方位形状、文案与配色，生成独立 addon' },
]

export function findTool(id: string): Tool | undefined {
  return TOOLS.find((t) => t.id === id)
}

export const MAPS_CATALOGUE: Catalogue = {
  overview: { id: 'overview', name: '地图总览', path: '/maps' },
  entries: [
    { id: 'collection', name: '地图合集', path: '/maps/collection', short: '合集', description: '社区地图目录：搜索、标签筛选、评分、收藏与下载' },
    { id: 'my-maps', name: '我的地图', path: '/maps/my-maps', short: '本地', description: '已安装的战役、章节与建图代码，检查缺失的必需组件' },
  ],
}

export const ADDONS_CATALOGUE: Catalogue = {
  overview: { id: 'overview', name: '模组目录总览', path: '/addons' },
  entries: [
    { id: 'cloud', name: '云端记录', path: '/addons/cloud', short: '云端', description: '账号下安装过的创意工坊物品：批量安装、更新与顺序同步' },
    { id: 'my-addons', name: '我的模组', path: '/addons/my', short: '本地', description: '本地模组列表：启用、停用、排序、冲突检查与删除' },
  ],
}

export const TOOLS_CATALOGUE: Catalogue = {
  overview: { id: 'overview', name: '工具总览', path: '/tools' },
  entries: TOOLS.map((t) => ({ id: t.id, name: t.name, path: '/tools/' + t.id, short: t.short, description: t.description })),
}
