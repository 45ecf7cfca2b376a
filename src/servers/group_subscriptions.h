// Followed private server groups, kept in "group_servers.json". The user's copy lives in the
// home data folder (~/.quivlet/group_servers.json) and is the one written; a copy beside the
// executable (a list that travels with a program folder, or one a system installation ships)
// is read only while the user has no copy of their own. So a program installed read-only
// (/usr/bin) never writes beside itself.
//
// group_servers.json (written form), indented by two spaces, "<>&" not escaped, + "\n":
//   {
//     "groups": [
//       { "group_name": "...", "page_title": "..." }     page_title left out when empty
//     ]
//   }
// Also accepted when read: "groups" as an array of plain names, and the whole file being
// such an array (of names or of objects). Only group_name and page_title are stored.
// Lists are normalised after every read and before every write: names and texts trimmed,
// entries without a name dropped, later duplicates of a name (ignoring case) dropped.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "util/error.h"

namespace quivlet::servers {

struct GroupSubscription {
  std::string GroupName;
  std::string PageTitle;
  std::string GroupIntro;     // left out when empty
  std::string GroupAvatar;    // "group_avatar_url", left out when empty
  std::string CreatorAvatar;  // left out when empty
  bool operator==(const GroupSubscription&) const = default;
};
void to_json(nlohmann::json& j, const GroupSubscription& s);
void from_json(const nlohmann::json& j, GroupSubscription& s);

// The copy beside the executable (links resolved); "无法获取程序路径: …" when the
// executable's path is unknown.
Result<std::filesystem::path> groupSubscriptionsPath();

struct GroupSubscriptionFiles {
  std::filesystem::path user;     // written; read first
  std::filesystem::path bundled;  // beside the executable, only read; empty when unknown
  // The file a read uses: the user's copy when it exists, else the bundled one when that
  // exists, else the user's (which then reads as an empty list).
  std::filesystem::path readable() const;
};
GroupSubscriptionFiles groupSubscriptionFiles();
Result<std::string> extractGroupNameFromLink(std::string_view link);
Result<std::vector<GroupSubscription>> parseGroupSubscriptions(const nlohmann::json& raw);
std::vector<GroupSubscription> normalizeGroupSubscriptions(std::vector<GroupSubscription> list);
Result<std::vector<GroupSubscription>> readGroupSubscriptionsFile(
    const std::filesystem::path& path);
Result<> writeGroupSubscriptionsFile(const std::filesystem::path& path,
                                     std::vector<GroupSubscription> list);

// The three file operations, serialised by one process-wide lock. A save or a title
// update writes the user's copy (its folder created when missing); a title update starts
// from the list a read would give.
Result<std::vector<GroupSubscription>> getGroupSubscriptions(const GroupSubscriptionFiles& files);
Result<std::string> saveGroupSubscriptions(const GroupSubscriptionFiles& files,
                                           std::vector<GroupSubscription> list);
Result<> updateGroupSubscriptionTitle(const GroupSubscriptionFiles& files, std::string_view name,
                                      std::string_view title);
// The same on one file, read and written in place.
Result<std::vector<GroupSubscription>> getGroupSubscriptions(const std::filesystem::path& path);
Result<std::string> saveGroupSubscriptions(const std::filesystem::path& path,
                                           std::vector<GroupSubscription> list);
Result<> updateGroupSubscriptionTitle(const std::filesystem::path& path, std::string_view name,
                                      std::string_view title);

// Checks a share link against the service's group list; nothing is saved.
Result<GroupSubscription> checkGroupLink(const api::Client& client, std::string_view link);

}  // namespace quivlet::servers
