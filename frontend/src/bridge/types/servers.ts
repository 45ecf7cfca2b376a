// Server records of the live queries, the processed public list, the statistics boards,
// group subscriptions and the connection history.

/** One player of an A2S_PLAYER answer; duration in seconds. */
export interface A2SPlayer {
  name: string
  score: number
  duration: number
}

/** One "a2s:result:<id>" event and one element of QueryServersLocally's answer. */
export interface ServerQueryResult {
  server_address: string
  online: boolean
  name: string
  map: string
  players_online: number
  players_max: number
  bots: number
  server_type: string
  environment: string
  vac: boolean
  version: string
  game_desc: string
  keywords: string
  /** Milliseconds. */
  ping: number
  player_list: A2SPlayer[] | null
}

/** "a2s:done:<id>" */
export interface QueryDone {
  total: number
  online: number
}

/** QueryServerDetailLocally: an envelope like the service's; vac 0 or 1, players always a list. */
export interface LocalServerDetail {
  success: boolean
  data: Omit<ServerQueryResult, 'vac' | 'player_list'> & { vac: number; player_list: A2SPlayer[] }
}

/** GetPublicServers' filter record. */
export interface PublicServersParams {
  page: number
  pageSize: number
  query: string
  /** "players_desc", "players_asc", anything else keeps the service's order. */
  sort: string
  showOnline: boolean
  showEmpty: boolean
  showOfficial: boolean
  showThird: boolean
  modes: string[]
}

export interface Pagination {
  page: number
  page_size: number
  total_count: number
  total_pages: number
}

export interface PublicServersAnswer {
  success: boolean
  data: { servers: import('./service-records').ServerBasic[]; pagination: Pagination }
}

export interface TopMapStat {
  stat_value: string
  total_count: number
  /** null: new in the top list, or nothing to compare with. */
  rank_change: number | null
}

export interface TopServerStat {
  server_address: string
  server_name: string
  total_count: number
  online: boolean
}

export interface TopStatsAnswer {
  success: boolean
  data: { top_maps: TopMapStat[]; top_servers: TopServerStat[] }
}

export interface GroupSubscription {
  group_name: string
  page_title: string
  group_intro?: string
  group_avatar_url?: string
  creator_avatar?: string
}

export interface HistoryEntry {
  address: string
  /** Unix seconds. */
  timestamp: number
}
