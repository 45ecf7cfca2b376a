// Bound methods of the community map catalogue (maps, tags, marks, ratings, comments,
// profiles, pack history, feedback) and of the member's cloud data (map and server
// favourite folders, share codes, filter presets). Each call makes a fresh service Client
// with the session's cookie jar; errors reach the interface as the client core's texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/cloud_models.h"
#include "api/maps_models.h"
#include "util/error.h"

namespace quivlet::app {

// A forward declaration is enough, since every function takes App by reference and only the
// definitions use its members.
class App;

// ---- map community ----
Result<api::MapListResponse> GetMapList(App& app);
// Tags are returned only for the given map IDs; an empty list is forwarded as it is.
Result<api::MapTagsResponse> GetMapTags(App& app, const std::vector<std::string>& mapIDs);
// The tag definitions come back in one response, with no arguments.
Result<api::MapTagDefsResponse> GetTagDefs(App& app);
// The feedback input is sent without any check at this layer.
Result<api::MapFeedbackResponse> SubmitFeedback(App& app, const api::MapFeedbackInput& in);
Result<api::MapStatusResponse> GetMapStatus(App& app);
Result<api::MarksResponse> GetMarks(App& app);
// The mark input is forwarded whole; the answer is a single MarkResponse.
Result<api::MarkResponse> SetMark(App& app, const api::MarkInput& in);
// limit and guestKey are forwarded unchanged, with no range check on limit.
Result<api::CommentsResponse> GetComments(App& app, const std::string& mapID, int64_t limit,
                                          const std::string& guestKey);
Result<api::CommentSubmitResponse> SubmitComment(App& app, const api::CommentInput& in);
Result<api::CommentLikeResponse> ToggleCommentLike(App& app, const api::CommentLikeInput& in);
// The answer has the same type as SubmitComment.
Result<api::CommentSubmitResponse> DeleteComment(App& app, const api::CommentDeleteInput& in);
Result<api::MapProfileResponse> GetMapProfile(App& app, const std::string& guestKey);
// limit is passed on without a range check.
Result<api::PackHistoryResponse> GetPackHistory(App& app, int64_t limit);
Result<api::RatingsResponse> GetRatings(App& app, const std::vector<std::string>& mapIDs);
// The rating input goes to the service unchanged.
Result<api::RatingSetResponse> SetRating(App& app, const api::RatingInput& in);

// ---- map favourites ----
Result<api::FavFoldersResponse> GetFavorites(App& app);
// The new folder's data comes in one input struct.
Result<api::FavFolderCreateResponse> CreateFavFolder(App& app, const api::FavFolderCreateInput& in);
// folderID picks the folder; the input struct carries the rest.
Result<api::FavFolderRenameResponse> RenameFavFolder(App& app, int64_t folderID,
                                                     const api::FavFolderRenameInput& in);
// Only the folder ID is needed to delete.
Result<api::FavFolderDeleteResponse> DeleteFavFolder(App& app, int64_t folderID);
Result<api::FavItemResponse> AddFavItem(App& app, const api::FavItemInput& in);
// Takes the same input type as AddFavItem, so one value can add and later remove an item.
Result<api::FavItemResponse> RemoveFavItem(App& app, const api::FavItemInput& in);
Result<api::ShareCreateResponse> CreateShare(App& app, const api::ShareCreateInput& in);
Result<api::ShareListResponse> ListShares(App& app);
Result<api::ShareDeleteResponse> DeleteShare(App& app, int64_t shareID);
// The code or link is passed whole; nothing here tells the two apart.
Result<api::ShareResolveResponse> ResolveShare(App& app, const std::string& codeOrLink);

// ---- server favourites ----
Result<api::ServerFavFoldersResponse> GetServerFavorites(App& app);
// Every server-favourite change answers with ServerFavGenericResponse, so callers read the same
// fields whichever change they made.
Result<api::ServerFavGenericResponse> CreateServerFavFolder(
    App& app, const api::ServerFavFolderCreateInput& in);
// Takes a bare name, unlike the map folder rename, which uses an input struct.
Result<api::ServerFavGenericResponse> RenameServerFavFolder(App& app, int64_t folderID,
                                                            const std::string& name);
Result<api::ServerFavGenericResponse> DeleteServerFavFolder(App& app, int64_t folderID);
Result<api::ServerFavGenericResponse> AddServerFavItem(App& app, const api::ServerFavItemInput& in);
// An item is named by folder ID plus server ID.
Result<api::ServerFavGenericResponse> RemoveServerFavItem(App& app, int64_t folderID,
                                                          const std::string& serverID);
// One bulk input carries several changes in a single call.
Result<api::ServerFavGenericResponse> BulkUpdateServerFav(App& app,
                                                          const api::ServerFavBulkInput& in);
Result<api::ServerFavGenericResponse> CreateServerFavShare(
    App& app, const api::ServerFavShareCreateInput& in);
Result<api::ServerFavShareListResponse> ListServerFavShares(App& app);
Result<api::ServerFavGenericResponse> DeleteServerFavShare(App& app, int64_t shareID);
// Works like ResolveShare, but for server favourite shares.
Result<api::ServerFavShareResolveResponse> ResolveServerFavShare(App& app,
                                                                 const std::string& codeOrLink);

// ---- filter presets ----
Result<api::FilterPresetsResponse> GetFilterPresets(App& app);
// Create and update share FilterPresetInput.
Result<api::FilterPresetSingleResponse> CreateFilterPreset(App& app,
                                                           const api::FilterPresetInput& in);
// presetID selects the preset that the input replaces.
Result<api::FilterPresetSingleResponse> UpdateFilterPreset(App& app, int64_t presetID,
                                                           const api::FilterPresetInput& in);
// Only the preset ID is needed to delete.
Result<api::FilterPresetDeleteResponse> DeleteFilterPreset(App& app, int64_t presetID);

}  // namespace quivlet::app
