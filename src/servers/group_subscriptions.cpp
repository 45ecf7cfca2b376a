/*
 * Converts lists of followed groups to and from their JSON file, and resolves a share link to a
 * group on the service. A read picks a file through readable(), then parses and normalises it. A
 * write normalises the list and stores only name and title in the user's file with an atomic
 * write. The operations that take GroupSubscriptionFiles hold g_file_mu across their whole read or
 * read-modify-write, and the path overloads treat the single path as the user file with no bundled
 * copy.
 */
#include "servers/group_subscriptions.h"

#include <mutex>
#include <unordered_set>

#include "api/servers_endpoints.h"
#include "net/url.h"
#include "servers/text.h"
#include "util/files.h"
#include "util/paths.h"

namespace quivlet::servers {

using nlohmann::json;

namespace {

// Held by the get, save and update functions, so a title update's read and write cannot interleave
// with another of these calls in this process.
std::mutex g_file_mu;

void put_if(json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}

// A missing or null key reads as empty text. Any other value that is not a string throws a json
// type_error, which parseGroupSubscriptions turns into a shape error.
std::string text_of(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string())
    throw json::type_error::create(302, std::string(key) + " is not a text", &*it);
  return it->get<std::string>();
}

}  // namespace

void to_json(json& j, const GroupSubscription& s) {
  j = json{{"group_name", s.GroupName}, {"page_title", s.PageTitle}};
  put_if(j, "group_intro", s.GroupIntro);
  put_if(j, "group_avatar_url", s.GroupAvatar);
  put_if(j, "creator_avatar", s.CreatorAvatar);
}

void from_json(const json& j, GroupSubscription& s) {
  // Resetting first leaves fields that are absent from the JSON empty instead of keeping old
  // values.
  s = GroupSubscription{};
  if (j.is_null()) return;
  if (!j.is_object())
    throw json::type_error::create(302, "a group subscription must be an object", &j);
  s.GroupName = text_of(j, "group_name");
  s.PageTitle = text_of(j, "page_title");
  s.GroupIntro = text_of(j, "group_intro");
  s.GroupAvatar = text_of(j, "group_avatar_url");
  s.CreatorAvatar = text_of(j, "creator_avatar");
}

Result<std::filesystem::path> groupSubscriptionsPath() {
  std::filesystem::path exe = util::program_file();
  if (exe.empty()) return fail("无法获取程序路径: cannot read /proc/self/exe");
  return exe.parent_path() / "group_servers.json";
}

std::filesystem::path GroupSubscriptionFiles::readable() const {
  std::error_code ec;
  // An error while checking the user's file also selects that file, so the bundled copy is used
  // only when the user's file is known to be absent.
  if (std::filesystem::exists(user, ec) || ec) return user;
  if (!bundled.empty() && std::filesystem::exists(bundled, ec)) return bundled;
  return user;
}

GroupSubscriptionFiles groupSubscriptionFiles() {
  GroupSubscriptionFiles f;
  f.user = util::home_data_dir() / "group_servers.json";
  // When the executable sits in the home data folder, both paths name one file, so bundled stays
  // empty.
  if (auto beside = groupSubscriptionsPath(); beside && *beside != f.user) f.bundled = *beside;
  return f;
}

Result<std::string> extractGroupNameFromLink(std::string_view link) {
  std::string text = trim_space(link);
  if (text.empty()) return fail("请输入组服链接");
  // A link without a scheme gets "https:" added, so "//host/x" and "host/groups/a" both parse with
  // a host.
  if (text.starts_with("//")) {
    text = "https:" + text;
  } else {
    std::string low = to_lower(text);
    if (!low.starts_with("http://") && !low.starts_with("https://")) text = "https://" + text;
  }
  auto url = net::parse_url(text);
  if (!url || url->host.empty()) return fail("链接格式不正确");
  std::string_view path = url->path;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Slashes were stripped at both ends, so "/groups/abc/" splits into ["groups", "abc"]. An empty
  // path gives one empty segment.
  std::vector<std::string_view> segs;
  while (true) {
    size_t slash = path.find('/');
    segs.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  // Returns the segment after index i, unescaped and trimmed. It is empty when i is the last index
  // or the escape is malformed.
  auto next_value = [&](size_t i) -> std::string {
    if (i + 1 >= segs.size()) return {};
    auto v = net::path_unescape(segs[i + 1]);
    return v ? trim_space(*v) : std::string();
  };
  // A "groups" segment anywhere wins over "servers": for "/servers/groups/abc" the first loop
  // returns "abc". The second loop also refuses "groups" as a name.
  for (size_t i = 0; i < segs.size(); ++i) {
    if (!equal_fold(segs[i], "groups")) continue;
    if (std::string v = next_value(i); !v.empty()) return v;
  }
  for (size_t i = 0; i < segs.size(); ++i) {
    if (!equal_fold(segs[i], "servers")) continue;
    if (std::string v = next_value(i); !v.empty() && !equal_fold(v, "groups")) return v;
  }
  return fail("链接不是组服页面，请粘贴组服分享链接");
}

Result<std::vector<GroupSubscription>> parseGroupSubscriptions(const json& raw) {
  const char* kShape = "groups 必须是组名数组或组对象数组";
  if (raw.is_null()) return std::vector<GroupSubscription>{};
  if (!raw.is_array()) return fail(kShape);
  // Every element is checked, so an array that mixes names and objects fails. Nulls fit either
  // form, and an empty array counts as names and gives an empty list.
  bool names = true, objects = true;
  for (const json& v : raw) {
    names = names && (v.is_string() || v.is_null());
    objects = objects && (v.is_object() || v.is_null());
  }
  std::vector<GroupSubscription> out;
  if (names) {
    for (const json& v : raw)
      out.push_back({.GroupName = v.is_string() ? v.get<std::string>() : ""});
    return out;
  }
  if (!objects) return fail(kShape);
  try {
    // Only group_name and page_title are read here, so any intro or avatar in the file is ignored.
    for (const json& v : raw) {
      GroupSubscription s;
      if (!v.is_null()) {
        s.GroupName = text_of(v, "group_name");
        s.PageTitle = text_of(v, "page_title");
      }
      out.push_back(std::move(s));
    }
  } catch (const json::exception&) {
    return fail(kShape);
  }
  return out;
}

std::vector<GroupSubscription> normalizeGroupSubscriptions(std::vector<GroupSubscription> list) {
  std::vector<GroupSubscription> out;
  std::unordered_set<std::string> seen;
  for (GroupSubscription& s : list) {
    s.GroupName = trim_space(s.GroupName);
    if (s.GroupName.empty()) continue;
    // Duplicates are found by to_lower of the trimmed name, and the first entry is kept with its
    // own spelling.
    if (!seen.insert(to_lower(s.GroupName)).second) continue;
    s.PageTitle = trim_space(s.PageTitle);
    s.GroupIntro = trim_space(s.GroupIntro);
    s.GroupAvatar = trim_space(s.GroupAvatar);
    s.CreatorAvatar = trim_space(s.CreatorAvatar);
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::vector<GroupSubscription>> readGroupSubscriptionsFile(
    const std::filesystem::path& path) {
  std::error_code ec;
  // A missing file reads as an empty list; an error from exists falls through to the read attempt.
  if (!std::filesystem::exists(path, ec) && !ec) return std::vector<GroupSubscription>{};
  auto text = util::read_file(path);
  if (!text) return fail_wrap("读取组服配置失败: ", text.error());
  json doc = json::parse(*text, nullptr, false);
  Result<std::vector<GroupSubscription>> parsed;
  if (doc.is_object()) {
    auto groups = doc.find("groups");
    parsed =
        groups == doc.end() ? std::vector<GroupSubscription>{} : parseGroupSubscriptions(*groups);
  } else {
    // Invalid JSON becomes a string, so parseGroupSubscriptions reports it as a shape error; an
    // object without "groups" above is simply empty.
    parsed = parseGroupSubscriptions(doc.is_discarded() ? json("not json") : doc);
  }
  if (!parsed) return fail_wrap("组服配置格式错误: ", parsed.error());
  return normalizeGroupSubscriptions(std::move(*parsed));
}

Result<> writeGroupSubscriptionsFile(const std::filesystem::path& path,
                                     std::vector<GroupSubscription> list) {
  list = normalizeGroupSubscriptions(std::move(list));
  // A list with no named entry left after normalisation is refused, so a save never writes an
  // empty group list.
  if (list.empty()) return fail("请先检测并指定至少一个组服");
  json groups = json::array();
  for (const GroupSubscription& s : list) {
    json e{{"group_name", s.GroupName}};
    put_if(e, "page_title", s.PageTitle);
    groups.push_back(std::move(e));
  }
  std::string text =
      json{{"groups", std::move(groups)}}.dump(2, ' ', false, json::error_handler_t::replace) +
      "\n";
  if (auto w = util::write_file_atomic(path, text); !w) return fail_wrap("保存组服配置失败: ", w.error());
  return {};
}

Result<std::vector<GroupSubscription>> getGroupSubscriptions(const GroupSubscriptionFiles& files) {
  std::lock_guard lock(g_file_mu);
  return readGroupSubscriptionsFile(files.readable());
}

Result<std::string> saveGroupSubscriptions(const GroupSubscriptionFiles& files,
                                           std::vector<GroupSubscription> list) {
  std::lock_guard lock(g_file_mu);
  if (auto w = writeGroupSubscriptionsFile(files.user, std::move(list)); !w)
    return std::unexpected(w.error());
  return files.user.string();
}

Result<> updateGroupSubscriptionTitle(const GroupSubscriptionFiles& files, std::string_view name,
                                      std::string_view title) {
  std::string wanted = trim_space(name);
  // A blank name changes nothing and is not an error.
  if (wanted.empty()) return {};
  std::lock_guard lock(g_file_mu);
  // The list is read from readable() but written to files.user, so the first title update copies a
  // bundled list into the user's file.
  auto list = readGroupSubscriptionsFile(files.readable());
  if (!list) return std::unexpected(list.error());
  for (GroupSubscription& s : *list) {
    // Only the first match by equal_fold changes. When no entry matches, nothing is written and
    // the call still succeeds.
    if (!equal_fold(s.GroupName, wanted)) continue;
    s.PageTitle = trim_space(title);
    return writeGroupSubscriptionsFile(files.user, std::move(*list));
  }
  return {};
}

Result<std::vector<GroupSubscription>> getGroupSubscriptions(const std::filesystem::path& path) {
  return getGroupSubscriptions(GroupSubscriptionFiles{path, {}});
}

Result<std::string> saveGroupSubscriptions(const std::filesystem::path& path,
                                           std::vector<GroupSubscription> list) {
  return saveGroupSubscriptions(GroupSubscriptionFiles{path, {}}, std::move(list));
}

Result<> updateGroupSubscriptionTitle(const std::filesystem::path& path, std::string_view name,
                                      std::string_view title) {
  return updateGroupSubscriptionTitle(GroupSubscriptionFiles{path, {}}, name, title);
}

Result<GroupSubscription> checkGroupLink(const api::Client& client, std::string_view link) {
  auto name = extractGroupNameFromLink(link);
  if (!name) return std::unexpected(name.error());
  auto groups = api::GetGroups(client);
  if (!groups) return fail_wrap("查询组服失败: ", groups.error());
  if (!groups->Success) return fail("查询组服失败");
  if (groups->Data) {
    for (const api::ServerGroupInfo& g : *groups->Data) {
      // Names are compared trimmed with equal_fold. The first match decides, and a public group is
      // refused rather than skipped.
      if (!equal_fold(trim_space(g.GroupName), *name)) continue;
      if (equal_fold(trim_space(g.GroupType), "public"))
        return fail("这是公共服务器组，请到公服页面查看");
      return GroupSubscription{trim_space(g.GroupName), g.PageTitle, g.GroupIntro, g.GroupAvatarURL,
                               g.CreatorAvatar};
    }
  }
  return fail("未找到组服「" + *name + "」，请确认链接是否正确");
}

}  // namespace quivlet::servers
