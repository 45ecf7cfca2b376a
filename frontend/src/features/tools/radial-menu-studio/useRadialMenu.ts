// State of the radial menu studio: the menu in effect, the working copy being edited
// (canvas, sector shapes, theme), the list whose texts are previewed, apply and remove.
import { computed, ref } from 'vue'
import { api } from '@/bridge'
import type { RadialMenuState, RadialPoint, RadialTheme } from '@/bridge/types/gamefiles'
import { errorText } from '@/lib/errors'
import { currentGamePath } from '../common/game'
import { applyPreset, buildConfig, COLOR_FIELDS, insertPointAfter, movePoint, PRESETS, removePoint, themeValueProblem } from './radial'

const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T

export function useRadialMenu() {
  const gamePath = currentGamePath()
  const loaded = ref<RadialMenuState | null>(null)
  const work = ref<RadialMenuState | null>(null)
  const loading = ref(false)
  const loadError = ref('')
  const listKey = ref('')
  const selected = ref('')
  const point = ref(-1)
  const busy = ref<'' | 'apply' | 'remove' | 'defaults'>('')
  const message = ref('')
  const actionError = ref('')

  const dirty = computed(() => !!work.value && !!loaded.value && JSON.stringify(work.value) !== JSON.stringify(loaded.value))
  const list = computed(() => work.value?.lists.find((l) => l.key === listKey.value))
  const sector = computed(() => work.value?.sectors.find((s) => s.key === selected.value))
  const themeProblems = computed(() => {
    const t = work.value?.theme
    if (!t) return {}
    const out: Record<string, string> = {}
    for (const f of COLOR_FIELDS) out[f.key] = themeValueProblem(t[f.key])
    return out
  })

  function take(s: RadialMenuState) {
    loaded.value = copy(s)
    work.value = copy(s)
    if (!s.lists.some((l) => l.key === listKey.value)) listKey.value = s.lists[0]?.key ?? ''
    if (!s.sectors.some((x) => x.key === selected.value)) selected.value = s.sectors[0]?.key ?? ''
    point.value = -1
  }

  async function load() {
    if (!gamePath) return
    loading.value = true
    loadError.value = ''
    try {
      take(await api.GetRadialMenuState(gamePath))
    } catch (err) {
      loadError.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  function updateShape(key: string, f: (shape: RadialPoint[]) => RadialPoint[]) {
    const s = work.value?.sectors.find((x) => x.key === key)
    if (s) s.shape = f(s.shape)
  }
  const move = (key: string, index: number, to: RadialPoint) => updateShape(key, (sh) => movePoint(sh, index, to))
  function addPoint() {
    if (!sector.value) return
    const at = point.value < 0 ? sector.value.shape.length - 1 : point.value
    updateShape(selected.value, (sh) => insertPointAfter(sh, Math.max(0, at)))
    point.value = Math.max(0, at) + 1
  }
  function deletePoint() {
    if (!sector.value || point.value < 0) return
    updateShape(selected.value, (sh) => removePoint(sh, point.value))
    point.value = -1
  }

  function setSize(width: number, height: number) {
    if (!work.value) return
    work.value.width = width
    work.value.height = height
  }
  function usePreset(id: string) {
    const p = PRESETS.find((x) => x.id === id)
    if (p && work.value) work.value.theme = applyPreset(p)
  }
  function setTheme(key: keyof RadialTheme, value: string) {
    if (work.value) work.value.theme = { ...work.value.theme, [key]: value }
  }
  function undo() {
    if (loaded.value) work.value = copy(loaded.value)
    point.value = -1
  }

  async function loadDefaults() {
    busy.value = 'defaults'
    actionError.value = ''
    message.value = ''
    try {
      const d = await api.GetRadialMenuDefaultLayout(gamePath)
      if (work.value) {
        work.value.width = d.width
        work.value.height = d.height
        work.value.sectors = copy(d.sectors)
        work.value.theme = copy(d.theme)
      }
      point.value = -1
      message.value = '已载入游戏默认布局与配色（尚未应用）'
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      busy.value = ''
    }
  }

  async function run(kind: 'apply' | 'remove', call: () => Promise<string>) {
    busy.value = kind
    message.value = ''
    actionError.value = ''
    try {
      const text = await call()
      await load()
      message.value = text
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      busy.value = ''
    }
  }

  async function apply() {
    if (!work.value) return
    const bad = COLOR_FIELDS.find((f) => themeProblems.value[f.key])
    if (bad) {
      actionError.value = `${bad.label}：${themeProblems.value[bad.key]}`
      return
    }
    await run('apply', () => api.ApplyRadialMenu(gamePath, buildConfig(work.value!)))
  }
  const remove = () => run('remove', () => api.RemoveRadialMenu(gamePath))

  async function openAddons() {
    actionError.value = ''
    try {
      await api.OpenGameAddonsDir(gamePath)
    } catch (err) {
      actionError.value = errorText(err)
    }
  }

  return {
    gamePath, loaded, work, loading, loadError, listKey, list, selected, sector, point, busy, message, actionError,
    dirty, themeProblems, load, move, addPoint, deletePoint, setSize, usePreset, setTheme, undo, loadDefaults,
    apply, remove, openAddons,
  }
}
