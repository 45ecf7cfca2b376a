// Records of the community map catalogue: map list, tags, status board, marks, ratings,
// threaded comments, comment profiles, map-pack history and feedback, with their JSON keys.
// Answers are envelopes {"success", "data"} (the map list adds "total"); request bodies
// leave out the keys marked omit_empty when they are empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/json_maps.h"
#include "api/lenient.h"
#include "api/models.h"

namespace quivlet::api {

// One map of the catalogue; every field is a text, and visit below names the JSON key each one is
// read from and written to.
struct MapEntry {
  std::string ChineseName, DisplayName, Identifier, Codes, DownloadLink, ImageURL;
};
template <typename V>
void visit(V& v, MapEntry& r) {
  v("chinese_name", r.ChineseName);
  v("display_name", r.DisplayName);
  v("identifier", r.Identifier);
  v("codes", r.Codes);
  v("download_link", r.DownloadLink);
  v("image_url", r.ImageURL);
}
QUIVLET_JSON_RECORD(MapEntry)

struct MapListResponse {
  bool Success = false;
  // Nullable, so "data": null stays null rather than becoming an empty list; Total is read from
  // its own key and is not checked against the list's length.
  util::Nullable<std::vector<MapEntry>> Data;
  int64_t Total = 0;
};
template <typename V>
void visit(V& v, MapListResponse& r) {
  v("success", r.Success);
  v("data", r.Data);
  v("total", r.Total);
}
QUIVLET_JSON_RECORD(MapListResponse)

struct MapTagsData {
  // Two levels of null: the whole object may be null, and each map id's list may be null on its
  // own, since KeyedValues keeps a null value as null when V is Nullable.
  util::Nullable<KeyedValues<util::Nullable<std::vector<std::string>>>> TagsMap;  // map id → tag names
  // Its values are plain texts, so a null colour is not an error: KeyedValues stores an empty
  // string for it.
  util::Nullable<KeyedValues<std::string>> TagColors;                       // tag name → colour
};
template <typename V>
void visit(V& v, MapTagsData& r) {
  v("tags_map", r.TagsMap);
  v("tag_colors", r.TagColors);
}
QUIVLET_JSON_RECORD(MapTagsData)

struct MapTagDef {
  std::string TagName, Color;
};
template <typename V>
void visit(V& v, MapTagDef& r) {
  v("tag_name", r.TagName);
  v("color", r.Color);
}
QUIVLET_JSON_RECORD(MapTagDef)

struct MapStatusEntry {
  // One entry of the status board; MapStatusResponse keys these by map and allows a null entry for
  // each key.
  std::string Status, ChineseName;
  int64_t LastTimeUpdated = 0;
};
template <typename V>
void visit(V& v, MapStatusEntry& r) {
  v("status", r.Status);
  v("chinese_name", r.ChineseName);
  v("last_time_updated", r.LastTimeUpdated);
}
QUIVLET_JSON_RECORD(MapStatusEntry)

struct Comment {
  // ID and ParentID are numbers while ItemID is a text; the flags MyLiked, IsMine and Deleted are
  // held as int64_t, not bool.
  int64_t ID = 0;
  std::string ItemID, UserName, Content;
  int64_t ParentID = 0, UserID = 0, LikeCount = 0, MyLiked = 0, IsMine = 0, Deleted = 0;
  std::string CreatedAt, AvatarURL;
};
template <typename V>
void visit(V& v, Comment& r) {
  v("id", r.ID);
  v("item_id", r.ItemID);
  v("user_name", r.UserName);
  v("content", r.Content);
  v("parent_id", r.ParentID);
  v("user_id", r.UserID);
  v("like_count", r.LikeCount);
  v("my_liked", r.MyLiked);
  v("is_mine", r.IsMine);
  v("deleted", r.Deleted);
  v("created_at", r.CreatedAt);
  v("avatar_url", r.AvatarURL);
}
QUIVLET_JSON_RECORD(Comment)

struct CommentsData {
  // Nullable, so "comments": null is kept apart from an empty list.
  util::Nullable<std::vector<Comment>> Comments;
};
template <typename V>
void visit(V& v, CommentsData& r) {
  v("comments", r.Comments);
}
QUIVLET_JSON_RECORD(CommentsData)

struct MapProfile {
  std::string Name, AvatarURL;
  int64_t LikesReceived = 0, CommentCount = 0, ReplyCount = 0;
};
template <typename V>
void visit(V& v, MapProfile& r) {
  v("name", r.Name);
  v("avatar_url", r.AvatarURL);
  v("likes_received", r.LikesReceived);
  v("comment_count", r.CommentCount);
  v("reply_count", r.ReplyCount);
}
QUIVLET_JSON_RECORD(MapProfile)

struct MapProfileComment {
  // A comment as listed in a profile: it carries MapName beside ItemID and has no user name or
  // user id, unlike Comment.
  int64_t ID = 0;
  std::string ItemID, MapName, Content;
  int64_t ParentID = 0, Deleted = 0, LikeCount = 0;
  std::string CreatedAt;
};
template <typename V>
void visit(V& v, MapProfileComment& r) {
  v("id", r.ID);
  v("item_id", r.ItemID);
  v("map_name", r.MapName);
  v("content", r.Content);
  v("parent_id", r.ParentID);
  v("deleted", r.Deleted);
  v("like_count", r.LikeCount);
  v("created_at", r.CreatedAt);
}
QUIVLET_JSON_RECORD(MapProfileComment)

struct MapProfileReply {
  int64_t ID = 0;
  std::string ItemID, MapName, UserName, Content, ParentContent;
  int64_t ParentDeleted = 0;
  std::string CreatedAt;
};
template <typename V>
void visit(V& v, MapProfileReply& r) {
  v("id", r.ID);
  v("item_id", r.ItemID);
  v("map_name", r.MapName);
  v("user_name", r.UserName);
  v("content", r.Content);
  v("parent_content", r.ParentContent);
  v("parent_deleted", r.ParentDeleted);
  v("created_at", r.CreatedAt);
}
QUIVLET_JSON_RECORD(MapProfileReply)

struct MapProfileData {
  // Profile is a plain record, not Nullable, while the comment and reply lists may each be null.
  MapProfile Profile;
  util::Nullable<std::vector<MapProfileComment>> Comments;
  util::Nullable<std::vector<MapProfileReply>> Replies;
};
template <typename V>
void visit(V& v, MapProfileData& r) {
  v("profile", r.Profile);
  v("comments", r.Comments);
  v("replies", r.Replies);
}
QUIVLET_JSON_RECORD(MapProfileData)

struct PackMapDiff {
  std::string Name;
  StringArray IDs;  // texts or numbers in the answer, texts for the interface
  std::string LastPackAt, LastZipName, LastStatus, LastError;
  // KeyedValues<json> keeps every value as raw JSON, null included, because its from_json excludes
  // the json type from the default-value path.
  util::Nullable<KeyedValues<json>> Before, After;  // left out when empty
};
template <typename V>
void visit(V& v, PackMapDiff& r) {
  v("name", r.Name);
  v("ids", r.IDs);
  v("last_pack_at", r.LastPackAt);
  v("last_zip_name", r.LastZipName);
  v("last_status", r.LastStatus);
  v("last_error", r.LastError);
  // Only these two keys use omit_empty in this record; every other field is always written.
  v.omit_empty("before", r.Before);
  v.omit_empty("after", r.After);
}
QUIVLET_JSON_RECORD(PackMapDiff)

struct PackHistoryEntry {
  // ID is a text here, unlike Comment's integer ID; the four counts come from the answer and are
  // not derived from the three lists.
  std::string ID, SavedAt, Source, PrevPath;
  int64_t AddedCount = 0, UpdatedCount = 0, RemovedCount = 0, ChangedCount = 0;
  util::Nullable<std::vector<PackMapDiff>> Added, Updated, Removed;
};
template <typename V>
void visit(V& v, PackHistoryEntry& r) {
  v("id", r.ID);
  v("saved_at", r.SavedAt);
  v("source", r.Source);
  v("prev_path", r.PrevPath);
  v("added_count", r.AddedCount);
  v("updated_count", r.UpdatedCount);
  v("removed_count", r.RemovedCount);
  v("changed_count", r.ChangedCount);
  v("added", r.Added);
  v("updated", r.Updated);
  v("removed", r.Removed);
}
QUIVLET_JSON_RECORD(PackHistoryEntry)

struct PackHistoryData {
  // Count is read from its own key, not computed from Entries.
  util::Nullable<std::vector<PackHistoryEntry>> Entries;
  int64_t Count = 0;
};
template <typename V>
void visit(V& v, PackHistoryData& r) {
  v("entries", r.Entries);
  v("count", r.Count);
}
QUIVLET_JSON_RECORD(PackHistoryData)

struct RatingInfo {
  std::string MapID;
  int64_t Count = 0;
  // Avg is the only floating-point field of these records; Count is a whole number.
  double Avg = 0;
};
template <typename V>
void visit(V& v, RatingInfo& r) {
  v("map_id", r.MapID);
  v("count", r.Count);
  v("avg", r.Avg);
}
QUIVLET_JSON_RECORD(RatingInfo)

struct RatingsData {
  util::Nullable<KeyedValues<RatingInfo>> Ratings;  // map id → rating
};
template <typename V>
void visit(V& v, RatingsData& r) {
  v("ratings", r.Ratings);
}
QUIVLET_JSON_RECORD(RatingsData)

// ---- request bodies ----
struct MapFeedbackInput {
  // No key is marked omit_empty, so every field is sent, an empty one as "".
  std::string MapID, MapTitle, MapSubtitle, FeedbackType, FeedbackContent, SourcePage;
};
template <typename V>
void visit(V& v, MapFeedbackInput& r) {
  v("map_id", r.MapID);
  v("map_title", r.MapTitle);
  v("map_subtitle", r.MapSubtitle);
  v("feedback_type", r.FeedbackType);
  v("feedback_content", r.FeedbackContent);
  v("source_page", r.SourcePage);
}
QUIVLET_JSON_RECORD(MapFeedbackInput)

struct MarkInput {
  // Mark is sent as a free text; this record does not check it against the values listed.
  std::string MapID, Mark;  // "played", "liked", "interested", "disliked" or "none"
};
template <typename V>
void visit(V& v, MarkInput& r) {
  v("map_id", r.MapID);
  v("mark", r.Mark);
}
QUIVLET_JSON_RECORD(MarkInput)

struct CommentInput {
  std::string ItemID, Content;
  int64_t ParentID = 0;  // 0 for a top-level comment
  std::string UserName, GuestKey;
};
template <typename V>
void visit(V& v, CommentInput& r) {
  v("item_id", r.ItemID);
  v("content", r.Content);
  // parent_id is always sent, 0 included, while user_name and guest_key are dropped when empty.
  v("parent_id", r.ParentID);
  v.omit_empty("user_name", r.UserName);
  v.omit_empty("guest_key", r.GuestKey);
}
QUIVLET_JSON_RECORD(CommentInput)

// The body of a like toggle and of a comment deletion.
struct CommentIDInput {
  // One layout serves both the like toggle and the deletion through the two aliases below;
  // comment_id is always sent, and guest_key only when non-empty.
  int64_t CommentID = 0;
  std::string GuestKey;
};
using CommentLikeInput = CommentIDInput;
using CommentDeleteInput = CommentIDInput;
template <typename V>
void visit(V& v, CommentIDInput& r) {
  v("comment_id", r.CommentID);
  v.omit_empty("guest_key", r.GuestKey);
}
QUIVLET_JSON_RECORD(CommentIDInput)

struct RatingInput {
  std::string MapID;
  // Rating is sent as given, with no range check in this record, and rater_key is dropped when
  // empty.
  int64_t Rating = 0;
  std::string RaterKey;
};
template <typename V>
void visit(V& v, RatingInput& r) {
  v("map_id", r.MapID);
  v("rating", r.Rating);
  v.omit_empty("rater_key", r.RaterKey);
}
QUIVLET_JSON_RECORD(RatingInput)

// ---- answers ----
using MapTagsResponse = Envelope<MapTagsData>;
using MapTagDefsResponse = Envelope<util::Nullable<std::vector<MapTagDef>>>;
using MapStatusResponse = Envelope<util::Nullable<KeyedValues<util::Nullable<MapStatusEntry>>>>;
using MarksResponse = Envelope<util::Nullable<KeyedValues<util::Nullable<std::vector<std::string>>>>>;
using CommentsResponse = Envelope<CommentsData>;
using MapProfileResponse = Envelope<MapProfileData>;
using PackHistoryResponse = Envelope<PackHistoryData>;
using RatingsResponse = Envelope<RatingsData>;
// Answers whose data is passed through as it arrived.
using GenericResponse = Envelope<json>;
using MapFeedbackResponse = GenericResponse;
using MarkResponse = GenericResponse;
using CommentSubmitResponse = GenericResponse;
using CommentLikeResponse = GenericResponse;
using RatingSetResponse = GenericResponse;

}  // namespace quivlet::api
