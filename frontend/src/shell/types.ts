// Records the shell exchanges with the back end (besides downloads, see downloads.ts).
import type { Envelope } from './errors'

export interface LoginStatus {
  logged_in: boolean
  username: string
}

export interface WordPressUser {
  id?: number
  name?: string
  username?: string
  email?: string
  avatar?: string
  [key: string]: unknown
}

export interface UpdateInfo {
  hasUpdate: boolean
  currentVersion: string
  remoteVersion: string
  notes: string
}

export interface BgInfo {
  type: 'image' | 'video'
  filename: string
}

export interface FileFingerprint {
  hash?: string
  size?: number
  [key: string]: unknown
}

/** A service answer handed through unchanged. */
export type ServiceAnswer = Envelope<unknown> & Record<string, unknown>
