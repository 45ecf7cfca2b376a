// Rules of the workshop install records kept per account: their order, the state of an
// item on this machine, where a new install goes in the add-on list, the rows of the cloud
// records page, and the plan that brings the local add-on list into the account's order.
import type { AddonEntry } from '@/bridge/types/addons'
import type { WorkshopMiniItem, WsInstall } from '@/bridge/types/service-records'

export type { WsInstall, WorkshopMiniItem }

/** Item id → its record. */
export type RecordMap = Record<string, WsInstall>
/** Add-on file name → item id (MatchWorkshopInstalls). */
export type LocalMap = Record<string, string>

export type ItemState = 'none' | 'outdated' | 'installed'

function orderOf(r: WsInstall): number {
  return Number.isFinite(r.sort_order) ? r.sort_order : 0
}

/** The records by sort_order ascending (missing counts as 0); ties keep their given order. */
export function orderedRecords(records: RecordMap): WsInstall[] {
  return Object.values(records)
    .map((r, i) => ({ r, i }))
    .sort((a, b) => orderOf(a.r) - orderOf(b.r) || a.i - b.i)
    .map((x) => x.r)
}

/** Item ids that have a local file. */
export function localItemIDs(local: LocalMap): Set<string> {
  return new Set(Object.values(local))
}

/** The local file names of one item, in the order the matching gave them. */
export function namesOf(itemID: string, local: LocalMap): string[] {
  return Object.entries(local)
    .filter(([, id]) => id === itemID)
    .map(([name]) => name)
}

/**
 * "none": no record, or no local file; "outdated": the workshop update time and the install
 * time are both known and the update is later; otherwise "installed".
 */
export function stateOf(itemID: string, updated: number, records: RecordMap, localIDs: ReadonlySet<string>): ItemState {
  const r = records[itemID]
  if (!r || !localIDs.has(itemID)) return 'none'
  const installed = r.installed_ts || 0
  if (updated > 0 && installed > 0 && updated > installed) return 'outdated'
  return 'installed'
}

/**
 * The records with one more: a known item keeps its place and takes the new record; a new
 * one comes first (sort_order 1) and every other record moves one down.
 */
export function applyRecord(records: RecordMap, rec: WsInstall): RecordMap {
  const prev = records[rec.item_id]
  if (prev) return { ...records, [rec.item_id]: { ...rec, sort_order: prev.sort_order } }
  const out: RecordMap = { [rec.item_id]: { ...rec, sort_order: 1 } }
  for (const [id, r] of Object.entries(records)) out[id] = { ...r, sort_order: orderOf(r) + 1 }
  return out
}

/** The records after a saved order: each listed record's sort_order is its position + 1. */
export function applyOrder(records: RecordMap, ids: readonly string[]): RecordMap {
  const out = { ...records }
  ids.forEach((id, i) => {
    const r = out[id]
    if (r) out[id] = { ...r, sort_order: i + 1 }
  })
  return out
}

/**
 * Where a new file of itemID goes in the add-on list, as the names to insert before: the
 * local files of the items after it in the account's order (of all items when it has no
 * record), in that order; items without a local file are skipped.
 */
export function installPosition(itemID: string, ordered: readonly WsInstall[], local: LocalMap): string[] {
  const at = ordered.findIndex((r) => r.item_id === itemID)
  const later = at < 0 ? ordered : ordered.slice(at + 1)
  return later.flatMap((r) => namesOf(r.item_id, local))
}

/** The record of an install made now (Unix seconds). */
export function newRecord(itemID: string, hash: string, size: number, nowSeconds: number): WsInstall {
  return {
    item_id: itemID,
    content_hash: hash,
    size_bytes: size,
    sort_order: 0,
    installed_ts: nowSeconds,
    installed_at: '',
    updated_at: '',
  }
}

// --- The rows of the cloud records page -----------------------------------------------------

export type RowState = 'installing' | 'delisted' | 'installed' | 'outdated' | 'missing'

export const ROW_LABELS: Record<RowState, string> = {
  installing: '安装中',
  delisted: '已下架',
  installed: '已安装',
  outdated: '可更新',
  missing: '未安装',
}

export interface CloudRow {
  id: string
  state: RowState
  title: string
  preview: string
  /** The first local file of the item, or "". */
  fileName: string
  fileNames: string[]
  downloadURL: string
  updated: number
  /** Missing or outdated with a known download address. */
  actionable: boolean
}

export interface RowInputs {
  records: RecordMap
  local: LocalMap
  details: Record<string, WorkshopMiniItem>
  /** Ids the workshop proxy did not return. */
  notReturned: ReadonlySet<string>
  /** Ids whose download or installation is running. */
  installing: ReadonlySet<string>
}

export function itemTitle(id: string, detail?: Pick<WorkshopMiniItem, 'title'>): string {
  return detail?.title ? detail.title : `物品 #${id}`
}

export function buildRows(inp: RowInputs): CloudRow[] {
  const localIDs = localItemIDs(inp.local)
  return orderedRecords(inp.records).map((r) => {
    const id = r.item_id
    const d = inp.details[id]
    const fileNames = namesOf(id, inp.local)
    const updated = d?.time_updated ?? 0
    const s = stateOf(id, updated, inp.records, localIDs)
    let state: RowState
    if (inp.installing.has(id)) state = 'installing'
    else if (inp.notReturned.has(id) && fileNames.length === 0) state = 'delisted'
    else state = s === 'none' ? 'missing' : s
    const downloadURL = d?.file_url ?? ''
    return {
      id,
      state,
      title: itemTitle(id, d),
      preview: d?.preview ?? '',
      fileName: fileNames[0] ?? '',
      fileNames,
      downloadURL,
      updated,
      actionable: (state === 'missing' || state === 'outdated') && downloadURL !== '',
    }
  })
}

/** Rows the check selects at first: missing or outdated, not installing. */
export function checkSelection(rows: readonly CloudRow[]): Set<string> {
  return new Set(rows.filter((r) => r.state === 'missing' || r.state === 'outdated').map((r) => r.id))
}

export function checkCounts(rows: readonly CloudRow[]): { installing: number; missing: number; outdated: number } {
  const n = { installing: 0, missing: 0, outdated: 0 }
  for (const r of rows) if (r.state === 'installing' || r.state === 'missing' || r.state === 'outdated') n[r.state]++
  return n
}

/** Selected rows that can be downloaded now. */
export function downloadable(rows: readonly CloudRow[], selected: ReadonlySet<string>): CloudRow[] {
  return rows.filter((r) => selected.has(r.id) && r.state !== 'installing' && r.state !== 'delisted' && r.downloadURL !== '')
}

/** Title and text of the confirmation before removing one row. */
export function removeConfirm(title: string, fileNames: readonly string[]): { title: string; text: string } {
  const head = `移除「${title}」`
  if (fileNames.length === 0) return { title: head, text: '本机没有检测到这个物品的文件；移除后只取消这条云同步记录。' }
  const shown = fileNames.slice(0, 3).join('、')
  const more = fileNames.length > 3 ? ` 等 ${fileNames.length} 个文件` : ''
  return {
    title: head,
    text: `将删除本机 left4dead2\\addons 下的 ${shown}${more}（及同名预览图），并取消这条云同步记录；建议先关闭游戏，重启后该模组不再加载。`,
  }
}

/** The add-on list without the given names; null when nothing would change. */
export function listWithout(entries: readonly AddonEntry[], names: readonly string[]): AddonEntry[] | null {
  const drop = new Set(names)
  const out = entries.filter((e) => !drop.has(e.name))
  return out.length === entries.length ? null : out
}

// --- Workshop download names --------------------------------------------------------------

export const NAME_LIMIT = 42

/** A title usable as a file name: reserved and control characters become "_". */
export function safeTitle(title: string): string {
  // eslint-disable-next-line no-control-regex
  const s = title.replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_').trim().replace(/^\.+/, '').trim()
  return s || 'unnamed'
}

/** title (made safe) + suffix, at most 42 characters, a long title cut with "...". */
export function takeoverName(title: string, suffix: string): string {
  const chars = [...suffix]
  if (chars.length >= NAME_LIMIT) return suffix
  const room = NAME_LIMIT - chars.length
  const t = [...safeTitle(title)]
  if (t.length <= room) return t.join('') + suffix
  if (room < 3) return suffix
  return t.slice(0, room - 3).join('') + '...' + suffix
}

/** The extension of a picture address: jpg, jpeg, png, gif or webp, else "jpg". */
export function imageExtension(url: string): string {
  const path = url.split(/[?#]/)[0] ?? ''
  const m = /\.(jpe?g|png|gif|webp)$/i.exec(path)
  return m ? m[1]!.toLowerCase() : 'jpg'
}

/**
 * The download name of a workshop item's file. Without the name takeover it is the title;
 * it is still made safe and given ".vpk", because the add-on folder loads only packages.
 */
export function workshopFileName(title: string, id: string, takeover: boolean): string {
  if (takeover) return takeoverName(title, `_${id}.vpk`)
  const t = safeTitle(title)
  return /\.vpk$/i.test(t) ? t : `${t}.vpk`
}

/** The download name of an item's preview picture (kept next to the package). */
export function companionImageName(title: string, id: string, previewURL: string, takeover: boolean): string {
  const ext = imageExtension(previewURL)
  if (takeover) return takeoverName(title, `_${id}.${ext}`)
  return `${safeTitle(title).replace(/\.vpk$/i, '')}.${ext}`
}

// --- Bringing the local add-on list into the account's order -------------------------------

export interface EntryScan {
  /** Item id → the name of its list entry (the first one seen). */
  entryOf: Map<string, string>
  /** Later entries of an item under another name, each name once. */
  duplicates: string[]
}

/** Walks the list: the first entry of a recorded item is its entry, later ones duplicates. */
export function scanEntries(names: readonly string[], local: LocalMap, records: RecordMap): EntryScan {
  const entryOf = new Map<string, string>()
  const duplicates: string[] = []
  for (const name of names) {
    const id = local[name]
    if (id === undefined || !records[id]) continue
    const first = entryOf.get(id)
    if (first === undefined) entryOf.set(id, name)
    else if (first !== name && !duplicates.includes(name)) duplicates.push(name)
  }
  return { entryOf, duplicates }
}

export interface SyncPlan {
  /** The list to save. */
  list: AddonEntry[]
  /** Synced entries (items of the account that have an entry), in the account's order. */
  cloudNames: string[]
  /** The list differs from the one read. */
  changed: boolean
  /** Only repeated names or removed duplicates changed it, not the order. */
  reordered: boolean
}

/**
 * The list without the removed names and without repeated names; then the entries of
 * recorded items take the positions they occupy, in the account's order (when there are
 * at least two); every other entry keeps its place.
 */
export function planOrderSync(
  entries: readonly AddonEntry[],
  removed: readonly string[],
  orderedIDs: readonly string[],
  entryOf: ReadonlyMap<string, string>,
): SyncPlan {
  const drop = new Set(removed)
  const seen = new Set<string>()
  const list: AddonEntry[] = []
  for (const e of entries) {
    if (drop.has(e.name) || seen.has(e.name)) continue
    seen.add(e.name)
    list.push(e)
  }
  const cloudNames = orderedIDs.map((id) => entryOf.get(id)).filter((n): n is string => n !== undefined && seen.has(n))
  let reordered = false
  if (cloudNames.length >= 2) {
    const want = new Set(cloudNames)
    const slots = list.map((e, i) => (want.has(e.name) ? i : -1)).filter((i) => i >= 0)
    const byName = new Map(list.map((e) => [e.name, e]))
    slots.forEach((slot, k) => {
      const e = byName.get(cloudNames[k]!)!
      if (list[slot]!.name !== e.name) reordered = true
      list[slot] = e
    })
  }
  const changed = list.length !== entries.length || list.some((e, i) => e.name !== entries[i]!.name)
  return { list, cloudNames, changed, reordered }
}

/** The report after a sync that changed something (parts joined by "；"). */
export function syncReport(o: {
  plan: SyncPlan
  removedDuplicates: readonly string[]
  failedDuplicates: readonly string[]
  orderChangedMeanwhile: boolean
}): string {
  const parts: string[] = []
  if (o.plan.reordered) {
    parts.push(
      o.orderChangedMeanwhile
        ? '已写入，但期间云端顺序又有变化，可再点一次同步'
        : `已按云端顺序同步 ${o.plan.cloudNames.length} 个云同步条目到本机`,
    )
  }
  if (o.removedDuplicates.length > 0) parts.push(duplicatesNote(o.removedDuplicates))
  if (parts.length === 0) parts.push('已清理列表里的重复条目')
  if (o.failedDuplicates.length > 0) parts.push('以下重复文件删除失败，已保留其列表项：' + o.failedDuplicates.join('、'))
  return parts.join('；')
}

export function duplicatesNote(removed: readonly string[]): string {
  return `已移除重复条目 ${removed.length} 个（${removed.slice(0, 3).join('、')}）`
}

/** The report when the list is already in order. */
export function unchangedReport(plan: SyncPlan, failedDuplicates: readonly string[] = []): string {
  const head = plan.cloudNames.length < 2 ? '本机云同步条目不足两个，无需调整顺序' : '本机顺序已与云端一致'
  return failedDuplicates.length ? `${head}；以下重复文件删除失败，已保留其列表项：${failedDuplicates.join('、')}` : head
}
