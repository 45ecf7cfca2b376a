/*
 * Exposes the community map calls and the member's cloud-data calls to the interface. Each
 * function builds a new api::Client from what authOf returns for the app, then forwards its
 * arguments unchanged to the api function of the same name. That function's Result is returned as
 * it is, so both the typed responses and the errors reach the caller untouched. No state is kept
 * here between calls.
 */
#include "app/app_community.h"

#include "api/cloud_endpoints.h"
#include "api/maps_endpoints.h"
#include "app/app_service.h"

namespace quivlet::app {

namespace {
// A new client per call means a change to the app's auth state shows on the next call; nothing is
// cached here.
api::Client client(App& app) { return api::NewClient(authOf(app)); }
}  // namespace

// The list of maps is fetched whole; there are no arguments beyond the client.
Result<api::MapListResponse> GetMapList(App& app) { return api::GetMapList(client(app)); }

// The map IDs go to the service as given: no deduplication and no check for an empty list happens
// here.
Result<api::MapTagsResponse> GetMapTags(App& app, const std::vector<std::string>& mapIDs) {
  return api::GetMapTags(client(app), mapIDs);
}

Result<api::MapTagDefsResponse> GetTagDefs(App& app) { return api::GetTagDefs(client(app)); }

// No field of the feedback input is checked here before it is sent.
Result<api::MapFeedbackResponse> SubmitFeedback(App& app, const api::MapFeedbackInput& in) {
  return api::SubmitFeedback(client(app), in);
}

Result<api::MapStatusResponse> GetMapStatus(App& app) { return api::GetMapStatus(client(app)); }

Result<api::MarksResponse> GetMarks(App& app) { return api::GetMarks(client(app)); }

Result<api::MarkResponse> SetMark(App& app, const api::MarkInput& in) {
  return api::SetMark(client(app), in);
}

// limit and guestKey are forwarded untouched; limit gets no range check here, so zero or a
// negative value reaches the api call.
Result<api::CommentsResponse> GetComments(App& app, const std::string& mapID, int64_t limit,
                                          const std::string& guestKey) {
  return api::GetComments(client(app), mapID, limit, guestKey);
}

Result<api::CommentSubmitResponse> SubmitComment(App& app, const api::CommentInput& in) {
  return api::SubmitComment(client(app), in);
}

Result<api::CommentLikeResponse> ToggleCommentLike(App& app, const api::CommentLikeInput& in) {
  return api::ToggleCommentLike(client(app), in);
}

// Deleting a comment answers with CommentSubmitResponse, the same type that submitting one uses.
Result<api::CommentSubmitResponse> DeleteComment(App& app, const api::CommentDeleteInput& in) {
  return api::DeleteComment(client(app), in);
}

// The guest key is the only argument besides the client; an empty string is forwarded as it is.
Result<api::MapProfileResponse> GetMapProfile(App& app, const std::string& guestKey) {
  return api::GetMapProfile(client(app), guestKey);
}

// As with comments, limit is not checked here.
Result<api::PackHistoryResponse> GetPackHistory(App& app, int64_t limit) {
  return api::GetPackHistory(client(app), limit);
}

// Ratings are requested only for the given map IDs, passed on unchanged.
Result<api::RatingsResponse> GetRatings(App& app, const std::vector<std::string>& mapIDs) {
  return api::GetRatings(client(app), mapIDs);
}

Result<api::RatingSetResponse> SetRating(App& app, const api::RatingInput& in) {
  return api::SetRating(client(app), in);
}

Result<api::FavFoldersResponse> GetFavorites(App& app) { return api::GetFavorites(client(app)); }

Result<api::FavFolderCreateResponse> CreateFavFolder(App& app,
                                                     const api::FavFolderCreateInput& in) {
  return api::CreateFavFolder(client(app), in);
}

// folderID picks the folder to rename; the input carries the new data.
Result<api::FavFolderRenameResponse> RenameFavFolder(App& app, int64_t folderID,
                                                     const api::FavFolderRenameInput& in) {
  return api::RenameFavFolder(client(app), folderID, in);
}

Result<api::FavFolderDeleteResponse> DeleteFavFolder(App& app, int64_t folderID) {
  return api::DeleteFavFolder(client(app), folderID);
}

// Adding and removing a favourite share one input and one response type; only the api function
// called differs.
Result<api::FavItemResponse> AddFavItem(App& app, const api::FavItemInput& in) {
  return api::AddFavItem(client(app), in);
}

Result<api::FavItemResponse> RemoveFavItem(App& app, const api::FavItemInput& in) {
  return api::RemoveFavItem(client(app), in);
}

Result<api::ShareCreateResponse> CreateShare(App& app, const api::ShareCreateInput& in) {
  return api::CreateShare(client(app), in);
}

Result<api::ShareListResponse> ListShares(App& app) { return api::ListShares(client(app)); }

Result<api::ShareDeleteResponse> DeleteShare(App& app, int64_t shareID) {
  return api::DeleteShare(client(app), shareID);
}

// The code or link is not parsed here; the whole string goes to api::ResolveShare.
Result<api::ShareResolveResponse> ResolveShare(App& app, const std::string& codeOrLink) {
  return api::ResolveShare(client(app), codeOrLink);
}

Result<api::ServerFavFoldersResponse> GetServerFavorites(App& app) {
  return api::GetServerFavorites(client(app));
}

// Every change to server favourites answers with ServerFavGenericResponse.
Result<api::ServerFavGenericResponse> CreateServerFavFolder(
    App& app, const api::ServerFavFolderCreateInput& in) {
  return api::CreateServerFavFolder(client(app), in);
}

// Renaming a server folder takes a bare name, not an input struct as map folders do.
Result<api::ServerFavGenericResponse> RenameServerFavFolder(App& app, int64_t folderID,
                                                            const std::string& name) {
  return api::RenameServerFavFolder(client(app), folderID, name);
}

Result<api::ServerFavGenericResponse> DeleteServerFavFolder(App& app, int64_t folderID) {
  return api::DeleteServerFavFolder(client(app), folderID);
}

Result<api::ServerFavGenericResponse> AddServerFavItem(App& app,
                                                       const api::ServerFavItemInput& in) {
  return api::AddServerFavItem(client(app), in);
}

// A server is removed by folder ID plus server ID rather than by an input struct.
Result<api::ServerFavGenericResponse> RemoveServerFavItem(App& app, int64_t folderID,
                                                          const std::string& serverID) {
  return api::RemoveServerFavItem(client(app), folderID, serverID);
}

// Several server-favourite changes travel in one call through a single bulk input.
Result<api::ServerFavGenericResponse> BulkUpdateServerFav(App& app,
                                                          const api::ServerFavBulkInput& in) {
  return api::BulkUpdateServerFav(client(app), in);
}

// Server favourite shares are created, listed, deleted and resolved in the same way as map shares,
// with their own types.
Result<api::ServerFavGenericResponse> CreateServerFavShare(
    App& app, const api::ServerFavShareCreateInput& in) {
  return api::CreateServerFavShare(client(app), in);
}

Result<api::ServerFavShareListResponse> ListServerFavShares(App& app) {
  return api::ListServerFavShares(client(app));
}

Result<api::ServerFavGenericResponse> DeleteServerFavShare(App& app, int64_t shareID) {
  return api::DeleteServerFavShare(client(app), shareID);
}

Result<api::ServerFavShareResolveResponse> ResolveServerFavShare(App& app,
                                                                 const std::string& codeOrLink) {
  return api::ResolveServerFavShare(client(app), codeOrLink);
}

// The filter presets come back in one response, with no arguments beyond the client.
Result<api::FilterPresetsResponse> GetFilterPresets(App& app) {
  return api::GetFilterPresets(client(app));
}

Result<api::FilterPresetSingleResponse> CreateFilterPreset(App& app,
                                                           const api::FilterPresetInput& in) {
  return api::CreateFilterPreset(client(app), in);
}

// Create and update take the same FilterPresetInput; update adds presetID to choose which preset
// changes.
Result<api::FilterPresetSingleResponse> UpdateFilterPreset(App& app, int64_t presetID,
                                                           const api::FilterPresetInput& in) {
  return api::UpdateFilterPreset(client(app), presetID, in);
}

// Deletion needs only the preset ID.
Result<api::FilterPresetDeleteResponse> DeleteFilterPreset(App& app, int64_t presetID) {
  return api::DeleteFilterPreset(client(app), presetID);
}

}  // namespace quivlet::app
