// The game path every game-file tool works on: the launch configuration's game executable.
import { loadLaunchConfig } from '@/lib/storage'

export function currentGamePath(): string {
  return loadLaunchConfig().gamePath.trim()
}
