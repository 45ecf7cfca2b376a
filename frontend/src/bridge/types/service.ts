// Records the shell exchanges with the back end: the update offer, backgrounds, and the
// lenient envelope the interface unwraps (service answers may lack either key).
export interface Envelope<T> {
  success?: boolean
  data?: T
  message?: string
}

export interface UpdateInfo {
  hasUpdate: boolean
  currentVersion: string
  remoteVersion: string
  notes: string
  /** Installed by the system's package manager: updated through it, never in place. */
  packageManaged?: boolean
}

export interface BgInfo {
  type: 'image' | 'video'
  filename: string
}

/** A service answer handed through unchanged. */
export type ServiceAnswer = Envelope<unknown> & Record<string, unknown>
