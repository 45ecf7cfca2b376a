/*
 * Forwards each workshop bound method to the matching api function, picking a client for every
 * call. Browsing methods build a fresh WorkshopClient through browser(). Member methods go through
 * member(), which gets a WorkshopFavClient and returns its error without calling the api when none
 * is available. Member methods that return a list pass through listJson to reach the interface as
 * JSON. Share resolution uses its own client, so it skips member(). Nothing is cached here: each
 * call reads authOf(app) again.
 */
#include "app/app_workshop.h"

#include <ctime>

#include "api/auth.h"
#include "api/workshop.h"
#include "app/app_service.h"

namespace quivlet::app {

namespace {

// Built on every call from authOf(app), so the client follows whatever login state holds at that
// moment.
api::WorkshopClient browser(App& app) { return api::NewWorkshopClient(authOf(app)); }

// An error passes through unchanged; only a success is converted, by api::to_json_value, which
// decides the JSON shape of the list.
template <typename T>
Result<nlohmann::json> listJson(Result<T> r) {
  if (!r) return std::unexpected(r.error());
  return api::to_json_value(*r);
}

// Runs op with the member client; the login text when logged out (nothing is sent).
template <typename F>
auto member(App& app, F op) -> decltype(op(std::declval<const api::WorkshopFavClient&>())) {
  auto c = api::workshopFavClient(authOf(app));
  // When no member client can be made, its error becomes the method's result and op is never
  // called.
  if (!c) return std::unexpected(c.error());
  return op(*c);
}

}  // namespace

// ---- browsing ----
Result<api::WorkshopQueryResponse> WorkshopQuery(App& app, int64_t page, int64_t num,
                                                 const std::string& search, const std::string& sort,
                                                 int64_t days, const std::string& tags,
                                                 const std::string& excludedTags) {
  // All arguments go through unchanged; paging, sorting and tag filtering are left to
  // api::WorkshopQuery.
  return api::WorkshopQuery(browser(app), page, num, search, sort, days, tags, excludedTags);
}

Result<api::WorkshopDetailResponse> WorkshopDetail(App& app, const std::string& id) {
  return api::WorkshopDetail(browser(app), id);
}

Result<api::WorkshopItemsResponse> WorkshopGetItems(
    App& app, const api::NullableArg<std::vector<std::string>>& ids, int64_t page,
    int64_t perPage) {
  // NullableArg is unwrapped into the request's IDs field; page and perPage are copied as given.
  return api::WorkshopGetItems(browser(app), {.IDs = ids.value, .Page = page, .PerPage = perPage});
}

Result<api::WorkshopCommentsResponse> WorkshopGetComments(App& app, const std::string& id,
                                                          int64_t page, int64_t count) {
  return api::WorkshopGetComments(browser(app), id, page, count);
}

Result<api::WorkshopUserInfoResponse> WorkshopGetUserInfo(App& app, const std::string& steamid) {
  return api::WorkshopGetUserInfo(browser(app), steamid);
}

Result<api::WorkshopUserFilesResponse> WorkshopGetUserFiles(App& app, const std::string& steamid,
                                                            int64_t page, int64_t num,
                                                            const std::string& type) {
  return api::WorkshopGetUserFiles(browser(app), steamid, page, num, type);
}

// ---- member data ----
Result<nlohmann::json> WsFavList(App& app) {
  // member yields the Result of api::WsFavList, and listJson turns its success value into JSON.
  return listJson(member(app, [](const auto& c) { return api::WsFavList(c); }));
}

Result<int64_t> WsFavCreate(App& app, const std::string& name) {
  // Capturing by reference is enough because member calls the lambda before it returns, while name
  // is still alive.
  return member(app, [&](const auto& c) { return api::WsFavCreate(c, name); });
}

Result<void> WsFavRename(App& app, int64_t folderID, const std::string& name) {
  return member(app, [&](const auto& c) { return api::WsFavRename(c, folderID, name); });
}

Result<void> WsFavDelete(App& app, int64_t folderID) {
  return member(app, [&](const auto& c) { return api::WsFavDelete(c, folderID); });
}

Result<void> WsFavAdd(App& app, int64_t folderID, const std::string& itemID) {
  return member(app, [&](const auto& c) { return api::WsFavAdd(c, folderID, itemID); });
}

Result<void> WsFavRemove(App& app, int64_t folderID,
                         const api::NullableArg<std::vector<std::string>>& itemIDs) {
  return member(app, [&](const auto& c) { return api::WsFavRemove(c, folderID, itemIDs.value); });
}

Result<api::FavImportResult> WsFavImport(App& app, int64_t folderID, const std::string& url) {
  return member(app, [&](const auto& c) { return api::WsFavImport(c, folderID, url); });
}

Result<api::FavGetItemsResult> WsFavGetItems(App& app, int64_t folderID, int64_t page,
                                             int64_t perPage) {
  return member(app, [&](const auto& c) { return api::WsFavGetItems(c, folderID, page, perPage); });
}

Result<std::string> WsShareCreate(App& app,
                                  const api::NullableArg<std::vector<int64_t>>& folderIDs) {
  return member(app, [&](const auto& c) { return api::WsShareCreate(c, folderIDs.value); });
}

Result<nlohmann::json> WsShareList(App& app) {
  return listJson(member(app, [](const auto& c) { return api::WsShareList(c); }));
}

Result<void> WsShareDelete(App& app, int64_t shareID) {
  return member(app, [&](const auto& c) { return api::WsShareDelete(c, shareID); });
}

Result<api::ShareResolveResult> WsShareResolve(App& app, const std::string& code) {
  // No member() here, so a share code resolves even when the user is logged out.
  return api::WsShareResolve(api::workshopShareResolveClient(authOf(app)), code);
}

Result<nlohmann::json> WsInstallList(App& app) {
  return listJson(member(app, [](const auto& c) { return api::WsInstallList(c); }));
}

Result<void> WsInstallRecord(App& app, const std::string& itemID, const std::string& contentHash,
                             int64_t sizeBytes, const std::string& sourceURL) {
  return member(app, [&](const auto& c) {
    // The record is stamped with the current time in whole seconds since the epoch, taken when the
    // call runs, not supplied by the caller.
    return api::WsInstallRecord(c, itemID, contentHash, sizeBytes, sourceURL,
                                static_cast<int64_t>(std::time(nullptr)));
  });
}

Result<void> WsInstallForget(App& app, const std::string& itemID) {
  return member(app, [&](const auto& c) { return api::WsInstallForget(c, itemID); });
}

Result<void> WsInstallSaveOrder(App& app,
                                const api::NullableArg<std::vector<std::string>>& itemIDs) {
  // The vector inside NullableArg is passed as the order to save.
  return member(app, [&](const auto& c) { return api::WsInstallSaveOrder(c, itemIDs.value); });
}

}  // namespace quivlet::app
