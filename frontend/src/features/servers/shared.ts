// Fetches that several views share: the whole public list (kept 30 s, concurrent requests
// share one fetch) and the installed-campaign scan (concurrent scans share one call).
import type { PublicServersAnswer, PublicServersParams } from '@/bridge/types/servers'
import type { MyMapsResult } from '@/bridge/types/mymaps'
import { ENVELOPE_FAILED } from '@/lib/errors'
import type { ServerRow } from './servers'

export const CACHE_MS = 30_000

/** The request that makes the back end answer the whole list unfiltered. */
export const WHOLE_LIST: PublicServersParams = {
  page: 1,
  pageSize: 20000,
  query: '',
  sort: 'none',
  showOnline: true,
  showEmpty: true,
  showOfficial: true,
  showThird: true,
  modes: [],
}

export interface PublicListCache {
  get(force?: boolean): Promise<ServerRow[]>
  clear(): void
}

export function createPublicListCache(
  fetch: (p: PublicServersParams) => Promise<PublicServersAnswer>,
  now: () => number = Date.now,
): PublicListCache {
  let list: ServerRow[] | null = null
  let at = 0
  let running: Promise<ServerRow[]> | null = null

  async function load(): Promise<ServerRow[]> {
    const answer = await fetch({ ...WHOLE_LIST, modes: [] })
    if (!answer || answer.success !== true) throw new Error(ENVELOPE_FAILED)
    const rows = (answer.data?.servers ?? []) as ServerRow[]
    list = rows
    at = now()
    return rows
  }

  return {
    get(force = false) {
      if (!force && list && now() - at < CACHE_MS) return Promise.resolve(list)
      running ??= load().finally(() => {
        running = null
      })
      return running
    },
    clear() {
      list = null
    },
  }
}

/** One scan at a time; callers that arrive while it runs share its answer. */
export function createSharedScan(scan: (gamePath: string) => Promise<MyMapsResult>) {
  const running = new Map<string, Promise<MyMapsResult>>()
  return (gamePath: string): Promise<MyMapsResult> => {
    let p = running.get(gamePath)
    if (!p) {
      p = scan(gamePath).finally(() => running.delete(gamePath))
      running.set(gamePath, p)
    }
    return p
  }
}

/** Every chapter of every campaign, lower-cased. */
export function localMapNames(result: MyMapsResult | null | undefined): Set<string> {
  const out = new Set<string>()
  for (const c of result?.campaigns ?? []) for (const ch of c.chapters ?? []) out.add(ch.toLowerCase())
  return out
}
