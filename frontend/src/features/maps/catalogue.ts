import type { Catalogue } from '@/lib/catalogue'

export const MAPS_CATALOGUE: Catalogue = {
  overview: { id: 'overview', name: '地图总览', path: '/maps' },
  entries: [
    { id: 'collection', name: '地图合集', path: '/maps/collection', short: '合集', description: '社区地图目录：搜索、标签筛选、评分、收藏与下载' },
    { id: 'my-maps', name: '我的地图', path: '/maps/my-maps', short: '本地', description: '已安装的战役、章节与建图代码，检查缺失的必需组件' },
  ],
}
