// Back-end events: one Server-Sent Events stream per page (GET /bridge/events?token=…),
// opened on the first subscription. Each event name gets one listener on the stream,
// shared by every callback of that name; names are dynamic ("a2s:result:<id>").
// The data is JSON; an event without a value arrives as undefined.
import { getToken } from './token'
import { callMethod } from './transport'
import type { LoadProgress } from './types/addons'
import type { BackupProgress } from './types/backgrounds'
import type { FontMergeProgress } from './types/fonts'
import type { QueryDone, ServerQueryResult } from './types/servers'

export const EVENTS_PATH = '/bridge/events'

/**
 * Every event the back end emits, with its payload. "a2s:result:" and "a2s:done:" are
 * prefixes: the query id follows. A test compares EVENT_NAMES with the back end's
 * catalogue (bridge-events.json, written by the C++ build).
 */
export interface KnownEvents {
  [name: `a2s:result:${string}`]: ServerQueryResult
  [name: `a2s:done:${string}`]: QueryDone
  'addon:load-progress': LoadProgress
  'backup:progress': BackupProgress
  'bgmod:detect-progress': LoadProgress
  'fontmerge:progress': FontMergeProgress
  'mymaps:progress': LoadProgress
  'notification:dismissed': { id: string }
  'notification:incoming': NotificationPayload
  'notification:navigate': { target: string }
  'translate:chunk': { key: string; delta: string }
  'translate:done': { key: string; text: string }
  'window:file-drop': { files: string[] }
  'window:request-close': undefined
  'window:tray-action': string
  'window:tray-ready': undefined
}

/** The names of KnownEvents at run time (prefixes end with ":"). */
export const EVENT_NAMES = [
  'a2s:result:',
  'a2s:done:',
  'addon:load-progress',
  'backup:progress',
  'bgmod:detect-progress',
  'fontmerge:progress',
  'mymaps:progress',
  'notification:dismissed',
  'notification:incoming',
  'notification:navigate',
  'translate:chunk',
  'translate:done',
  'window:file-drop',
  'window:request-close',
  'window:tray-action',
  'window:tray-ready',
] as const

// Every fixed name of EVENT_NAMES is a key of KnownEvents and the other way round.
type FixedNames = Exclude<(typeof EVENT_NAMES)[number], `${string}:`>
type FixedKeys = Exclude<keyof KnownEvents, `a2s:${string}`>
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false
const _namesMatch: Same<FixedKeys, FixedNames> = true
void _namesMatch

export interface NotificationPayload {
  id: string
  kind: 'info' | 'success' | 'warning' | 'error'
  title: string
  message: string
  source: string
  iconUrl?: string
  actionTarget?: string
  durationMs?: number
  createdAt: number
}

type Callback = (value: unknown) => void

interface Channel {
  callbacks: Set<Callback>
  listener: (event: MessageEvent) => void
}

let source: EventSource | null = null
const channels = new Map<string, Channel>()

export function decodeEventData(data: string): unknown {
  return data === '' ? undefined : JSON.parse(data)
}

function stream(): EventSource {
  if (!source) {
    source = new EventSource(`${EVENTS_PATH}?token=${encodeURIComponent(getToken())}`)
    source.addEventListener('error', () => {
      // The browser reconnects by itself unless the server refused the stream; either way one
      // call tells whether the program is gone or refuses this page (the call reports it).
      if (source?.readyState === EventSource.CLOSED) console.error('[bridge] event stream closed by the back end')
      void callMethod('GetAppVersion', []).catch(() => {})
    })
  }
  return source
}

export function on<N extends keyof KnownEvents>(name: N, callback: (value: KnownEvents[N]) => void): () => void
export function on<T = unknown>(name: string, callback: (value: T) => void): () => void
export function on(name: string, cb: (value: never) => void): () => void {
  const callback = cb as Callback
  let channel = channels.get(name)
  if (!channel) {
    const callbacks = new Set<Callback>()
    const listener = (event: MessageEvent) => {
      let value: unknown
      try {
        value = decodeEventData(typeof event.data === 'string' ? event.data : '')
      } catch {
        console.error(`[bridge] event ${name}: data is not JSON`)
        return
      }
      for (const cb of [...callbacks]) {
        try {
          cb(value)
        } catch (err) {
          console.error(`[bridge] event ${name}: listener failed`, err)
        }
      }
    }
    channel = { callbacks, listener }
    channels.set(name, channel)
    stream().addEventListener(name, listener as EventListener)
  }
  channel.callbacks.add(callback)
  return () => off(name, callback)
}

/** Removes one callback, or every callback of the name when none is given. */
export function off(name: string, callback?: (value: never) => void): void {
  const channel = channels.get(name)
  if (!channel) return
  if (callback) channel.callbacks.delete(callback as Callback)
  else channel.callbacks.clear()
  if (channel.callbacks.size === 0) {
    source?.removeEventListener(name, channel.listener as EventListener)
    channels.delete(name)
  }
}

/** Closes the stream and forgets every subscription (tests, page teardown). */
export function closeEvents(): void {
  source?.close()
  source = null
  channels.clear()
}
