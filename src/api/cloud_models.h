// Records of the member's cloud data: favourite folders of maps and of servers, their share
// codes, and saved server-list filter presets, with their JSON keys. Answers are envelopes
// {"success", "data"}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/json_maps.h"
#include "api/maps_models.h"
#include "api/models.h"

namespace quivlet::api {

// ---- map favourites ----
struct FavFolder {
  int64_t ID = 0;
  std::string Name;
  // Nullable, so a folder can hold no list at all, distinct from an empty list.
  util::Nullable<std::vector<std::string>> Maps;
};
// Each call pairs a JSON key with a field. The same function serves every visitor passed to it, so
// renaming a key here changes it for each of them.
template <typename V>
void visit(V& v, FavFolder& r) {
  v("id", r.ID);
  v("name", r.Name);
  v("maps", r.Maps);
}
QUIVLET_JSON_RECORD(FavFolder)

struct FavFoldersData {
  util::Nullable<std::vector<FavFolder>> Folders;
};
template <typename V>
void visit(V& v, FavFoldersData& r) {
  v("folders", r.Folders);
}
QUIVLET_JSON_RECORD(FavFoldersData)

struct FavItemInput {
  // Sent here as a JSON number, but as decimal text in the query of a single removal.
  int64_t FolderID = 0;
  // Map ids are text, not numbers.
  std::string MapID;
};
template <typename V>
void visit(V& v, FavItemInput& r) {
  v("folder_id", r.FolderID);
  v("map_id", r.MapID);
}
QUIVLET_JSON_RECORD(FavItemInput)

// The body of every folder creation and rename, map or server: {"name"}.
struct FolderNameInput {
  // The four alias names below are one type, so changing its key changes the body of every folder
  // creation and rename, for maps and servers alike.
  std::string Name;
};
using FavFolderCreateInput = FolderNameInput;
using FavFolderRenameInput = FolderNameInput;
using ServerFavFolderCreateInput = FolderNameInput;
using ServerFavRenameInput = FolderNameInput;
template <typename V>
void visit(V& v, FolderNameInput& r) {
  v("name", r.Name);
}
QUIVLET_JSON_RECORD(FolderNameInput)

// The body of a share creation, map or server: {"folder_ids"}.
struct ShareCreateInput {
  // Nullable, so "no list" stays distinct from an empty list.
  util::Nullable<std::vector<int64_t>> FolderIDs;
};
using ServerFavShareCreateInput = ShareCreateInput;
template <typename V>
void visit(V& v, ShareCreateInput& r) {
  v("folder_ids", r.FolderIDs);
}
QUIVLET_JSON_RECORD(ShareCreateInput)

struct ShareFolderInfo {
  std::string Name;
  int64_t Count = 0;                        // left out when 0
  util::Nullable<std::vector<std::string>> Maps;  // left out when empty
};
template <typename V>
void visit(V& v, ShareFolderInfo& r) {
  // Name has no omit_empty, so it is written even when empty, unlike count and maps.
  v("name", r.Name);
  v.omit_empty("count", r.Count);
  v.omit_empty("maps", r.Maps);
}
QUIVLET_JSON_RECORD(ShareFolderInfo)

struct ShareCode {
  int64_t ID = 0;
  // The creation time is kept as the text received; nothing here parses it.
  std::string Code, CreatedAt;
  util::Nullable<std::vector<ShareFolderInfo>> Folders;
};
template <typename V>
void visit(V& v, ShareCode& r) {
  v("id", r.ID);
  v("code", r.Code);
  v("created_at", r.CreatedAt);
  v("folders", r.Folders);
}
QUIVLET_JSON_RECORD(ShareCode)

struct ShareResolveData {
  // A resolved share carries only the folders' contents, with no id or code.
  util::Nullable<std::vector<ShareFolderInfo>> Folders;
};
template <typename V>
void visit(V& v, ShareResolveData& r) {
  v("folders", r.Folders);
}
QUIVLET_JSON_RECORD(ShareResolveData)

// ---- server favourites ----
struct ServerFavFolder {
  int64_t ID = 0;
  std::string Name;
  // Server ids are text, matching ServerFavItemInput.
  util::Nullable<std::vector<std::string>> Servers;
};
template <typename V>
void visit(V& v, ServerFavFolder& r) {
  v("id", r.ID);
  v("name", r.Name);
  v("servers", r.Servers);
}
QUIVLET_JSON_RECORD(ServerFavFolder)

struct ServerFavFoldersData {
  util::Nullable<std::vector<ServerFavFolder>> Folders;
};
template <typename V>
void visit(V& v, ServerFavFoldersData& r) {
  v("folders", r.Folders);
}
QUIVLET_JSON_RECORD(ServerFavFoldersData)

struct ServerFavItemInput {
  int64_t FolderID = 0;
  std::string ServerID;
};
template <typename V>
void visit(V& v, ServerFavItemInput& r) {
  v("folder_id", r.FolderID);
  v("server_id", r.ServerID);
}
QUIVLET_JSON_RECORD(ServerFavItemInput)

struct ServerFavBulkInput {
  int64_t FolderID = 0;
  util::Nullable<std::vector<std::string>> ServerIDs;
  // Free text passed through as given; nothing here limits its values.
  std::string Action;
};
template <typename V>
void visit(V& v, ServerFavBulkInput& r) {
  v("folder_id", r.FolderID);
  v("server_ids", r.ServerIDs);
  v("action", r.Action);
}
QUIVLET_JSON_RECORD(ServerFavBulkInput)

struct ServerFavShareFolder {
  std::string Name;
  int64_t Count = 0;                           // left out when 0
  util::Nullable<std::vector<std::string>> Servers;  // left out when empty
};
template <typename V>
void visit(V& v, ServerFavShareFolder& r) {
  v("name", r.Name);
  v.omit_empty("count", r.Count);
  v.omit_empty("servers", r.Servers);
}
QUIVLET_JSON_RECORD(ServerFavShareFolder)

struct ServerFavShareCode {
  int64_t ID = 0;
  std::string Code, CreatedAt;
  util::Nullable<std::vector<ServerFavShareFolder>> Folders;
};
template <typename V>
void visit(V& v, ServerFavShareCode& r) {
  v("id", r.ID);
  v("code", r.Code);
  v("created_at", r.CreatedAt);
  v("folders", r.Folders);
}
QUIVLET_JSON_RECORD(ServerFavShareCode)

struct ServerFavShareResolveData {
  util::Nullable<std::vector<ServerFavShareFolder>> Folders;
};
template <typename V>
void visit(V& v, ServerFavShareResolveData& r) {
  v("folders", r.Folders);
}
QUIVLET_JSON_RECORD(ServerFavShareResolveData)

// ---- filter presets ----
struct FilterPresetInput {
  std::string Name, SortOrder;
  // All four flags default to false, so a default-built preset sends each of them as false.
  bool ShowOnline = false, ShowEmpty = false, ShowOfficial = false, ShowThird = false;
  util::Nullable<std::vector<std::string>> SelectedModes;
};
// Kept apart from visit so FilterPreset can reuse the same keys on its inherited members after
// adding its own "id".
template <typename V>
void visit_preset_fields(V& v, FilterPresetInput& r) {
  v("name", r.Name);
  v("sort_order", r.SortOrder);
  v("show_online", r.ShowOnline);
  v("show_empty", r.ShowEmpty);
  v("show_official", r.ShowOfficial);
  v("show_third", r.ShowThird);
  v("selected_modes", r.SelectedModes);
}
template <typename V>
void visit(V& v, FilterPresetInput& r) {
  visit_preset_fields(v, r);
}
QUIVLET_JSON_RECORD(FilterPresetInput)

struct FilterPreset : FilterPresetInput {
  // The id lives only in the derived record, so the body of a create or update has no "id" key;
  // UpdateFilterPreset puts the id in the path instead.
  int64_t ID = 0;
};
template <typename V>
void visit(V& v, FilterPreset& r) {
  v("id", r.ID);
  // The cast to a base reference makes the shared field list visit the inherited members of this
  // same object, not a copy.
  visit_preset_fields(v, static_cast<FilterPresetInput&>(r));
}
QUIVLET_JSON_RECORD(FilterPreset)

struct FilterPresetDeleteData {
  // A missing "deleted" leaves false, so false alone does not tell an explicit false from an
  // absent key.
  bool Deleted = false;
};
template <typename V>
void visit(V& v, FilterPresetDeleteData& r) {
  v("deleted", r.Deleted);
}
QUIVLET_JSON_RECORD(FilterPresetDeleteData)

// ---- answers ----
using FavFoldersResponse = Envelope<FavFoldersData>;
using ShareListResponse = Envelope<util::Nullable<std::vector<ShareCode>>>;
using ShareResolveResponse = Envelope<ShareResolveData>;
using FavFolderCreateResponse = GenericResponse;
using FavFolderRenameResponse = GenericResponse;
using FavFolderDeleteResponse = GenericResponse;
using FavItemResponse = GenericResponse;
using ShareCreateResponse = GenericResponse;
using ShareDeleteResponse = GenericResponse;

using ServerFavFoldersResponse = Envelope<ServerFavFoldersData>;
using ServerFavShareListResponse = Envelope<util::Nullable<std::vector<ServerFavShareCode>>>;
using ServerFavShareResolveResponse = Envelope<ServerFavShareResolveData>;
using ServerFavGenericResponse = GenericResponse;

using FilterPresetsResponse = Envelope<util::Nullable<std::vector<FilterPreset>>>;
using FilterPresetSingleResponse = Envelope<FilterPreset>;
using FilterPresetDeleteResponse = Envelope<FilterPresetDeleteData>;

}  // namespace quivlet::api
