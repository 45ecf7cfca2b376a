// The settings page's rules and data: the random background list as typed, and the libraries
// and data the program is built on with their licences.

/** The random background addresses typed one per line: trimmed, blank lines and repeats dropped. */
export function parseUrlList(text: string): string[] {
  const out: string[] = []
  for (const line of text.split(/\r?\n/)) {
    const u = line.trim()
    if (u && !out.includes(u)) out.push(u)
  }
  return out
}

/** Lines of the list that are not http(s) addresses, for the hint under the editor. */
export function badUrls(urls: string[]): string[] {
  return urls.filter((u) => !/^https?:\/\/[^\s/]+/i.test(u))
}

export interface Credit {
  name: string
  licence: string
  use: string
}

/** The interface's libraries (package.json "dependencies"). */
export const INTERFACE_CREDITS: Credit[] = [
  { name: 'vue', licence: 'MIT', use: '界面框架' },
  { name: 'vue-router', licence: 'MIT', use: '页面路由' },
  { name: 'pinia', licence: 'MIT', use: '状态管理' },
  { name: '@vueuse/core', licence: 'MIT', use: '组合式工具' },
  { name: '@tanstack/vue-virtual', licence: 'MIT', use: '长列表虚拟滚动' },
  { name: 'vue-draggable-plus', licence: 'MIT', use: '拖动排序' },
  { name: '@bbob/html', licence: 'MIT', use: 'BBCode 渲染' },
  { name: '@bbob/preset-html5', licence: 'MIT', use: 'BBCode 标签' },
  { name: 'dompurify', licence: 'MPL-2.0 或 Apache-2.0', use: 'HTML 净化' },
  { name: 'diff', licence: 'BSD-3-Clause', use: '配置差异对比' },
  { name: 'chart.js', licence: 'MIT', use: '图表' },
  { name: 'lucide-vue-next', licence: 'ISC', use: '图标' },
]

/** The program's own libraries and run-time parts (Debian packages). */
export const SYSTEM_CREDITS: Credit[] = [
  { name: 'GTK 3', licence: 'LGPL-2.1+', use: '窗口与对话框' },
  { name: 'WebKitGTK', licence: 'LGPL-2+ / BSD-2-Clause', use: '界面网页视图' },
  { name: 'GLib / GIO', licence: 'LGPL-2.1+', use: '主循环与 D-Bus' },
  { name: 'gtk-layer-shell', licence: 'MIT', use: 'Wayland 通知窗口' },
  { name: 'libdbusmenu-glib', licence: 'LGPL-2.1 / LGPL-3', use: '托盘菜单' },
  { name: 'libcurl', licence: 'curl', use: 'HTTP 客户端与下载' },
  { name: 'cpp-httplib', licence: 'MIT', use: '本地回环服务' },
  { name: 'Asio', licence: 'BSL-1.0', use: '服务器查询网络' },
  { name: 'nlohmann/json', licence: 'MIT', use: 'JSON' },
  { name: 'libzip', licence: 'BSD-3-Clause', use: 'ZIP 读写' },
  { name: 'RE2', licence: 'BSD-3-Clause', use: '正则表达式' },
  { name: '{fmt}', licence: 'MIT', use: '文本格式化' },
  { name: 'OpenSSL', licence: 'Apache-2.0', use: '哈希与随机数' },
  { name: 'zlib', licence: 'Zlib', use: 'CRC-32 与压缩' },
  { name: 'libsecret', licence: 'LGPL-2.1+', use: '登录信息加密保存' },
  { name: 'fontconfig', licence: 'MIT', use: '字体查找' },
  { name: 'FreeType', licence: 'FTL / GPL-2', use: '字体读取' },
  { name: 'fontTools', licence: 'MIT', use: '字体合并' },
  { name: 'Noto Sans CJK', licence: 'OFL-1.1', use: '中文字体' },
]
