// Steam friends as GetFriends answers them.
export interface SteamFriend {
  steamid: string
  persona?: string
  avatar?: string
  personastate?: number
  state?: string
  in_game?: boolean
  game_id?: string
  game_name?: string
  game_server_ip?: string
}

export interface FriendsAnswer {
  success?: boolean
  data?: { code?: string; friends?: SteamFriend[] | null }
}
