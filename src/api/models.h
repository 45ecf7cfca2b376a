// Records of the maker's web service (login, servers, groups, Steam profiles) with their
// JSON keys. Every answer of the service is an envelope {"success": bool, "data": ...}
// handed to the interface unchanged after decoding; keys a record does not know are
// dropped, keys it knows are always written (except those marked omit_empty).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/json_record.h"

namespace quivlet::api {

// Wraps every answer of the service in two keys, "success" into Success and "data" into Data.
// Data{} value-initializes the payload, so a numeric or bool payload starts at zero or false and a
// record starts with its member defaults. In the aliases at the end, T is a record, a Nullable
// list of records or a Nullable list of strings.
template <typename T>
struct Envelope {
  bool Success = false;
  T Data{};
};
// One key list per record, templated on the visitor so the same calls serve every visitor type
// passed in; a field not named in visit is neither read nor written.
template <typename V, typename T>
void visit(V& v, Envelope<T>& r) {
  v("success", r.Success);
  v("data", r.Data);
}
// Envelope is a template, so its to_json, from_json and write_json are written here as templates
// that forward to util's record helpers; the plain records below use QUIVLET_JSON_RECORD after
// their visit instead.
template <typename T>
void to_json(json& j, const Envelope<T>& r) {
  util::encode_record(j, r);
}
template <typename T>
void from_json(const json& j, Envelope<T>& r) {
  util::decode_record(j, r);
}
template <typename T>
void write_json(util::JsonOut& o, const Envelope<T>& r) {
  util::stream_record(o, r);
}

// ---- login ----
struct LoginStatus {
  // The defaults read as logged out with no name until an answer fills them.
  bool LoggedIn = false;
  std::string Username;
};
template <typename V>
void visit(V& v, LoginStatus& r) {
  v("logged_in", r.LoggedIn);
  v("username", r.Username);
}
QUIVLET_JSON_RECORD(LoginStatus)

struct WordPressUser {
  // The signed-in member's name, email and avatar; GetCurrentUser decodes this straight from the
  // answer body, with no Envelope around it.
  std::string Name, Email, AvatarURL;
};
template <typename V>
void visit(V& v, WordPressUser& r) {
  v("name", r.Name);
  v("email", r.Email);
  v("avatar_url", r.AvatarURL);
}
QUIVLET_JSON_RECORD(WordPressUser)

// ---- servers and groups ----
struct ServerGroupInfo {
  // One entry of the GroupsResponse list. It shares the name, title, type, hide_players, avatar,
  // intro and creator keys with GroupServersData, but only this record carries display_mode and
  // the three counts, and only GroupServersData carries buttons, images, background and servers.
  std::string GroupName, PageTitle, GroupType, DisplayMode;
  bool HidePlayers = false;
  int64_t ServerCount = 0, OnlineCount = 0, TotalPlayers = 0;
  std::string GroupAvatarURL, GroupIntro, CreatorName, CreatorAvatar;
};
template <typename V>
void visit(V& v, ServerGroupInfo& r) {
  v("group_name", r.GroupName);
  v("page_title", r.PageTitle);
  v("group_type", r.GroupType);
  v("display_mode", r.DisplayMode);
  v("hide_players", r.HidePlayers);
  v("server_count", r.ServerCount);
  v("online_count", r.OnlineCount);
  v("total_players", r.TotalPlayers);
  v("group_avatar_url", r.GroupAvatarURL);
  v("group_intro", r.GroupIntro);
  v("creator_name", r.CreatorName);
  v("creator_avatar", r.CreatorAvatar);
}
QUIVLET_JSON_RECORD(ServerGroupInfo)

struct PlayerInfo {
  // One player in a server's player_list; ServerBasic and ServerDetail share this record, so a key
  // change here changes both lists.
  std::string Name;
  int64_t Score = 0;
  json Duration;  // passed through as received (null when absent)
};
template <typename V>
void visit(V& v, PlayerInfo& r) {
  v("name", r.Name);
  v("score", r.Score);
  v("duration", r.Duration);
}
QUIVLET_JSON_RECORD(PlayerInfo)

struct ServerBasic {
  // One server row of a group's server list or the public server list. server_key and index exist
  // only here; ServerDetail has neither.
  std::string ServerKey, ServerAddress;
  int64_t Index = 0;
  bool Online = false;
  std::string Name, Map;
  int64_t PlayersOnline = 0, PlayersMax = 0, Ping = 0;
  std::string GameDesc, Version, ServerType, Environment;
  int64_t Vac = 0, Bots = 0;
  std::string Keywords;  // left out when empty
  util::Nullable<std::vector<PlayerInfo>> PlayerList;
};
template <typename V>
void visit(V& v, ServerBasic& r) {
  v("server_key", r.ServerKey);
  v("server_address", r.ServerAddress);
  v("index", r.Index);
  v("online", r.Online);
  v("name", r.Name);
  v("map", r.Map);
  v("players_online", r.PlayersOnline);
  v("players_max", r.PlayersMax);
  v("ping", r.Ping);
  v("game_desc", r.GameDesc);
  v("version", r.Version);
  v("server_type", r.ServerType);
  v("environment", r.Environment);
  v("vac", r.Vac);
  v("bots", r.Bots);
  v.omit_empty("keywords", r.Keywords);
  // GetGroupServers and GetPublicServers ask for this list with include_players=1.
  v("player_list", r.PlayerList);
}
QUIVLET_JSON_RECORD(ServerBasic)

struct GroupButton {
  std::string Text, URL;
};
template <typename V>
void visit(V& v, GroupButton& r) {
  v("text", r.Text);
  v("url", r.URL);
}
QUIVLET_JSON_RECORD(GroupButton)

struct GroupServersData {
  // Payload of GetGroupServers: the group's page data plus its servers as ServerBasic rows.
  // Buttons, images and servers are Nullable lists, while BackgroundURL is a plain string.
  std::string GroupName, PageTitle, GroupType;
  bool HidePlayers = false;
  std::string GroupIntro, GroupAvatarURL, CreatorName, CreatorAvatar;
  util::Nullable<std::vector<GroupButton>> GroupButtons;
  util::Nullable<std::vector<std::string>> GroupImages;
  std::string BackgroundURL;
  util::Nullable<std::vector<ServerBasic>> Servers;
};
template <typename V>
void visit(V& v, GroupServersData& r) {
  v("group_name", r.GroupName);
  v("page_title", r.PageTitle);
  v("group_type", r.GroupType);
  v("hide_players", r.HidePlayers);
  v("group_intro", r.GroupIntro);
  v("group_avatar_url", r.GroupAvatarURL);
  v("creator_name", r.CreatorName);
  v("creator_avatar", r.CreatorAvatar);
  v("group_buttons", r.GroupButtons);
  v("group_images", r.GroupImages);
  v("background_url", r.BackgroundURL);
  v("servers", r.Servers);
}
QUIVLET_JSON_RECORD(GroupServersData)

// Decoded with a fallback: an object "players" {"online", "max"} fills players_online and
// players_max when those are absent or 0.
struct ServerDetail {
  std::string ServerAddress;
  bool Online = false;
  std::string Name, Map;
  int64_t PlayersOnline = 0, PlayersMax = 0, Ping = 0;
  std::string GameDesc, Version, ServerType, Environment;
  int64_t Vac = 0, Bots = 0;
  std::string Keywords;
  util::Nullable<std::vector<PlayerInfo>> PlayerList;
};
template <typename V>
void visit(V& v, ServerDetail& r) {
  v("server_address", r.ServerAddress);
  v("online", r.Online);
  v("name", r.Name);
  v("map", r.Map);
  v("players_online", r.PlayersOnline);
  v("players_max", r.PlayersMax);
  v("ping", r.Ping);
  v("game_desc", r.GameDesc);
  v("version", r.Version);
  v("server_type", r.ServerType);
  v("environment", r.Environment);
  v("vac", r.Vac);
  v("bots", r.Bots);
  // Here keywords goes through the plain call, so unlike ServerBasic an empty Keywords is still
  // written as "keywords": "".
  v("keywords", r.Keywords);
  v("player_list", r.PlayerList);
}
// Encoding uses only the keys in visit, which has no "players"; the fallback in models.cpp acts on
// decoding alone.
inline void to_json(json& j, const ServerDetail& r) { util::encode_record(j, r); }
void from_json(const json& j, ServerDetail& r);

// Serves both the public group panel and, through the GroupFavListItem alias, the favorite list,
// so its six keys are the same in both answers.
struct PublicGroupPanelItem {
  std::string GroupName, PageTitle, GroupIntro, GroupAvatarURL, CreatorAvatar;
  int64_t FavoriteCount = 0;
};
using GroupFavListItem = PublicGroupPanelItem;
template <typename V>
void visit(V& v, PublicGroupPanelItem& r) {
  v("group_name", r.GroupName);
  v("page_title", r.PageTitle);
  v("group_intro", r.GroupIntro);
  v("group_avatar_url", r.GroupAvatarURL);
  v("creator_avatar", r.CreatorAvatar);
  v("favorite_count", r.FavoriteCount);
}
QUIVLET_JSON_RECORD(PublicGroupPanelItem)

struct PublicGroupPanelData {
  util::Nullable<std::vector<PublicGroupPanelItem>> Groups;
};
template <typename V>
void visit(V& v, PublicGroupPanelData& r) {
  v("groups", r.Groups);
}
QUIVLET_JSON_RECORD(PublicGroupPanelData)

struct GroupFavListData {
  // Here "groups" holds plain strings, while the panel-shaped records sit under "items";
  // PublicGroupPanelData uses "groups" for records instead.
  util::Nullable<std::vector<std::string>> Groups;
  util::Nullable<std::vector<GroupFavListItem>> Items;
};
template <typename V>
void visit(V& v, GroupFavListData& r) {
  v("groups", r.Groups);
  v("items", r.Items);
}
QUIVLET_JSON_RECORD(GroupFavListData)

struct GroupFavInput {
  // This is a request body, not an answer: groupFavorite marshals it as {"group_name": name} for
  // both POST and DELETE.
  std::string GroupName;
};
template <typename V>
void visit(V& v, GroupFavInput& r) {
  v("group_name", r.GroupName);
}
QUIVLET_JSON_RECORD(GroupFavInput)

struct GroupFavOpData {
  bool Added = false, Removed = false;  // left out when false
  // favorite_count is written even when 0, unlike added and removed.
  int64_t FavoriteCount = 0;
};
template <typename V>
void visit(V& v, GroupFavOpData& r) {
  v.omit_empty("added", r.Added);
  v.omit_empty("removed", r.Removed);
  v("favorite_count", r.FavoriteCount);
}
QUIVLET_JSON_RECORD(GroupFavOpData)

struct StatusData {
  // Kept as the text the service sends; nothing here parses it as a time.
  std::string LastCronRun;
  bool Demo = false;  // the answering service serves sample data (the local stand-in)
};
template <typename V>
void visit(V& v, StatusData& r) {
  v("last_cron_run", r.LastCronRun);
  // demo is written only when true, so an ordinary status answer carries just last_cron_run.
  v.omit_empty("demo", r.Demo);
}
QUIVLET_JSON_RECORD(StatusData)

// ---- Steam profile bridge ----
struct SteamFriend {
  // One friend inside SteamFriendsData. PersonaState holds the numeric "personastate" and State
  // the text "state", and both are kept as received.
  std::string SteamID, Persona, Avatar;
  int64_t PersonaState = 0;
  std::string State;
  bool InGame = false;
  std::string GameID, GameName, GameServerIP, LobbySteamID;
  int64_t FriendSince = 0;
};
template <typename V>
void visit(V& v, SteamFriend& r) {
  v("steamid", r.SteamID);
  v("persona", r.Persona);
  v("avatar", r.Avatar);
  v("personastate", r.PersonaState);
  v("state", r.State);
  v("in_game", r.InGame);
  v("game_id", r.GameID);
  v("game_name", r.GameName);
  v("game_server_ip", r.GameServerIP);
  v("lobby_steam_id", r.LobbySteamID);
  v("friend_since", r.FriendSince);
}
QUIVLET_JSON_RECORD(SteamFriend)

struct SteamFriendsData {
  // Key spellings differ between records and must be kept: the count of friends in a game is
  // "ingame" here, but the per-friend flag is "in_game", and SteamID maps to "steamid". Code and
  // Message sit inside the payload beside the flags and counts, apart from the envelope's success.
  std::string Code, Message;
  bool Bound = false;
  std::string SteamID, BindURL, Filter;
  bool Cached = false;
  int64_t UpdatedAt = 0, Total = 0, Online = 0, InGame = 0, L4D2 = 0;
  util::Nullable<std::vector<SteamFriend>> Friends;
};
template <typename V>
void visit(V& v, SteamFriendsData& r) {
  v("code", r.Code);
  v("message", r.Message);
  v("bound", r.Bound);
  v("steamid", r.SteamID);
  v("bind_url", r.BindURL);
  v("filter", r.Filter);
  v("cached", r.Cached);
  v("updated_at", r.UpdatedAt);
  v("total", r.Total);
  v("online", r.Online);
  v("ingame", r.InGame);
  v("l4d2", r.L4D2);
  v("friends", r.Friends);
}
QUIVLET_JSON_RECORD(SteamFriendsData)

struct SteamUser {
  // Profile of one user as GetSteamUser returns it; it shares the steamid, persona, avatar,
  // personastate and state keys with SteamFriend.
  std::string SteamID, Persona, Avatar, ProfileURL;
  int64_t PersonaState = 0;
  std::string State;
  int64_t CreatedAt = 0, LastLogoff = 0;
  std::string CountryCode;
};
template <typename V>
void visit(V& v, SteamUser& r) {
  v("steamid", r.SteamID);
  v("persona", r.Persona);
  v("avatar", r.Avatar);
  v("profile_url", r.ProfileURL);
  v("personastate", r.PersonaState);
  v("state", r.State);
  v("created_at", r.CreatedAt);
  v("last_logoff", r.LastLogoff);
  v("country_code", r.CountryCode);
}
QUIVLET_JSON_RECORD(SteamUser)

struct SteamRecentGame {
  // The two playtime keys, "playtime_2weeks" and "playtime_forever", are kept as int64 values with
  // no unit conversion here.
  int64_t AppID = 0;
  std::string Name;
  int64_t Playtime2Weeks = 0, PlaytimeForever = 0;
  std::string IconURL;
};
template <typename V>
void visit(V& v, SteamRecentGame& r) {
  v("appid", r.AppID);
  v("name", r.Name);
  v("playtime_2weeks", r.Playtime2Weeks);
  v("playtime_forever", r.PlaytimeForever);
  v("icon_url", r.IconURL);
}
QUIVLET_JSON_RECORD(SteamRecentGame)

struct SteamIdFormats {
  // All four id forms are strings, so even the 64-bit form travels as text.
  std::string Steam64, Steam32, Steam3, CustomURL;
};
template <typename V>
void visit(V& v, SteamIdFormats& r) {
  v("steam64", r.Steam64);
  v("steam32", r.Steam32);
  v("steam3", r.Steam3);
  v("custom_url", r.CustomURL);
}
QUIVLET_JSON_RECORD(SteamIdFormats)

struct SteamUserData {
  // User and IdFormats are nested records, not Nullable, so they are always written with at least
  // their defaults; only RecentGames is a Nullable list.
  std::string Code, Message;
  bool Cached = false;
  int64_t UpdatedAt = 0;
  SteamUser User;
  util::Nullable<std::vector<SteamRecentGame>> RecentGames;
  SteamIdFormats IdFormats;
};
template <typename V>
void visit(V& v, SteamUserData& r) {
  v("code", r.Code);
  v("message", r.Message);
  v("cached", r.Cached);
  v("updated_at", r.UpdatedAt);
  v("user", r.User);
  v("recent_games", r.RecentGames);
  v("id_formats", r.IdFormats);
}
QUIVLET_JSON_RECORD(SteamUserData)

// ---- raw play statistics ----
struct RawMapStat {
  // The count for one map. display_name exists only for maps, so RawServerStat keeps just
  // stat_value and total_count.
  std::string StatValue, DisplayName;
  int64_t TotalCount = 0;
};
template <typename V>
void visit(V& v, RawMapStat& r) {
  v("stat_value", r.StatValue);
  v("display_name", r.DisplayName);
  v("total_count", r.TotalCount);
}
QUIVLET_JSON_RECORD(RawMapStat)

struct RawServerStat {
  std::string StatValue;
  int64_t TotalCount = 0;
};
template <typename V>
void visit(V& v, RawServerStat& r) {
  v("stat_value", r.StatValue);
  v("total_count", r.TotalCount);
}
QUIVLET_JSON_RECORD(RawServerStat)

struct RawTopStatsData {
  // map_stats and prev_map_stats share the RawMapStat shape, so the two can be matched row by row
  // on stat_value.
  util::Nullable<std::vector<RawMapStat>> MapStats, PrevMapStats;
  util::Nullable<std::vector<RawServerStat>> ServerStats;
};
template <typename V>
void visit(V& v, RawTopStatsData& r) {
  v("map_stats", r.MapStats);
  v("prev_map_stats", r.PrevMapStats);
  v("server_stats", r.ServerStats);
}
QUIVLET_JSON_RECORD(RawTopStatsData)

// ---- answer envelopes ----
using GroupsResponse = Envelope<util::Nullable<std::vector<ServerGroupInfo>>>;
using GroupServersResponse = Envelope<GroupServersData>;
using ServerAddressesResponse = Envelope<util::Nullable<std::vector<std::string>>>;
using ServerDetailResponse = Envelope<ServerDetail>;
using PublicServersRawResponse = Envelope<util::Nullable<std::vector<ServerBasic>>>;
using RawTopStatsResponse = Envelope<RawTopStatsData>;
using PublicGroupPanelResponse = Envelope<PublicGroupPanelData>;
using GroupFavListResponse = Envelope<GroupFavListData>;
using GroupFavOpResponse = Envelope<GroupFavOpData>;
using StatusResponse = Envelope<StatusData>;
using SteamFriendsResponse = Envelope<SteamFriendsData>;
using SteamUserResponse = Envelope<SteamUserData>;

}  // namespace quivlet::api
