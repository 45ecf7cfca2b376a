/*
 * Turns each cloud-data call into a single request through the shared getRecord, postRecord and
 * deleteRecord helpers, and returns that helper's Result as it stands. Paths are fixed strings,
 * with decimal ids appended by idPath. GETs and the two item removals build their URL with
 * buildURL, while the other calls pass bare paths. The two resolve calls take a pasted code or
 * link, reduce it with extractShareCode, path-escape it, and send it to a public URL from
 * buildPublicURL. No function keeps state of its own.
 */
#include "api/cloud_endpoints.h"

#include "api/maps_endpoints.h"
#include "util/text.h"

namespace quivlet::api {

namespace {

// The first value of a query parameter, as form decoding reads it; pairs with a bad
// escape or a ";" are skipped.
std::optional<std::string> firstQueryValue(std::string_view query, std::string_view key) {
  // Each round cuts the first '&'-separated pair off the front of query. The last pair (no '&'
  // left) empties query, which ends the loop.
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // Example: "a=1&l4d2_share=X" yields pair "a=1" with the rest "l4d2_share=X", then pair
    // "l4d2_share=X" with the rest empty.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pairs, as from "&&" or a trailing '&', are skipped, and so is any pair that contains
    // ';'.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    // With no '=', substr(0, npos) makes the whole pair the key. A key that fails to unescape
    // drops the whole pair.
    auto k = net::query_unescape(pair.substr(0, eq));
    if (!k) continue;
    // A pair without '=' gets the empty value, so a bare "l4d2_share" matches with "".
    auto v = net::query_unescape(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (!v) continue;
    // Returns at the first pair whose key matches, even when its value is empty; later repeats of
    // the key are not read.
    if (*k == key) return *v;
  }
  return std::nullopt;
}

// Plain concatenation with no separator, so the prefix must end in '/'. Example:
// "/filter-presets/" with 7 gives "/filter-presets/7", and a negative id keeps its '-'.
std::string idPath(std::string_view prefix, int64_t id) {
  return std::string(prefix) + std::to_string(id);
}

}  // namespace

std::string extractShareCode(std::string_view text) {
  // Trimming first keeps leading white space from hiding the scheme test.
  std::string_view t = util::trim_unicode_space(text);
  if (!t.starts_with("http://") && !t.starts_with("https://")) return std::string(t);
  auto url = net::parse_url(t);
  if (!url) return std::string(t);
  auto code = firstQueryValue(url->query, "l4d2_share");
  // A missing or empty value falls back to the whole trimmed link.
  if (code && !code->empty()) return *code;
  return std::string(t);
}

// ---- map favourites ----
Result<FavFoldersResponse> GetFavorites(const Client& c) {
  return getRecord<FavFoldersResponse>(c, buildURL(c, "/maps/favorites"));
}

Result<FavFolderCreateResponse> CreateFavFolder(const Client& c, const FavFolderCreateInput& in) {
  return postRecord<FavFolderCreateResponse>(c, "/maps/favorites/folders", in);
}

Result<FavFolderRenameResponse> RenameFavFolder(const Client& c, int64_t folderID,
                                                const FavFolderRenameInput& in) {
  // A rename is a POST to the folder's own path, carrying the same {"name"} body shape as
  // creation.
  return postRecord<FavFolderRenameResponse>(c, idPath("/maps/favorites/folders/", folderID), in);
}

Result<FavFolderDeleteResponse> DeleteFavFolder(const Client& c, int64_t folderID) {
  return deleteRecord<FavFolderDeleteResponse>(c, idPath("/maps/favorites/folders/", folderID));
}

Result<FavItemResponse> AddFavItem(const Client& c, const FavItemInput& in) {
  return postRecord<FavItemResponse>(c, "/maps/favorites/items", in);
}

Result<FavItemResponse> RemoveFavItem(const Client& c, const FavItemInput& in) {
  // The DELETE carries no body; both ids travel in the query, with the numeric folder id written
  // as decimal text.
  return deleteRecord<FavItemResponse>(
      c, buildURL(c, "/maps/favorites/items",
                  {{"folder_id", {std::to_string(in.FolderID)}}, {"map_id", {in.MapID}}}));
}

Result<ShareCreateResponse> CreateShare(const Client& c, const ShareCreateInput& in) {
  return postRecord<ShareCreateResponse>(c, "/maps/favorites/share", in);
}

Result<ShareListResponse> ListShares(const Client& c) {
  return getRecord<ShareListResponse>(c, buildURL(c, "/maps/favorites/share"));
}

Result<ShareDeleteResponse> DeleteShare(const Client& c, int64_t shareID) {
  return deleteRecord<ShareDeleteResponse>(c, idPath("/maps/favorites/share/", shareID));
}

Result<ShareResolveResponse> ResolveShare(const Client& c, std::string_view codeOrLink) {
  // The code is escaped after extraction, so a value already unescaped from a link's query is
  // escaped again for its place as a path segment.
  std::string code = net::path_escape(extractShareCode(codeOrLink));
  return getRecord<ShareResolveResponse>(
      c, buildPublicURL(c, "/maps/favorites/share/resolve/" + code));
}

// ---- server favourites ----
Result<ServerFavFoldersResponse> GetServerFavorites(const Client& c) {
  return getRecord<ServerFavFoldersResponse>(c, buildURL(c, "/servers/favorites"));
}

Result<ServerFavGenericResponse> CreateServerFavFolder(const Client& c,
                                                       const ServerFavFolderCreateInput& in) {
  return postRecord<ServerFavGenericResponse>(c, "/servers/favorites/folders", in);
}

Result<ServerFavGenericResponse> RenameServerFavFolder(const Client& c, int64_t folderID,
                                                       const std::string& name) {
  // Takes a bare name and wraps it in the {"name"} record, where the map rename takes the record
  // itself.
  return postRecord<ServerFavGenericResponse>(c, idPath("/servers/favorites/folders/", folderID),
                                              ServerFavRenameInput{name});
}

Result<ServerFavGenericResponse> DeleteServerFavFolder(const Client& c, int64_t folderID) {
  return deleteRecord<ServerFavGenericResponse>(c, idPath("/servers/favorites/folders/", folderID));
}

Result<ServerFavGenericResponse> AddServerFavItem(const Client& c, const ServerFavItemInput& in) {
  return postRecord<ServerFavGenericResponse>(c, "/servers/favorites/items", in);
}

Result<ServerFavGenericResponse> RemoveServerFavItem(const Client& c, int64_t folderID,
                                                     const std::string& serverID) {
  // Mirrors RemoveFavItem; the server id is passed as text, as given.
  return deleteRecord<ServerFavGenericResponse>(
      c, buildURL(c, "/servers/favorites/items",
                  {{"folder_id", {std::to_string(folderID)}}, {"server_id", {serverID}}}));
}

Result<ServerFavGenericResponse> BulkUpdateServerFav(const Client& c,
                                                     const ServerFavBulkInput& in) {
  // The whole batch goes in one POST, and the action text is sent as given, without a check here.
  return postRecord<ServerFavGenericResponse>(c, "/servers/favorites/bulk", in);
}

Result<ServerFavGenericResponse> CreateServerFavShare(const Client& c,
                                                      const ServerFavShareCreateInput& in) {
  return postRecord<ServerFavGenericResponse>(c, "/servers/favorites/share", in);
}

Result<ServerFavShareListResponse> ListServerFavShares(const Client& c) {
  return getRecord<ServerFavShareListResponse>(c, buildURL(c, "/servers/favorites/share"));
}

Result<ServerFavGenericResponse> DeleteServerFavShare(const Client& c, int64_t shareID) {
  return deleteRecord<ServerFavGenericResponse>(c, idPath("/servers/favorites/share/", shareID));
}

Result<ServerFavShareResolveResponse> ResolveServerFavShare(const Client& c,
                                                            std::string_view codeOrLink) {
  std::string code = net::path_escape(extractShareCode(codeOrLink));
  return getRecord<ServerFavShareResolveResponse>(
      c, buildPublicURL(c, "/servers/favorites/share/resolve/" + code));
}

// ---- filter presets ----
Result<FilterPresetsResponse> GetFilterPresets(const Client& c) {
  return getRecord<FilterPresetsResponse>(c, buildURL(c, "/filter-presets"));
}

Result<FilterPresetSingleResponse> CreateFilterPreset(const Client& c,
                                                      const FilterPresetInput& in) {
  return postRecord<FilterPresetSingleResponse>(c, "/filter-presets", in);
}

Result<FilterPresetSingleResponse> UpdateFilterPreset(const Client& c, int64_t presetID,
                                                      const FilterPresetInput& in) {
  // An update sends the full preset record, not only changed fields; the id travels only in the
  // path.
  return postRecord<FilterPresetSingleResponse>(c, idPath("/filter-presets/", presetID), in);
}

Result<FilterPresetDeleteResponse> DeleteFilterPreset(const Client& c, int64_t presetID) {
  return deleteRecord<FilterPresetDeleteResponse>(c, idPath("/filter-presets/", presetID));
}

}  // namespace quivlet::api
