// The member's cloud data: map favourite folders, server favourite folders, their share
// codes and server-list filter presets. Paths are in the member namespace /wp-json/l4d2/v1
// except the two resolve paths (public namespace /wp-json/l4d2/v2). Renames and preset
// updates are POSTs to the item's path; single-favourite removals are DELETEs whose
// parameters travel in the query (built with buildURL), without body.
//
//   GetFavorites            GET    /maps/favorites
//   CreateFavFolder         POST   /maps/favorites/folders                {"name"}
//   RenameFavFolder         POST   /maps/favorites/folders/{id}           {"name"}
//   DeleteFavFolder         DELETE /maps/favorites/folders/{id}
//   AddFavItem              POST   /maps/favorites/items                  {"folder_id","map_id"}
//   RemoveFavItem           DELETE /maps/favorites/items?folder_id=..&map_id=..
//   CreateShare             POST   /maps/favorites/share                  {"folder_ids"}
//   ListShares              GET    /maps/favorites/share
//   DeleteShare             DELETE /maps/favorites/share/{id}
//   ResolveShare            GET v2 /maps/favorites/share/resolve/{code}
//   GetServerFavorites      GET    /servers/favorites
//   CreateServerFavFolder   POST   /servers/favorites/folders             {"name"}
//   RenameServerFavFolder   POST   /servers/favorites/folders/{id}        {"name"}
//   DeleteServerFavFolder   DELETE /servers/favorites/folders/{id}
//   AddServerFavItem        POST   /servers/favorites/items               {"folder_id","server_id"}
//   RemoveServerFavItem     DELETE /servers/favorites/items?folder_id=..&server_id=..
//   BulkUpdateServerFav     POST   /servers/favorites/bulk {"action","folder_id","server_ids"}
//   CreateServerFavShare    POST   /servers/favorites/share               {"folder_ids"}
//   ListServerFavShares     GET    /servers/favorites/share
//   DeleteServerFavShare    DELETE /servers/favorites/share/{id}
//   ResolveServerFavShare   GET v2 /servers/favorites/share/resolve/{code}
//   GetFilterPresets        GET    /filter-presets
//   CreateFilterPreset      POST   /filter-presets                        FilterPresetInput
//   UpdateFilterPreset      POST   /filter-presets/{id}                   FilterPresetInput
//   DeleteFilterPreset      DELETE /filter-presets/{id}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/client.h"
#include "api/cloud_models.h"

namespace quivlet::api {

// The share code in a pasted text: the trimmed text itself, or, for a text beginning with
// "http://" or "https://" (lower case) that parses as a URL, the first non-empty value of
// its "l4d2_share" query parameter (the trimmed text when there is none).
std::string extractShareCode(std::string_view text);

Result<FavFoldersResponse> GetFavorites(const Client& c);
Result<FavFolderCreateResponse> CreateFavFolder(const Client& c, const FavFolderCreateInput& in);
Result<FavFolderRenameResponse> RenameFavFolder(const Client& c, int64_t folderID,
                                                const FavFolderRenameInput& in);
Result<FavFolderDeleteResponse> DeleteFavFolder(const Client& c, int64_t folderID);
Result<FavItemResponse> AddFavItem(const Client& c, const FavItemInput& in);
Result<FavItemResponse> RemoveFavItem(const Client& c, const FavItemInput& in);
Result<ShareCreateResponse> CreateShare(const Client& c, const ShareCreateInput& in);
Result<ShareListResponse> ListShares(const Client& c);
Result<ShareDeleteResponse> DeleteShare(const Client& c, int64_t shareID);
Result<ShareResolveResponse> ResolveShare(const Client& c, std::string_view codeOrLink);

Result<ServerFavFoldersResponse> GetServerFavorites(const Client& c);
Result<ServerFavGenericResponse> CreateServerFavFolder(const Client& c,
                                                       const ServerFavFolderCreateInput& in);
Result<ServerFavGenericResponse> RenameServerFavFolder(const Client& c, int64_t folderID,
                                                       const std::string& name);
Result<ServerFavGenericResponse> DeleteServerFavFolder(const Client& c, int64_t folderID);
Result<ServerFavGenericResponse> AddServerFavItem(const Client& c, const ServerFavItemInput& in);
Result<ServerFavGenericResponse> RemoveServerFavItem(const Client& c, int64_t folderID,
                                                     const std::string& serverID);
Result<ServerFavGenericResponse> BulkUpdateServerFav(const Client& c, const ServerFavBulkInput& in);
Result<ServerFavGenericResponse> CreateServerFavShare(const Client& c,
                                                      const ServerFavShareCreateInput& in);
Result<ServerFavShareListResponse> ListServerFavShares(const Client& c);
Result<ServerFavGenericResponse> DeleteServerFavShare(const Client& c, int64_t shareID);
Result<ServerFavShareResolveResponse> ResolveServerFavShare(const Client& c,
                                                            std::string_view codeOrLink);

Result<FilterPresetsResponse> GetFilterPresets(const Client& c);
Result<FilterPresetSingleResponse> CreateFilterPreset(const Client& c, const FilterPresetInput& in);
Result<FilterPresetSingleResponse> UpdateFilterPreset(const Client& c, int64_t presetID,
                                                      const FilterPresetInput& in);
Result<FilterPresetDeleteResponse> DeleteFilterPreset(const Client& c, int64_t presetID);

}  // namespace quivlet::api
