// Records of the workshop proxy namespace (/wp-json/l4d2-workshop/v1). Its answers carry
// no envelope; keys are as the service sends them and are passed on unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/json_maps.h"
#include "api/lenient.h"

namespace quivlet::api {

// A tag as a query result carries it: the tag key and the text shown for it.
struct WorkshopQueryTag {
  std::string Tag, DisplayName;
};
template <typename V>
void visit(V& v, WorkshopQueryTag& r) {
  v("tag", r.Tag);
  v("display_name", r.DisplayName);
}
QUIVLET_JSON_RECORD(WorkshopQueryTag)

struct WorkshopListItem {
  std::string ID, Title, Preview;
  int64_t Favorited = 0, Subscriptions = 0;
  // Score is a double, unlike the whole-number counts beside it.
  double Score = 0;
  // Tags is Nullable, so a null list in the answer stays apart from an empty one.
  util::Nullable<std::vector<WorkshopQueryTag>> Tags;
  std::string Creator, CreatorName;
};
template <typename V>
void visit(V& v, WorkshopListItem& r) {
  v("id", r.ID);
  v("title", r.Title);
  v("preview", r.Preview);
  v("favorited", r.Favorited);
  v("subscriptions", r.Subscriptions);
  v("score", r.Score);
  v("tags", r.Tags);
  v("creator", r.Creator);
  v("creator_name", r.CreatorName);
}
QUIVLET_JSON_RECORD(WorkshopListItem)

struct WorkshopQueryResponse {
  // Items may be null as well as empty.
  util::Nullable<std::vector<WorkshopListItem>> Items;
};
template <typename V>
void visit(V& v, WorkshopQueryResponse& r) {
  v("items", r.Items);
}
QUIVLET_JSON_RECORD(WorkshopQueryResponse)

struct WorkshopPreview {
  std::string Type, Thumb, URL, YoutubeVideoID, MovieMP4, MovieWebM;
};
template <typename V>
void visit(V& v, WorkshopPreview& r) {
  v("type", r.Type);
  v("thumb", r.Thumb);
  v("url", r.URL);
  // This key has no underscores while movie_mp4 and movie_webm do; each is spelled as the service
  // sends it, so they cannot be made uniform.
  v("youtubevideoid", r.YoutubeVideoID);
  v("movie_mp4", r.MovieMP4);
  v("movie_webm", r.MovieWebM);
}
QUIVLET_JSON_RECORD(WorkshopPreview)

struct WorkshopDetailTag {
  // Detail tags carry only the tag key, so this type and WorkshopQueryTag are not interchangeable.
  std::string Tag;
};
template <typename V>
void visit(V& v, WorkshopDetailTag& r) {
  v("tag", r.Tag);
}
QUIVLET_JSON_RECORD(WorkshopDetailTag)

struct WorkshopMiniItem {
  std::string ID, Title, Preview;
  util::Nullable<std::string> FileURL;  // null when the item has no file
  int64_t TimeUpdated = 0;
};
template <typename V>
void visit(V& v, WorkshopMiniItem& r) {
  v("id", r.ID);
  v("title", r.Title);
  v("preview", r.Preview);
  v("file_url", r.FileURL);
  v("time_updated", r.TimeUpdated);
}
QUIVLET_JSON_RECORD(WorkshopMiniItem)

struct WorkshopDetailResponse {
  std::string ID, Title, Description, Preview;
  util::Nullable<std::vector<WorkshopPreview>> Previews;
  util::Nullable<std::vector<WorkshopDetailTag>> Tags;
  util::Nullable<std::string> FileURL;
  std::string SteamURL, FileSizeHuman;
  int64_t TimeCreated = 0, TimeUpdated = 0, Subscriptions = 0, Favorited = 0;
  std::string Creator, AuthorName, AuthorAvatar, AuthorURL, AppName;
  bool IsCollection = false;
  util::Nullable<std::vector<WorkshopMiniItem>> Children;
  // ChildrenIDs is the one field read through StringArray, the type used for that mix of texts and
  // numbers.
  StringArray ChildrenIDs;  // texts or numbers in the answer
  int64_t ChildrenTotalCount = 0;
  // Both names in this declaration are nullable lists of WorkshopMiniItem.
  util::Nullable<std::vector<WorkshopMiniItem>> ChildrenPageItems, RequiredItems;
  bool IsFallback = false;
};
template <typename V>
void visit(V& v, WorkshopDetailResponse& r) {
  v("id", r.ID);
  v("title", r.Title);
  v("description", r.Description);
  v("preview", r.Preview);
  v("previews", r.Previews);
  v("tags", r.Tags);
  v("file_url", r.FileURL);
  v("steam_url", r.SteamURL);
  v("file_size_human", r.FileSizeHuman);
  v("time_created", r.TimeCreated);
  v("time_updated", r.TimeUpdated);
  v("subscriptions", r.Subscriptions);
  v("favorited", r.Favorited);
  v("creator", r.Creator);
  v("author_name", r.AuthorName);
  v("author_avatar", r.AuthorAvatar);
  v("author_url", r.AuthorURL);
  v("app_name", r.AppName);
  v("is_collection", r.IsCollection);
  v("children", r.Children);
  v("children_ids", r.ChildrenIDs);
  v("children_total_count", r.ChildrenTotalCount);
  v("children_page_items", r.ChildrenPageItems);
  v("required_items", r.RequiredItems);
  v("is_fallback", r.IsFallback);
}
QUIVLET_JSON_RECORD(WorkshopDetailResponse)

// The answer of "/items" and of a favourite folder's item page.
struct WorkshopItemsResponse {
  // This record is also FavGetItemsResult, so a key changed here changes how both the /items
  // answer and a favourite folder's item page are read.
  util::Nullable<std::vector<WorkshopMiniItem>> Items;
  int64_t TotalCount = 0, Page = 0, PerPage = 0;
};
using FavGetItemsResult = WorkshopItemsResponse;
template <typename V>
void visit(V& v, WorkshopItemsResponse& r) {
  v("items", r.Items);
  v("total_count", r.TotalCount);
  v("page", r.Page);
  v("per_page", r.PerPage);
}
QUIVLET_JSON_RECORD(WorkshopItemsResponse)

struct WorkshopComment {
  // Time is kept as text, unlike the numeric time fields of the item records.
  std::string Author, Text, Time, Avatar, AvatarFrame, AuthorURL, AuthorSteamID;
};
template <typename V>
void visit(V& v, WorkshopComment& r) {
  v("author", r.Author);
  v("text", r.Text);
  v("time", r.Time);
  v("avatar", r.Avatar);
  v("avatar_frame", r.AvatarFrame);
  v("author_url", r.AuthorURL);
  v("author_steamid", r.AuthorSteamID);
}
QUIVLET_JSON_RECORD(WorkshopComment)

struct WorkshopCommentsResponse {
  util::Nullable<std::vector<WorkshopComment>> Comments;
  int64_t TotalCount = 0, Page = 0, PerPage = 0;
};
template <typename V>
void visit(V& v, WorkshopCommentsResponse& r) {
  v("comments", r.Comments);
  v("total_count", r.TotalCount);
  v("page", r.Page);
  v("per_page", r.PerPage);
}
QUIVLET_JSON_RECORD(WorkshopCommentsResponse)

struct WorkshopPlayerSummary {
  std::string SteamID;
  // These state and permission values are kept as the numbers the service sends.
  int64_t CommunityVisibilityState = 0, ProfileState = 0;
  std::string PersonaName;
  int64_t CommentPermission = 0;
  std::string ProfileURL, Avatar, AvatarMedium, AvatarFull, AvatarHash;
  int64_t PersonaState = 0;
  std::string GameExtraInfo;                // left out when empty
  int64_t LastLogoff = 0, TimeCreated = 0;  // left out when 0
};
template <typename V>
void visit(V& v, WorkshopPlayerSummary& r) {
  v("steamid", r.SteamID);
  v("communityvisibilitystate", r.CommunityVisibilityState);
  v("profilestate", r.ProfileState);
  v("personaname", r.PersonaName);
  v("commentpermission", r.CommentPermission);
  v("profileurl", r.ProfileURL);
  v("avatar", r.Avatar);
  v("avatarmedium", r.AvatarMedium);
  v("avatarfull", r.AvatarFull);
  v("avatarhash", r.AvatarHash);
  v("personastate", r.PersonaState);
  v.omit_empty("gameextrainfo", r.GameExtraInfo);
  v.omit_empty("lastlogoff", r.LastLogoff);
  v.omit_empty("timecreated", r.TimeCreated);
}
QUIVLET_JSON_RECORD(WorkshopPlayerSummary)

struct WorkshopUserInfoResponse {
  // The player record arrives nested under the "user" key.
  WorkshopPlayerSummary User;
};
template <typename V>
void visit(V& v, WorkshopUserInfoResponse& r) {
  v("user", r.User);
}
QUIVLET_JSON_RECORD(WorkshopUserInfoResponse)

struct WorkshopUserFileItem {
  std::string ID, Title, Preview, Creator, CreatorName;
  double Score = 0;
};
template <typename V>
void visit(V& v, WorkshopUserFileItem& r) {
  v("id", r.ID);
  v("title", r.Title);
  v("preview", r.Preview);
  v("creator", r.Creator);
  v("creator_name", r.CreatorName);
  v("score", r.Score);
}
QUIVLET_JSON_RECORD(WorkshopUserFileItem)

struct WorkshopUserFilesResponse {
  util::Nullable<std::vector<WorkshopUserFileItem>> Items;
  // The count key here is "total", not "total_count" as in the other paged answers.
  int64_t Total = 0;
};
template <typename V>
void visit(V& v, WorkshopUserFilesResponse& r) {
  v("items", r.Items);
  v("total", r.Total);
}
QUIVLET_JSON_RECORD(WorkshopUserFilesResponse)

struct WorkshopItemsRequest {
  util::Nullable<std::vector<std::string>> IDs;
  int64_t Page = 0, PerPage = 0;  // left out when 0
};
template <typename V>
void visit(V& v, WorkshopItemsRequest& r) {
  // ids is always written while page and per_page go through omit_empty; the calls run ids, page,
  // per_page, which is alphabetical key order.
  v("ids", r.IDs);
  v.omit_empty("page", r.Page);
  v.omit_empty("per_page", r.PerPage);
}
QUIVLET_JSON_RECORD(WorkshopItemsRequest)

// ---- member data ----
struct WsFavFolder {
  // This numeric ID is the folderID the member calls take.
  int64_t ID = 0;
  std::string Name;
  // The folder's item ids, kept as text.
  util::Nullable<std::vector<std::string>> Items;
};
template <typename V>
void visit(V& v, WsFavFolder& r) {
  v("id", r.ID);
  v("name", r.Name);
  v("items", r.Items);
}
QUIVLET_JSON_RECORD(WsFavFolder)

struct FavImportResult {
  // AddedCount and TotalFound are read from the import answer as the service reports them.
  int64_t AddedCount = 0, TotalFound = 0;
};
template <typename V>
void visit(V& v, FavImportResult& r) {
  v("added_count", r.AddedCount);
  v("total_found", r.TotalFound);
}
QUIVLET_JSON_RECORD(FavImportResult)

struct WsShareFolderInfo {
  std::string Name;
  int64_t Count = 0;
};
template <typename V>
void visit(V& v, WsShareFolderInfo& r) {
  v("name", r.Name);
  v("count", r.Count);
}
QUIVLET_JSON_RECORD(WsShareFolderInfo)

struct WsShareInfo {
  // ID is the shareID WsShareDelete takes; Code is the text WsShareResolve takes.
  int64_t ID = 0;
  std::string Code, CreatedAt;
  util::Nullable<std::vector<WsShareFolderInfo>> Folders;
};
template <typename V>
void visit(V& v, WsShareInfo& r) {
  v("id", r.ID);
  v("code", r.Code);
  v("created_at", r.CreatedAt);
  v("folders", r.Folders);
}
QUIVLET_JSON_RECORD(WsShareInfo)

struct ShareResolveFolder {
  std::string N;                         // folder name
  util::Nullable<std::vector<std::string>> I;  // item ids
};
template <typename V>
void visit(V& v, ShareResolveFolder& r) {
  // The one-letter keys are the service's own, so the fields keep the same letters.
  v("n", r.N);
  v("i", r.I);
}
QUIVLET_JSON_RECORD(ShareResolveFolder)

struct ShareResolveResult {
  int64_t V = 0;  // version
  util::Nullable<std::vector<ShareResolveFolder>> F;
};
// The visitor type is named Vis here, leaving the name V to the field.
template <typename Vis>
void visit(Vis& v, ShareResolveResult& r) {
  v("v", r.V);
  v("f", r.F);
}
QUIVLET_JSON_RECORD(ShareResolveResult)

struct WsInstall {
  std::string ItemID, ContentHash;
  // SortOrder is not among the fields WsInstallRecord sends; the order is saved through
  // WsInstallSaveOrder.
  int64_t SizeBytes = 0, SortOrder = 0, InstalledTs = 0;
  // The install time is carried both as the number InstalledTs and as the text InstalledAt.
  std::string InstalledAt, UpdatedAt;
};
template <typename V>
void visit(V& v, WsInstall& r) {
  v("item_id", r.ItemID);
  v("content_hash", r.ContentHash);
  v("size_bytes", r.SizeBytes);
  v("sort_order", r.SortOrder);
  v("installed_ts", r.InstalledTs);
  v("installed_at", r.InstalledAt);
  v("updated_at", r.UpdatedAt);
}
QUIVLET_JSON_RECORD(WsInstall)

}  // namespace quivlet::api
