// Bound methods of the workshop proxy: browsing (no login) and the member's workshop data
// (favourite folders, share codes, install records), which need a login except share
// resolution. Errors reach the interface as the workshop clients' texts (api/workshop.h).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/workshop_models.h"
#include "util/error.h"

namespace quivlet::app {

class App;

// ---- browsing ----
Result<api::WorkshopQueryResponse> WorkshopQuery(App& app, int64_t page, int64_t num,
                                                 const std::string& search, const std::string& sort,
                                                 int64_t days, const std::string& tags,
                                                 const std::string& excludedTags);
Result<api::WorkshopDetailResponse> WorkshopDetail(App& app, const std::string& id);
Result<api::WorkshopItemsResponse> WorkshopGetItems(
    App& app, const api::NullableArg<std::vector<std::string>>& ids, int64_t page, int64_t perPage);
Result<api::WorkshopCommentsResponse> WorkshopGetComments(App& app, const std::string& id,
                                                          int64_t page, int64_t count);
Result<api::WorkshopUserInfoResponse> WorkshopGetUserInfo(App& app, const std::string& steamid);
Result<api::WorkshopUserFilesResponse> WorkshopGetUserFiles(App& app, const std::string& steamid,
                                                            int64_t page, int64_t num,
                                                            const std::string& type);

// ---- member data ----
Result<nlohmann::json> WsFavList(App& app);  // list of WsFavFolder, or null
Result<int64_t> WsFavCreate(App& app, const std::string& name);
Result<void> WsFavRename(App& app, int64_t folderID, const std::string& name);
Result<void> WsFavDelete(App& app, int64_t folderID);
Result<void> WsFavAdd(App& app, int64_t folderID, const std::string& itemID);
Result<void> WsFavRemove(App& app, int64_t folderID,
                         const api::NullableArg<std::vector<std::string>>& itemIDs);
Result<api::FavImportResult> WsFavImport(App& app, int64_t folderID, const std::string& url);
Result<api::FavGetItemsResult> WsFavGetItems(App& app, int64_t folderID, int64_t page,
                                             int64_t perPage);
Result<std::string> WsShareCreate(App& app,
                                  const api::NullableArg<std::vector<int64_t>>& folderIDs);
Result<nlohmann::json> WsShareList(App& app);  // list of WsShareInfo, or null
Result<void> WsShareDelete(App& app, int64_t shareID);
Result<api::ShareResolveResult> WsShareResolve(App& app, const std::string& code);
Result<nlohmann::json> WsInstallList(App& app);  // list of WsInstall, or null
Result<void> WsInstallRecord(App& app, const std::string& itemID, const std::string& contentHash,
                             int64_t sizeBytes, const std::string& sourceURL);
Result<void> WsInstallForget(App& app, const std::string& itemID);
Result<void> WsInstallSaveOrder(App& app,
                                const api::NullableArg<std::vector<std::string>>& itemIDs);

}  // namespace quivlet::app
