/*
 * Each endpoint builds a URL or a body and hands it to the client core. Reads go through getRecord
 * with a URL from buildPublicURL or buildURL. Writes go through postRecord with a path. Both pass
 * the core's transport and decode errors through unchanged. SubmitFeedback alone marshals its own
 * body and calls exchange directly, so it can decode the answer's body whatever the status. Query
 * values are texts, and list arguments are first joined with joinIDs.
 */
#include "api/maps_endpoints.h"

namespace quivlet::api {

// IDs are joined as they stand, with no escaping and no removal of duplicates: {"a","b"} gives
// "a,b" and {} gives "".
std::string joinIDs(const std::vector<std::string>& ids) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += ids[i];
  }
  return out;
}

Result<MapListResponse> GetMapList(const Client& c) {
  return getRecord<MapListResponse>(c, buildPublicURL(c, "/maps"));
}

Result<MapTagsResponse> GetMapTags(const Client& c, const std::vector<std::string>& mapIDs) {
  Query q;
  if (!mapIDs.empty()) q["map_ids"] = {joinIDs(mapIDs)};
  return getRecord<MapTagsResponse>(c, buildPublicURL(c, "/maps/tags", q));
}

Result<MapTagDefsResponse> GetTagDefs(const Client& c) {
  return getRecord<MapTagDefsResponse>(c, buildPublicURL(c, "/maps/tag-defs"));
}

Result<MapFeedbackResponse> SubmitFeedback(const Client& c, const MapFeedbackInput& in) {
  std::string bytes;
  try {
    // json(in) or marshal may throw; catching the cause here makes it come back as a Result error
    // rather than as an exception.
    bytes = util::marshal(json(in));
  } catch (const std::exception& e) {
    return fail("failed to marshal feedback: " + util::json_error_text(e));
  }
  // The member URL is built by hand because doPost is bypassed; a failure from exchange is
  // returned unchanged.
  auto res = exchange(c, "POST", c.BaseURL + std::string(kMemberNamespace) + "/maps/feedback",
                      std::move(bytes), true);
  if (!res) return std::unexpected(res.error());
  // Whatever the status: a refusal's JSON error object becomes a record.
  MapFeedbackResponse out{};
  if (auto r = decodeBody(res->body, out, true); !r) return std::unexpected(r.error());
  return out;
}

Result<MapStatusResponse> GetMapStatus(const Client& c) {
  return getRecord<MapStatusResponse>(c, buildPublicURL(c, "/maps/status"));
}

Result<MarksResponse> GetMarks(const Client& c) {
  return getRecord<MarksResponse>(c, buildURL(c, "/maps/marks"));
}

Result<MarkResponse> SetMark(const Client& c, const MarkInput& in) {
  return postRecord<MarkResponse>(c, "/maps/marks", in);
}

Result<CommentsResponse> GetComments(const Client& c, const std::string& mapID, int64_t limit,
                                     const std::string& guestKey) {
  Query q{{"map_id", {mapID}}};
  // A limit of zero or below leaves the key out, while map_id is sent even when it is empty.
  if (limit > 0) q["limit"] = {std::to_string(limit)};
  if (!guestKey.empty()) q["guest_key"] = {guestKey};
  return getRecord<CommentsResponse>(c, buildPublicURL(c, "/maps/comments", q));
}

Result<CommentSubmitResponse> SubmitComment(const Client& c, const CommentInput& in) {
  return postRecord<CommentSubmitResponse>(c, "/maps/comments", in);
}

Result<CommentLikeResponse> ToggleCommentLike(const Client& c, const CommentLikeInput& in) {
  return postRecord<CommentLikeResponse>(c, "/maps/comments/like", in);
}

Result<CommentSubmitResponse> DeleteComment(const Client& c, const CommentDeleteInput& in) {
  return postRecord<CommentSubmitResponse>(c, "/maps/comments/delete", in);
}

Result<MapProfileResponse> GetMapProfile(const Client& c, const std::string& guestKey) {
  Query q;
  if (!guestKey.empty()) q["guest_key"] = {guestKey};
  // The profile comes from the member namespace through buildURL, as GetMarks does; the other
  // reads here use the public one.
  return getRecord<MapProfileResponse>(c, buildURL(c, "/maps/profile", q));
}

Result<PackHistoryResponse> GetPackHistory(const Client& c, int64_t limit) {
  Query q;
  if (limit > 0) q["limit"] = {std::to_string(limit)};
  return getRecord<PackHistoryResponse>(c, buildPublicURL(c, "/maps/pack-history", q));
}

Result<RatingsResponse> GetRatings(const Client& c, const std::vector<std::string>& mapIDs) {
  return getRecord<RatingsResponse>(
      c, buildPublicURL(c, "/maps/ratings", {{"map_ids", {joinIDs(mapIDs)}}}));
}

Result<RatingSetResponse> SetRating(const Client& c, const RatingInput& in) {
  return postRecord<RatingSetResponse>(c, "/maps/ratings", in);
}

}  // namespace quivlet::api
