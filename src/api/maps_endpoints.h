// Community map endpoints of the service. Each takes a Client made for the current call;
// errors are the client core's texts (client.h), except SubmitFeedback's (below).
//
//   v2 = public namespace /wp-json/l4d2/v2, v1 = member namespace /wp-json/l4d2/v1
//   GetMapList          GET v2 /maps
//   GetMapTags          GET v2 /maps/tags[?map_ids=a,b]        (left out for no ids)
//   GetTagDefs          GET v2 /maps/tag-defs
//   SubmitFeedback      POST v1 /maps/feedback                 MapFeedbackInput
//   GetMapStatus        GET v2 /maps/status
//   GetMarks            GET v1 /maps/marks
//   SetMark             POST v1 /maps/marks                    MarkInput
//   GetComments         GET v2 /maps/comments?map_id=..[&limit=n>0][&guest_key=..]
//   SubmitComment       POST v1 /maps/comments                 CommentInput
//   ToggleCommentLike   POST v1 /maps/comments/like            CommentLikeInput
//   DeleteComment       POST v1 /maps/comments/delete          CommentDeleteInput
//   GetMapProfile       GET v1 /maps/profile[?guest_key=..]
//   GetPackHistory      GET v2 /maps/pack-history[?limit=n>0]
//   GetRatings          GET v2 /maps/ratings?map_ids=a,b        (always sent, may be empty)
//   SetRating           POST v1 /maps/ratings                  RatingInput
//
// SubmitFeedback decodes the answer whatever its status, so a refusal carrying the
// service's JSON error object is a record with "success" false, not an error. Its texts:
//   "failed to marshal feedback: <cause>", "failed to create request: <cause>", "连接错误",
//   "failed to read response: <cause>", "failed to parse response: <cause>, body: <200 bytes>"
#pragma once

#include <string>
#include <vector>

#include "api/client.h"
#include "api/maps_models.h"

namespace quivlet::api {

Result<MapListResponse> GetMapList(const Client& c);
Result<MapTagsResponse> GetMapTags(const Client& c, const std::vector<std::string>& mapIDs);
Result<MapTagDefsResponse> GetTagDefs(const Client& c);
Result<MapFeedbackResponse> SubmitFeedback(const Client& c, const MapFeedbackInput& in);
Result<MapStatusResponse> GetMapStatus(const Client& c);
Result<MarksResponse> GetMarks(const Client& c);
Result<MarkResponse> SetMark(const Client& c, const MarkInput& in);
Result<CommentsResponse> GetComments(const Client& c, const std::string& mapID, int64_t limit,
                                     const std::string& guestKey);
Result<CommentSubmitResponse> SubmitComment(const Client& c, const CommentInput& in);
Result<CommentLikeResponse> ToggleCommentLike(const Client& c, const CommentLikeInput& in);
Result<CommentSubmitResponse> DeleteComment(const Client& c, const CommentDeleteInput& in);
Result<MapProfileResponse> GetMapProfile(const Client& c, const std::string& guestKey);
Result<PackHistoryResponse> GetPackHistory(const Client& c, int64_t limit);
Result<RatingsResponse> GetRatings(const Client& c, const std::vector<std::string>& mapIDs);
Result<RatingSetResponse> SetRating(const Client& c, const RatingInput& in);

// "a,b,c" (empty for no ids).
std::string joinIDs(const std::vector<std::string>& ids);

// Small helpers shared by the endpoint files.
template <typename T>
Result<T> getRecord(const Client& c, const std::string& url) {
  T out{};
  if (auto r = doGet(c, url, out); !r) return std::unexpected(r.error());
  return out;
}
template <typename T, typename B>
Result<T> postRecord(const Client& c, std::string_view path, const B& body) {
  T out{};
  if (auto r = doPost(c, path, body, out); !r) return std::unexpected(r.error());
  return out;
}
template <typename T>
Result<T> deleteRecord(const Client& c, std::string_view pathOrURL) {
  T out{};
  if (auto r = doDelete(c, pathOrURL, out); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace quivlet::api
