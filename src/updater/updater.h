// Self-update. The version record lives on the object-storage endpoint
// (QUIVLET_UPDATE_URL + "/Tovanel_Quivlet/version.json"):
//
//   {"version": "v2.1.0", "url": "https://…/tovanel-quivlet", "sha256": "<64 hex>",
//    "notes": "…"}
//
// An update downloads the new executable to <exe>.new beside the running one, checks its
// SHA-256, moves the running executable to <exe>.old, puts the new one at <exe>, and
// replaces the running process with it. Every failure after the first rename puts the
// running executable's file back. The next start deletes <exe>.old (CleanOldBinary).
//
// An executable the system's package manager installed (under /usr, or in a folder the
// user cannot write) is never replaced: the offer says so ("packageManaged") and DoUpdate
// answers kPackageManagedMessage with the new version.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "net/http.h"
#include "util/error.h"
#include "util/json_record.h"

namespace quivlet::updater {

inline constexpr char kAppVersion[] = "2.0.3";

struct RemoteVersion {
  std::string Version;  // "version"
  std::string URL;      // "url"
  std::string SHA256;   // "sha256"
  std::string Notes;    // "notes"
};

struct UpdateInfo {
  bool HasUpdate = false;      // "hasUpdate"
  std::string CurrentVersion;  // "currentVersion"
  std::string RemoteVersion;   // "remoteVersion"
  std::string Notes;           // "notes"
  bool PackageManaged = false;  // "packageManaged", left out when false
};

// {} is the new version.
inline constexpr char kPackageManagedMessage[] =
    "本程序由系统的软件包管理器安装，不能自行更新；请通过系统的软件包管理器更新到 {}";

// Whether the executable at exe (links resolved) belongs to a system installation that
// only the package manager may replace: anything under /usr except /usr/local, and any
// executable whose folder the user cannot write.
bool isPackageManagedInstall(std::string_view exe, bool folderWritable);
template <class V>
void visit(V& v, UpdateInfo& r) {
  v("hasUpdate", r.HasUpdate);
  v("currentVersion", r.CurrentVersion);
  v("remoteVersion", r.RemoteVersion);
  v("notes", r.Notes);
  v.omit_empty("packageManaged", r.PackageManaged);
}
QUIVLET_JSON_RECORD(UpdateInfo)

// What the update touches outside the process: the network, the files beside the
// executable and the process itself. systemEnv() gives the real ones; tests replace any.
struct UpdateEnv {
  std::shared_ptr<net::HttpTransport> transport;
  std::string recordURL;  // the version record's address
  std::string currentVersion = kAppVersion;
  std::function<Result<std::string>()> executablePath;          // the running executable
  std::function<std::string(const std::string&)> resolveLinks;  // symbolic links resolved
  std::function<Result<void>(const std::string& from, const std::string& to)> rename;
  std::function<void(const std::string&)> remove;  // errors ignored
  // Starts the executable (no arguments, its folder as working directory) in place of
  // this process. Returns only on failure.
  std::function<Result<void>(const std::string& exe)> replaceProcess;
  std::function<void()> exitProcess;  // after a replaceProcess that returned success
  // Whether the executable (links resolved) must be left to the package manager; unset:
  // never.
  std::function<bool(const std::string& exe)> packageManaged;
};
UpdateEnv systemEnv();

// The first non-zero difference of major, minor and patch (a − b), else 0. One leading
// "v" is dropped; a part that does not start with digits, or is missing, counts as 0.
int compareVersions(std::string_view a, std::string_view b);

// "连接错误" for a transport error or a status other than 200; a JSON decoding error
// as the decoder words it.
Result<RemoteVersion> fetchRemoteVersion(const UpdateEnv& env);
// GET url into path (created or truncated); "连接错误" or the write error.
Result<void> downloadFile(net::HttpTransport& transport, const std::string& url,
                          const std::string& path);
// 64 lower-case hex digits.
Result<std::string> fileSHA256(const std::string& path);

Result<UpdateInfo> CheckUpdate(const UpdateEnv& env);
// Returns only on failure (the messages of the failure table); on success the new
// executable runs in place of this process.
Result<void> DoUpdate(const UpdateEnv& env);
// Deletes <exe>.old; every error is ignored.
void CleanOldBinary(const UpdateEnv& env);
void CleanOldBinary();

}  // namespace quivlet::updater
