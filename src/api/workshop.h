// The two clients of the workshop proxy namespace (base URL + "/wp-json/l4d2-workshop/v1").
//
// WorkshopClient browses (no login, no cookies, 30 s per request). WorkshopFavClient reaches
// the member's own data (favourite folders, share codes, install records) with the login
// session's cookie jar and 20 s per request; it exists only while the session is logged in.
// Member bodies are JSON objects with their keys in alphabetical order.
//
// Error texts (the message of the returned Error):
//   "请先登录后使用收藏夹功能"   a member call while logged out; nothing is sent
//   "编码请求失败: <cause>"      a body could not be encoded
//   "创建请求失败: <cause>"      the URL could not be used
//   "网络请求失败: <cause>"      the exchange failed (the transport's own words)
//   "读取响应失败: <cause>"      the body could not be read to its end
//   "解析响应失败: <cause>"      a 200 answer did not decode into its record
//   "[HTTP <status>] <whole body>"   any other status
//
// Browsing:
//   WorkshopQuery         GET
//   /query?[page>0][&num>0][&search][&sort][&days>0|-1][&tags][&excluded_tags] WorkshopDetail GET
//   /detail?id=.. WorkshopGetItems      POST /items        {"ids", "page"?, "per_page"?}
//   WorkshopGetComments   GET  /comments?id=..[&page>0][&count>0]
//   WorkshopGetUserInfo   GET  /user-info?steamid=..
//   WorkshopGetUserFiles  GET  /user-files?steamid=..[&page>0][&num>0][&type]
// Member data:
//   WsFavList GET /favorites/folders · WsFavCreate POST /favorites/folders {"name"}
//   WsFavRename PUT /favorites/folders/{id} {"name"} · WsFavDelete DELETE /favorites/folders/{id}
//   WsFavAdd POST /favorites/items {"folder_id","item_id"}
//   WsFavRemove DELETE /favorites/items {"folder_id","item_ids"}
//   WsFavImport POST /favorites/import {"folder_id","url"}
//   WsFavGetItems GET /favorites/items/{id}[?page>0][&per_page>0]
//   WsShareCreate POST /share {"folder_ids"} · WsShareList GET /share · WsShareDelete DELETE
//   /share/{id} WsShareResolve GET /share/resolve/{code}   (no login needed) WsInstallList GET
//   /installs · WsInstallRecord POST /installs
//     {"content_hash","installed_ts","item_id","size_bytes","source_url"}
//   WsInstallForget DELETE /installs/{item id} · WsInstallSaveOrder POST /installs/order
//   {"item_ids"}
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/workshop_models.h"

namespace quivlet::api {

inline constexpr char kWorkshopLoginRequired[] = "请先登录后使用收藏夹功能";

struct WorkshopClient {
  std::string BaseURL;  // service base URL + the workshop namespace
  std::shared_ptr<net::HttpTransport> transport;
  std::chrono::milliseconds timeout{30000};
};

struct WorkshopFavClient {
  std::string BaseURL;
  std::shared_ptr<net::HttpTransport> transport;
  std::shared_ptr<net::CookieJar> jar;  // null: no cookies (share resolution)
  std::chrono::milliseconds timeout{20000};
};

// The browsing client for the session's service and transport (no cookies).
WorkshopClient NewWorkshopClient(AuthManager& auth);
// The member client, or the login text when the session is logged out.
Result<WorkshopFavClient> workshopFavClient(AuthManager& auth);
// The client share codes are resolved with: 20 s, no cookies, no login needed.
WorkshopFavClient workshopShareResolveClient(AuthManager& auth);

// The days filter as sent: the number when above 0, "-1" for -1, nothing otherwise.
std::optional<std::string> workshopDaysParam(int64_t days);

// ---- browsing ----
Result<WorkshopQueryResponse> WorkshopQuery(const WorkshopClient& c, int64_t page, int64_t num,
                                            const std::string& search, const std::string& sort,
                                            int64_t days, const std::string& tags,
                                            const std::string& excludedTags);
Result<WorkshopDetailResponse> WorkshopDetail(const WorkshopClient& c, const std::string& id);
Result<WorkshopItemsResponse> WorkshopGetItems(const WorkshopClient& c,
                                               const WorkshopItemsRequest& request);
Result<WorkshopCommentsResponse> WorkshopGetComments(const WorkshopClient& c, const std::string& id,
                                                     int64_t page, int64_t count);
Result<WorkshopUserInfoResponse> WorkshopGetUserInfo(const WorkshopClient& c,
                                                     const std::string& steamid);
Result<WorkshopUserFilesResponse> WorkshopGetUserFiles(const WorkshopClient& c,
                                                       const std::string& steamid, int64_t page,
                                                       int64_t num, const std::string& type);

// ---- member data ----
Result<util::Nullable<std::vector<WsFavFolder>>> WsFavList(const WorkshopFavClient& c);
Result<int64_t> WsFavCreate(const WorkshopFavClient& c, const std::string& name);
Result<> WsFavRename(const WorkshopFavClient& c, int64_t folderID, const std::string& name);
Result<> WsFavDelete(const WorkshopFavClient& c, int64_t folderID);
Result<> WsFavAdd(const WorkshopFavClient& c, int64_t folderID, const std::string& itemID);
Result<> WsFavRemove(const WorkshopFavClient& c, int64_t folderID,
                     const util::Nullable<std::vector<std::string>>& itemIDs);
Result<FavImportResult> WsFavImport(const WorkshopFavClient& c, int64_t folderID,
                                    const std::string& url);
Result<FavGetItemsResult> WsFavGetItems(const WorkshopFavClient& c, int64_t folderID, int64_t page,
                                        int64_t perPage);
Result<std::string> WsShareCreate(const WorkshopFavClient& c,
                                  const util::Nullable<std::vector<int64_t>>& folderIDs);
Result<util::Nullable<std::vector<WsShareInfo>>> WsShareList(const WorkshopFavClient& c);
Result<> WsShareDelete(const WorkshopFavClient& c, int64_t shareID);
Result<ShareResolveResult> WsShareResolve(const WorkshopFavClient& c, const std::string& code);
Result<util::Nullable<std::vector<WsInstall>>> WsInstallList(const WorkshopFavClient& c);
Result<> WsInstallRecord(const WorkshopFavClient& c, const std::string& itemID,
                         const std::string& contentHash, int64_t sizeBytes,
                         const std::string& sourceURL, int64_t installedTs);
Result<> WsInstallForget(const WorkshopFavClient& c, const std::string& itemID);
Result<> WsInstallSaveOrder(const WorkshopFavClient& c,
                            const util::Nullable<std::vector<std::string>>& itemIDs);

}  // namespace quivlet::api
