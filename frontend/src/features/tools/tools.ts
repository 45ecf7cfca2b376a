// The seven tools, shown under "/tools/<id>". A tool's page lives in features/tools/<id>/
// as <Name>Tool.vue; a tool without one shows that it is still being built.
import type { Component } from 'vue'
import type { Catalogue } from '@/lib/catalogue'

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

export const TOOLS_CATALOGUE: Catalogue = {
  overview: { id: 'overview', name: '工具总览', path: '/tools' },
  entries: TOOLS.map((t) => ({ id: t.id, name: t.name, path: '/tools/' + t.id, short: t.short, description: t.description })),
}

const toolPages = import.meta.glob<{ default: Component }>('./*/*Tool.vue')

/** The lazy page of a tool, when its folder has one. */
export function toolPageLoader(id: string): (() => Promise<{ default: Component }>) | undefined {
  const key = Object.keys(toolPages).find((k) => k.startsWith(`./${id}/`))
  return key ? toolPages[key] : undefined
}
