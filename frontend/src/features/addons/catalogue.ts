import type { Catalogue } from '@/lib/catalogue'

export const ADDONS_CATALOGUE: Catalogue = {
  overview: { id: 'overview', name: '模组目录总览', path: '/addons' },
  entries: [
    { id: 'cloud', name: '云端记录', path: '/addons/cloud', short: '云端', description: '账号下安装过的创意工坊物品：批量安装、更新与顺序同步' },
    { id: 'my-addons', name: '我的模组', path: '/addons/my', short: '本地', description: '本地模组列表：启用、停用、排序、冲突检查与删除' },
  ],
}
