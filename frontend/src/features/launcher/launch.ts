// Starting the game the way the launch settings say (sidebar button, tray, launcher page).
import { api } from '@/bridge'
import { loadLaunchConfig, type LaunchConfig } from '@/lib/storage'

export type LaunchCall = { method: 'LaunchGameLocal'; args: [string, string] } | { method: 'LaunchGame'; args: [] }

export function launchCall(c: LaunchConfig): LaunchCall {
  if (c.mode === 'any' && c.anyPath) return { method: 'LaunchGameLocal', args: [c.anyPath, ''] }
  if (c.mode === 'local' && c.gamePath) return { method: 'LaunchGameLocal', args: [c.gamePath, c.args] }
  return { method: 'LaunchGame', args: [] }
}

export async function launchGame(config: LaunchConfig = loadLaunchConfig()): Promise<void> {
  const call = launchCall(config)
  if (call.method === 'LaunchGame') await api.LaunchGame()
  else await api.LaunchGameLocal(...call.args)
}
