// The launch configuration ("launch_config"): loaded once, saved on every change; game
// detection and the pickers, with a typed path where no dialog opens.
import { reactive, ref, watch } from 'vue'
import { api } from '@/bridge'
import { errorText } from '@/lib/errors'
import { loadLaunchConfig, saveLaunchConfig } from '@/lib/storage'
import { gameExeNameError } from './launcher'
import { launchGame } from './launch'

export function useLaunchConfig() {
  const config = reactive(loadLaunchConfig())
  watch(config, (c) => saveLaunchConfig(c), { deep: true })
  const busy = ref('')
  const errors = reactive<Record<string, string>>({})
  /** The last detection's failure, for the setup hints. */
  const detectError = ref('')

  async function run(key: string, action: () => Promise<void>) {
    busy.value = key
    delete errors[key]
    try {
      await action()
    } catch (err) {
      errors[key] = errorText(err)
    } finally {
      busy.value = ''
    }
  }

  const detect = () =>
    run('game', async () => {
      try {
        const path = await api.DetectGameExe()
        if (path) config.gamePath = path
        detectError.value = ''
      } catch (err) {
        detectError.value = errorText(err)
        throw err
      }
    })
  const pickGame = () =>
    run('game', async () => {
      const path = await api.PickGameExe()
      if (path) config.gamePath = path
    })
  const pickAny = () =>
    run('any', async () => {
      const path = await api.PickAnyFile()
      if (path) config.anyPath = path
    })
  /** A game path typed by hand, with the picker's name check. */
  function setGamePath(path: string): boolean {
    const err = gameExeNameError(path)
    if (err) {
      errors.game = err
      return false
    }
    delete errors.game
    config.gamePath = path.trim()
    return true
  }
  const launch = () => run('launch', () => launchGame({ ...config }))

  return { config, busy, errors, detectError, detect, pickGame, pickAny, setGamePath, launch }
}
