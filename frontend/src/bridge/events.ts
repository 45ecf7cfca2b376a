// Back-end events: one Server-Sent Events stream per page (GET /bridge/events?token=…),
// opened on the first subscription. Each event name gets one listener on the stream,
// shared by every callback of that name; names are dynamic ("a2s:result:<id>").
// The data is JSON; an event without a value arrives as undefined.
import { getToken } from './token'

export const EVENTS_PATH = '/bridge/events'

/** Payloads of the events with fixed names, for typed subscriptions. */
export interface KnownEvents {
  'notification:incoming': NotificationPayload
  'window:file-drop': { files: string[] }
}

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
      // The browser reconnects by itself unless the server refused the stream.
      if (source?.readyState === EventSource.CLOSED) console.error('[bridge] event stream closed by the back end')
    })
  }
  return source
}

export function on<N extends keyof KnownEvents>(name: N, callback: (value: KnownEvents[N]) => void): () => void
export function on<T = unknown>(name: string, callback: (value: T) => void): () => void
export function on(name: string, callback: Callback): () => void {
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
