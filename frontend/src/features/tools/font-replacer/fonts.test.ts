import { describe, expect, it } from 'vitest'
import type { FontModStatus } from '@/bridge/types/fonts'
import { addSource, buildConfig, choiceProblem, cleanStyle, filterFonts, ignoredStyle, installedText } from './fonts'

const fonts = [
  { name: 'DejaVu Sans', localized: '' },
  { name: 'Noto Sans CJK SC', localized: '思源黑体' },
  { name: 'WenQuanYi Micro Hei', localized: '文泉驿微米黑' },
]

describe('filterFonts', () => {
  it.each([
    ['', 3],
    ['  sans ', 2],
    ['思源', 1],
    ['微米', 1],
    ['NOTO', 1],
    ['nothing', 0],
  ])('%j finds %d', (q, n) => {
    expect(filterFonts(fonts, q)).toHaveLength(n)
  })
})

describe('sources', () => {
  it.each([
    [['Tahoma'], ' Arial ', ['Tahoma', 'Arial']],
    [['Tahoma'], 'tahoma', ['Tahoma']],
    [['Tahoma'], '   ', ['Tahoma']],
  ])('%j + %j', (list, name, out) => {
    expect(addSource(list, name)).toEqual(out)
  })
})

describe('configuration', () => {
  const style = { size: 0, weight: 600, quality: 0, italic: false }
  it('maps every source onto the target, leaving out the target itself', () => {
    expect(buildConfig({ dllName: 'version.dll', sources: ['Tahoma', 'DejaVu Sans', ' Arial '], target: ' DejaVu Sans ', style, merge: true })).toEqual({
      dllName: 'version.dll',
      mappings: [
        { from: 'Tahoma', to: 'DejaVu Sans' },
        { from: 'Arial', to: 'DejaVu Sans' },
      ],
      style,
      mergeFont: true,
    })
  })
  it.each([
    [{ size: 12.7, weight: 2000, quality: -1, italic: true }, { size: 12, weight: 1000, quality: 0, italic: true }],
    [{ size: Number.NaN, weight: 400, quality: 9, italic: false }, { size: 0, weight: 400, quality: 6, italic: false }],
  ])('cleanStyle %#', (s, out) => {
    expect(cleanStyle(s)).toEqual(out)
  })
  it.each([
    [{ target: '' }, 'native', '请选择目标字体'],
    [{ sources: [] }, 'native', '请至少保留一个要替换的游戏字体'],
    [{ dllName: '' }, 'native', ''],
    [{ dllName: '' }, 'proton', '请选择注入 DLL 名'],
    [{}, 'proton', ''],
  ] as const)('choiceProblem %#', (over, kind, problem) => {
    const c = { dllName: 'version.dll', sources: ['Tahoma'], target: 'DejaVu Sans', style, merge: false, ...over }
    expect(choiceProblem(c, kind)).toBe(problem)
  })
  it.each([
    [{ size: 14, weight: 0, quality: 3, italic: false }, 'native', ['字号', '渲染质量']],
    [{ size: 14, weight: 0, quality: 3, italic: false }, 'proton', []],
    [{ size: 0, weight: 700, quality: 0, italic: true }, 'native', []],
  ] as const)('ignoredStyle %#', (s, kind, out) => {
    expect(ignoredStyle(s, kind)).toEqual(out)
  })
})

describe('installedText', () => {
  const base: FontModStatus = { installed: false, dllName: '', hasYaml: false, kind: 'native', mechanism: '', hookDll: false, hookDllSize: 0, configFile: '', launchOptions: false }
  it.each([
    [base, '未安装'],
    [{ ...base, installed: true, mechanism: 'fontconfig', launchOptions: true }, '已安装（fontconfig，启动项已生效）'],
    [{ ...base, installed: true, mechanism: 'fontconfig' }, '已安装（fontconfig，启动项未设置）'],
    [{ ...base, kind: 'proton', installed: true, mechanism: 'fontmod', dllName: 'winmm.dll', hasYaml: true }, '已安装（注入 winmm.dll）'],
    [{ ...base, kind: 'proton', installed: true, mechanism: 'fontmod', dllName: 'winmm.dll' }, '已安装（注入 winmm.dll，缺少 FontMod.yaml）'],
  ] as const)('%#', (s, text) => {
    expect(installedText(s as FontModStatus)).toBe(text)
  })
})
