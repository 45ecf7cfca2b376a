// The local data source: every address of a list is queried directly through the back end's
// A2S engine; results stream in as events and are written into the list in 80 ms batches.
import type { ServerQueryResult } from '@/bridge/types/servers'
import { durationText, type ServerRow } from './servers'

export const MAX_LOCAL_ADDRESSES = 20000
export const FLUSH_MS = 80
export const PENDING_NAME = '查询中…'
export const INCOMPLETE = '本地查询未完成，请重试'
export const FAILED = '本地查询失败，请重试'

export interface LocalSourceDeps {
  query(id: string, addresses: string[]): Promise<ServerQueryResult[] | null>
  /** Subscribes to an event; returns the unsubscribe function. */
  subscribe(name: string, cb: (value: unknown) => void): () => void
  setTimer(fn: () => void, ms: number): unknown
  clearTimer(handle: unknown): void
  now?: () => number
  random?: () => number
  /** The text shown for a failed call. */
  failure?: (err: unknown) => string
}

export interface LocalState {
  rows: ServerRow[]
  answered: number
  total: number
  online: number
  error: string
  running: boolean
}

/** " 已查询 3 / 10 · 在线 2" */
export function counterText(s: Pick<LocalState, 'answered' | 'total' | 'online'>): string {
  return ` 已查询 ${s.answered} / ${s.total} · 在线 ${s.online}`
}

/** Milliseconds in base 36 and six random base-36 characters. */
export function runId(now: number, random: () => number = Math.random): string {
  let tail = ''
  for (let i = 0; i < 6; i++) tail += Math.floor(random() * 36).toString(36)
  return now.toString(36) + tail
}

/** Non-empty texts, first of each duplicate kept, at most 20000. */
export function queryAddresses(list: readonly string[]): string[] {
  const seen = new Set<string>()
  const out: string[] = []
  for (const a of list) {
    const t = typeof a === 'string' ? a.trim() : ''
    if (!t || seen.has(t)) continue
    seen.add(t)
    out.push(t)
    if (out.length >= MAX_LOCAL_ADDRESSES) break
  }
  return out
}

export function placeholderRow(address: string, name = PENDING_NAME): ServerRow {
  return {
    server_address: address,
    online: false,
    name,
    map: '',
    players_online: 0,
    players_max: 0,
    ping: 0,
    game_desc: '',
    keywords: '',
    player_list: [],
  }
}

export function resultRow(r: ServerQueryResult): ServerRow {
  return {
    server_address: r.server_address,
    online: !!r.online,
    name: r.name || r.server_address,
    map: r.map ?? '',
    players_online: r.players_online ?? 0,
    players_max: r.players_max ?? 0,
    bots: r.bots ?? 0,
    ping: r.ping ?? 0,
    game_desc: r.game_desc ?? '',
    keywords: r.keywords ?? '',
    player_list: (r.player_list ?? []).map((p) => ({ name: p.name, score: p.score, duration: durationText(p.duration) })),
  }
}

interface Run {
  id: string
  key: string
  addresses: string[]
  index: Map<string, number>
  pending: Map<string, ServerRow>
  answered: Map<string, boolean>
  timer: unknown
  unsubs: (() => void)[]
  active: boolean
}

export function createLocalSource(deps: LocalSourceDeps, onChange: (s: LocalState) => void) {
  const state: LocalState = { rows: [], answered: 0, total: 0, online: 0, error: '', running: false }
  let run: Run | null = null
  const emit = () => onChange({ ...state })

  function flush(r: Run) {
    if (r.timer !== null) {
      deps.clearTimer(r.timer)
      r.timer = null
    }
    if (r.pending.size === 0) return
    const rows = state.rows.slice()
    for (const [addr, row] of r.pending) {
      const i = r.index.get(addr)
      if (i !== undefined) rows[i] = row
    }
    r.pending.clear()
    state.rows = rows
    state.answered = r.answered.size
    state.online = [...r.answered.values()].filter(Boolean).length
    emit()
  }

  function take(r: Run, res: ServerQueryResult | null | undefined) {
    if (!r.active || run !== r || !res || typeof res.server_address !== 'string') return
    const addr = res.server_address
    if (!r.index.has(addr) || r.answered.has(addr)) return
    r.answered.set(addr, !!res.online)
    r.pending.set(addr, resultRow(res))
    if (r.timer === null) r.timer = deps.setTimer(() => flush(r), FLUSH_MS)
  }

  function end(r: Run | null = run) {
    if (!r || !r.active) return
    flush(r)
    r.active = false
    for (const u of r.unsubs) u()
    r.unsubs = []
    if (run === r) run = null
    state.rows = state.rows.map((row) => (row.name === PENDING_NAME ? placeholderRow(row.server_address, row.server_address) : row))
    state.running = false
    emit()
  }

  function start(addressList: readonly string[]) {
    const addresses = queryAddresses(addressList)
    const key = addresses.join('\n')
    if (run && run.active && run.key === key) return
    end()
    state.answered = 0
    state.online = 0
    state.error = ''
    state.total = addresses.length
    if (addresses.length === 0) {
      state.rows = []
      emit()
      return
    }
    const shown = new Map(state.rows.map((row) => [row.server_address, row]))
    state.rows = addresses.map((a) => shown.get(a) ?? placeholderRow(a))
    const r: Run = {
      id: runId((deps.now ?? Date.now)(), deps.random),
      key,
      addresses,
      index: new Map(addresses.map((a, i) => [a, i])),
      pending: new Map(),
      answered: new Map(),
      timer: null,
      unsubs: [],
      active: true,
    }
    run = r
    state.running = true
    emit()
    r.unsubs.push(deps.subscribe('a2s:result:' + r.id, (v) => take(r, v as ServerQueryResult)))
    r.unsubs.push(
      deps.subscribe('a2s:done:' + r.id, () => {
        if (run !== r) return
        flush(r)
        if (r.answered.size >= r.addresses.length) end(r)
      }),
    )
    deps.query(r.id, addresses).then(
      (results) => {
        if (run !== r) return
        for (const res of results ?? []) take(r, res)
        flush(r)
        if (r.answered.size < r.addresses.length) state.error = INCOMPLETE
        end(r)
      },
      (err) => {
        if (run !== r) return
        const msg = deps.failure ? deps.failure(err) : err instanceof Error ? err.message : ''
        state.error = msg || FAILED
        end(r)
      },
    )
  }

  return {
    start,
    /** Ends the active run (leaving the page). */
    stop: () => end(),
    state: () => ({ ...state }),
    currentId: () => run?.id ?? '',
  }
}

export type LocalSource = ReturnType<typeof createLocalSource>
