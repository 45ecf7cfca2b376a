// State of the character names tool: the game's names and the add-on's state, the fields,
// the two switches (kept in local storage), apply, remove, and opening the add-ons folder.
import { computed, reactive, ref, watch } from 'vue'
import { api } from '@/bridge'
import type { GameNameState } from '@/bridge/types/gamefiles'
import { errorText } from '@/lib/errors'
import { readText, writeText } from '@/lib/storage'
import { currentGamePath } from '../common/game'
import { changedIds, KEYS, nameEdits, nameProblem, namesOf, parseSwitch, SWITCH_ERROR, type NameSetId } from './names'

export function useCharacterNames() {
  const gamePath = currentGamePath()
  const state = ref<GameNameState | null>(null)
  const loading = ref(false)
  const loadError = ref('')
  const values = reactive<Record<string, string>>({})
  const replaceHud = ref(parseSwitch(readText(KEYS.replaceHud), true))
  const replaceSubtitles = ref(parseSwitch(readText(KEYS.replaceSubtitles), false))
  const busy = ref<'' | 'apply' | 'remove' | 'open'>('')
  const message = ref('')
  const actionError = ref('')

  watch(replaceHud, (v) => writeText(KEYS.replaceHud, String(v)))
  watch(replaceSubtitles, (v) => writeText(KEYS.replaceSubtitles, String(v)))

  const items = computed(() => state.value?.items ?? [])
  const problems = computed(() => Object.fromEntries(items.value.map((it) => [it.id, nameProblem(values[it.id] ?? '')])))
  const invalid = computed(() => Object.values(problems.value).some((p) => p))
  const changed = computed(() => changedIds(items.value, values))
  const switchError = computed(() => (!replaceHud.value && !replaceSubtitles.value ? SWITCH_ERROR : ''))

  function resetFields() {
    for (const it of items.value) values[it.id] = it.value
  }

  async function load() {
    if (!gamePath) return
    loading.value = true
    loadError.value = ''
    try {
      const s = await api.GetGameNameState(gamePath)
      state.value = s
      resetFields()
      // An installed add-on records its switches; without stored choices, follow it.
      if (s.installed && readText(KEYS.replaceHud) === null) replaceHud.value = s.replaceHud
      if (s.installed && readText(KEYS.replaceSubtitles) === null) replaceSubtitles.value = s.replaceSubtitles
    } catch (err) {
      loadError.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  function useSet(set: NameSetId) {
    Object.assign(values, namesOf(set, items.value.map((it) => it.id), values))
  }

  async function run(kind: 'apply' | 'remove', call: () => Promise<string>) {
    busy.value = kind
    message.value = ''
    actionError.value = ''
    try {
      const done = await call()
      // The message and the re-read state appear together.
      await load()
      message.value = done
    } catch (err) {
      actionError.value = errorText(err)
    } finally {
      busy.value = ''
    }
  }

  async function apply() {
    if (switchError.value) {
      actionError.value = switchError.value
      return
    }
    if (invalid.value) {
      actionError.value = '请先修正标红的名称'
      return
    }
    await run('apply', () => api.ApplyGameNames(gamePath, nameEdits(items.value, values), replaceHud.value, replaceSubtitles.value))
  }

  const remove = () => run('remove', () => api.RemoveGameNames(gamePath))

  async function openAddons() {
    actionError.value = ''
    try {
      await api.OpenGameAddonsDir(gamePath)
    } catch (err) {
      actionError.value = errorText(err)
    }
  }

  return {
    gamePath, state, loading, loadError, values, items, problems, changed, replaceHud, replaceSubtitles,
    switchError, busy, message, actionError, load, useSet, resetFields, apply, remove, openAddons,
  }
}
