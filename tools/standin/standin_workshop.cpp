// The workshop proxy namespace /wp-json/l4d2-workshop/v1: browsing (query, detail with
// collections, items, comments, user info and files) over data/workshop.json, and the
// members' workshop favourites, share codes and install records, kept in memory.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <regex>

#include "standin_community.h"
#include "standin_state.h"

namespace quivlet::standin {

namespace {

const std::string ns = "/wp-json/l4d2-workshop/v1";

struct WsState {
  std::mutex mu;
  json users, comments;
  std::vector<json> items;  // seed items with "time_created"/"time_updated" filled in
  std::map<std::string, FavouriteBook> favs;  // one book per member (folders under "")
  std::map<std::string, std::map<std::string, json>> installs;  // user → item id → record
  int64_t nextID = 500;

  const json* find(const std::string& id) const {
    for (const json& it : items)
      if (it["id"] == id) return &it;
    return nullptr;
  }
};

// Children lists may hold ids as JSON strings or integers, so both are turned into the string form
// that find() compares against: 123 becomes "123".
std::string childID(const json& v) {
  return v.is_string() ? v.get<std::string>() : std::to_string(v.get<int64_t>());
}

// Turns known English tag names into display names; a tag that is not in the table is returned
// unchanged.
std::string tagName(const std::string& tag) {
  static const std::map<std::string, std::string> names = {
      {"Campaigns", "战役"},  {"Co-op", "合作"},   {"Versus", "对抗"}, {"Survivors", "幸存者"},
      {"Models", "模型"},     {"Weapons", "武器"}, {"Melee", "近战"},  {"Sounds", "声音"},
      {"Infected", "感染者"}, {"Textures", "材质"}};
  auto it = names.find(tag);
  return it == names.end() ? tag : it->second;
}

// Uses 1 MiB as the cut-off between the two units: 1572864 bytes gives "1.5 MB", and 512000 bytes
// gives "500.0 KB".
std::string humanSize(int64_t bytes) {
  char buf[32];
  if (bytes >= 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1048576.0);
  else
    std::snprintf(buf, sizeof buf, "%.1f KB", bytes / 1024.0);
  return buf;
}

// Tests may point an item's preview and file at their own loopback servers
// (POST /__standin/workshop/items/<id>).
std::string previewOf(const json& it) {
  if (it.contains("preview_override")) return it["preview_override"];
  // Without an override, the preview address is built from the item id, so every item gets one.
  return "https://images.example.invalid/workshop/" + it["id"].get<std::string>() + ".jpg";
}

// Returns json rather than a string so that a collection can report null, since a collection has
// no file of its own.
json fileURL(const json& it) {
  if (it.value("collection", false)) return nullptr;
  if (it.contains("file_url_override")) return it["file_url_override"];
  return "https://files.example.invalid/workshop/" + it["id"].get<std::string>() + ".vpk";
}

// Builds the compact item shape used for collection children, required items and every itemPage
// result.
json mini(const json& it) {
  return json{{"id", it["id"]},
              {"title", it["title"]},
              {"preview", previewOf(it)},
              {"file_url", fileURL(it)},
              {"time_updated", it["time_updated"]}};
}

// std::atol gives 0 for text that is not a number, so "page=abc" turns into 0, and callers then
// reject it with their range checks.
long intParam(const httplib::Request& q, const char* key, long fallback) {
  if (!q.has_param(key)) return fallback;
  return std::atol(q.get_param_value(key).c_str());
}

// Splits on commas and drops entries that are empty after trimming, so "a,,b" gives ["a", "b"] and
// an empty string gives an empty list.
std::vector<std::string> splitTags(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t comma = s.find(',', start);
    std::string t = trimmed(s.substr(start, comma == std::string::npos ? comma : comma - start));
    if (!t.empty()) out.push_back(t);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Both sides go through lower(), so a filter for "co-op" matches the seed tag "Co-op".
bool hasTag(const json& it, const std::string& tag) {
  for (const json& t : it["tags"])
    if (lower(t.get<std::string>()) == lower(tag)) return true;
  return false;
}

// A page of mini items for the given ids (unknown ids are skipped).
json itemPage(const WsState& w, const std::vector<std::string>& ids, long page, long perPage) {
  std::vector<const json*> found;
  for (const std::string& id : ids)
    if (const json* it = w.find(id)) found.push_back(it);
  json list = json::array();
  // Paging is one-based: page 3 with perPage 20 starts at index 40 of the found items, and a start
  // past the end gives an empty list.
  size_t from = static_cast<size_t>((page - 1) * perPage);
  for (size_t i = from; i < found.size() && i < from + static_cast<size_t>(perPage); ++i)
    list.push_back(mini(*found[i]));
  // total_count counts only ids that resolved to items, before paging, so unknown ids shrink the
  // total as well as the page.
  return json{
      {"items", list}, {"total_count", found.size()}, {"page", page}, {"per_page", perPage}};
}

void browseRoutes(State& s, const std::shared_ptr<WsState>& w) {
  s.server.Get(ns + "/query", [w](const httplib::Request& q, httplib::Response& r) {
    long page = intParam(q, "page", 1), num = intParam(q, "num", 20);
    // num is capped at 100 here; the other paginated routes set only a lower bound.
    if (page < 1 || num < 1 || num > 100) return wpError(r, 400, "invalid_page", "分页参数无效");
    long days = intParam(q, "days", -1);
    // The default of -1 means there is no age limit; 0 and any value below -1 are rejected as
    // invalid.
    if (days == 0 || days < -1) return wpError(r, 400, "invalid_days", "days 参数无效");
    std::string search = lower(q.get_param_value("search")), sort = q.get_param_value("sort");
    auto tags = splitTags(q.get_param_value("tags"));
    auto excluded = splitTags(q.get_param_value("excluded_tags"));
    // With days=7 the cut-off is now minus 604800 seconds; with no limit it is 0, which every
    // seeded time_updated passes.
    int64_t since = days > 0 ? std::time(nullptr) - days * 86400 : 0;
    std::vector<const json*> hits;
    for (const json& it : w->items) {
      // Search is a substring match on the lowercased title, and it is skipped when the search
      // parameter is empty.
      if (!search.empty() && lower(it["title"]).find(search) == std::string::npos) continue;
      if (it["time_updated"].get<int64_t>() < since) continue;
      // Every requested tag must be present (an empty tag list passes everything), while any one
      // excluded tag drops the item.
      if (!std::all_of(tags.begin(), tags.end(), [&](auto& t) { return hasTag(it, t); })) continue;
      if (std::any_of(excluded.begin(), excluded.end(), [&](auto& t) { return hasTag(it, t); }))
        continue;
      hits.push_back(&it);
    }
    // Any sort value that is not recognised, including a missing one, falls back to ordering by
    // subscriptions.
    const char* key = sort == "mostrecent"    ? "time_created"
                      : sort == "lastupdated" ? "time_updated"
                      : sort == "toprated"    ? "score"
                                              : "subscriptions";
    // Sorts by descending numeric value; stable_sort keeps seed order among items with equal
    // values, so pages stay repeatable.
    std::stable_sort(hits.begin(), hits.end(), [key](const json* a, const json* b) {
      return (*a)[key].get<double>() > (*b)[key].get<double>();
    });
    json list = json::array();
    // Starts at (page - 1) * num and stops after num entries or at the end of the hits.
    for (size_t i = static_cast<size_t>((page - 1) * num);
         i < hits.size() && static_cast<long>(list.size()) < num; ++i) {
      const json& it = *hits[i];
      json tagList = json::array();
      for (const json& t : it["tags"])
        tagList.push_back(json{{"tag", t}, {"display_name", tagName(t)}});
      list.push_back(
          json{{"id", it["id"]},
               {"title", it["title"]},
               {"preview", previewOf(it)},
               {"favorited", it["favorited"]},
               {"subscriptions", it["subscriptions"]},
               {"score", it["score"]},
               {"tags", tagList},
               {"creator", it["creator"]},
               {"creator_name", w->users[it["creator"].get<std::string>()]["personaname"]}});
    }
    sendJson(r, json{{"items", list}});
  });
  s.server.Get(ns + "/detail", [w](const httplib::Request& q, httplib::Response& r) {
    const json* found = w->find(q.get_param_value("id"));
    // The id comes from the query string and is matched exactly against the seeded string ids.
    if (!found) return wpError(r, 404, "item_not_found", "物品不存在");
    const json& it = *found;
    std::string creator = it["creator"];
    json previews = json::array();
    // Preview entries may leave out any field; a missing field is sent as an empty string, so each
    // entry always has all six keys.
    for (const json& p : it["previews"])
      previews.push_back(json{{"type", p.value("type", "")},
                              {"thumb", p.value("thumb", "")},
                              {"url", p.value("url", "")},
                              {"youtubevideoid", p.value("youtubevideoid", "")},
                              {"movie_mp4", p.value("movie_mp4", "")},
                              {"movie_webm", p.value("movie_webm", "")}});
    json tags = json::array();
    for (const json& t : it["tags"]) tags.push_back(json{{"tag", t}});
    bool collection = it.value("collection", false);
    json children = json::array(), required = json::array();
    std::vector<std::string> childIDs;
    // childIDs keeps every listed child, even one whose id is not a known item, while children
    // holds only the ones that were found.
    for (const json& c : it.value("children", json::array())) {
      childIDs.push_back(childID(c));
      if (const json* ch = w->find(childIDs.back())) children.push_back(mini(*ch));
    }
    // Required items that are not in the seed are left out without an error.
    for (const json& id : it.value("required", json::array()))
      if (const json* req = w->find(id)) required.push_back(mini(*req));
    // This is a fixed first page of two children; itemPage skips unknown ids, so it can hold fewer
    // than two.
    json pageItems = itemPage(*w, childIDs, 1, 2)["items"];
    // children_total_count counts the listed child ids, unknown ones included, and children_ids
    // echoes the raw list with its original string or integer types. file_size_human is empty for
    // collections, which have no file.
    sendJson(
        r, json{{"id", it["id"]},
                {"title", it["title"]},
                {"description", it["description"]},
                {"preview", previewOf(it)},
                {"previews", previews},
                {"tags", tags},
                {"file_url", fileURL(it)},
                {"steam_url", "https://steam.example.invalid/sharedfiles/filedetails/?id=" +
                                  it["id"].get<std::string>()},
                {"file_size_human", collection ? "" : humanSize(it["file_size"])},
                {"time_created", it["time_created"]},
                {"time_updated", it["time_updated"]},
                {"subscriptions", it["subscriptions"]},
                {"favorited", it["favorited"]},
                {"creator", creator},
                {"author_name", w->users[creator]["personaname"]},
                {"author_avatar", "https://avatars.example.invalid/" +
                                      w->users[creator]["avatarhash"].get<std::string>() + ".jpg"},
                {"author_url", "https://steam.example.invalid/profiles/" + creator},
                {"app_name", "Left 4 Dead 2"},
                {"is_collection", collection},
                {"children", children},
                {"children_ids", it.value("children", json::array())},
                {"children_total_count", childIDs.size()},
                {"children_page_items", pageItems},
                {"required_items", required},
                {"is_fallback", false}});
  });
  // Looks up a batch of items by id and returns one page of compact entries.
  s.server.Post(ns + "/items", [w](const httplib::Request& q, httplib::Response& r) {
    json body;
    if (!readBody(q, r, body)) return;
    if (!body.contains("ids") || !body["ids"].is_array())
      return wpError(r, 400, "invalid_ids", "ids 必须是列表");
    // Entries in ids that are not strings are dropped without an error, before lookup.
    std::vector<std::string> ids;
    for (const json& id : body["ids"])
      if (id.is_string()) ids.push_back(id);
    // page and per_page keep these defaults unless intField fills them from the body; after that
    // only a lower bound of 1 is checked.
    int64_t page = 1, perPage = 20;
    intField(body, "page", page);
    intField(body, "per_page", perPage);
    if (page < 1 || perPage < 1) return wpError(r, 400, "invalid_page", "分页参数无效");
    sendJson(r, itemPage(*w, ids, page, perPage));
  });
  s.server.Get(ns + "/comments", [w](const httplib::Request& q, httplib::Response& r) {
    std::string id = q.get_param_value("id");
    if (!w->find(id)) return wpError(r, 404, "item_not_found", "物品不存在");
    long page = intParam(q, "page", 1), count = intParam(q, "count", 10);
    if (page < 1 || count < 1) return wpError(r, 400, "invalid_page", "分页参数无效");
    // An item with no comment entry gets an empty list and total_count 0, not an error.
    json all = w->comments.value(id, json::array()), list = json::array();
    for (size_t i = static_cast<size_t>((page - 1) * count);
         i < all.size() && static_cast<long>(list.size()) < count; ++i) {
      const json& c = all[i];
      // The author's steam id builds both the avatar address and the profile address.
      std::string sid = c["author_steamid"];
      list.push_back(json{{"author", c["author"]},
                          {"text", c["text"]},
                          {"time", c["time"]},
                          {"avatar", "https://avatars.example.invalid/" + sid + ".jpg"},
                          {"avatar_frame", ""},
                          {"author_url", "https://steam.example.invalid/profiles/" + sid},
                          {"author_steamid", sid}});
    }
    sendJson(
        r,
        json{{"comments", list}, {"total_count", all.size()}, {"page", page}, {"per_page", count}});
  });
  s.server.Get(ns + "/user-info", [w](const httplib::Request& q, httplib::Response& r) {
    std::string id = q.get_param_value("steamid");
    // The user must appear in the seeded users map; unknown ids get a 404.
    if (!w->users.contains(id)) return wpError(r, 404, "user_not_found", "用户不存在");
    // Works on a copy of the seeded record, so nothing here changes the shared users data.
    json u = w->users[id];
    std::string hash = u["avatarhash"];
    json out{{"steamid", id},
             {"communityvisibilitystate", u["communityvisibilitystate"]},
             {"profilestate", u["profilestate"]},
             {"personaname", u["personaname"]},
             {"commentpermission", u["commentpermission"]},
             {"profileurl", "https://steam.example.invalid/profiles/" + id},
             {"avatar", "https://avatars.example.invalid/" + hash + ".jpg"},
             {"avatarmedium", "https://avatars.example.invalid/" + hash + "_medium.jpg"},
             {"avatarfull", "https://avatars.example.invalid/" + hash + "_full.jpg"},
             {"avatarhash", hash},
             {"personastate", u["personastate"]}};
    // Steam leaves these out when they are empty.
    if (u["gameextrainfo"] != "") out["gameextrainfo"] = u["gameextrainfo"];
    // A zero value is treated as missing, the same way as an empty gameextrainfo.
    if (u["lastlogoff"] != 0) out["lastlogoff"] = u["lastlogoff"];
    if (u["timecreated"] != 0) out["timecreated"] = u["timecreated"];
    sendJson(r, json{{"user", out}});
  });
  s.server.Get(ns + "/user-files", [w](const httplib::Request& q, httplib::Response& r) {
    std::string id = q.get_param_value("steamid"), type = q.get_param_value("type");
    if (!w->users.contains(id)) return wpError(r, 404, "user_not_found", "用户不存在");
    long page = intParam(q, "page", 1), num = intParam(q, "num", 30);
    if (page < 1 || num < 1) return wpError(r, 400, "invalid_page", "分页参数无效");
    std::vector<const json*> files;
    for (const json& it : w->items) {
      // Lists only items whose creator equals the requested steam id.
      if (it["creator"] != id) continue;
      // type=collections keeps only collections; any other type value, or none, lists every item
      // by that creator.
      if (type == "collections" && !it.value("collection", false)) continue;
      files.push_back(&it);
    }
    json list = json::array();
    for (size_t i = static_cast<size_t>((page - 1) * num);
         i < files.size() && static_cast<long>(list.size()) < num; ++i)
      list.push_back(json{{"id", (*files[i])["id"]},
                          {"title", (*files[i])["title"]},
                          {"preview", previewOf(*files[i])},
                          {"creator", id},
                          {"creator_name", w->users[id]["personaname"]},
                          {"score", (*files[i])["score"]}});
    // total counts all matching files before paging.
    sendJson(r, json{{"items", list}, {"total", files.size()}});
  });
}

// Shared body for mutation routes that have nothing else to report.
json ok() { return json{{"success", true}}; }

void favouriteRoutes(State& s, const std::shared_ptr<WsState>& w) {
  // Looks up a folder in the member's book under the "" group; each caller already holds w->mu.
  // favs[user] creates an empty book for a member who has none yet.
  auto folderOf = [w](const std::string& user, int64_t id) { return w->favs[user].find("", id); };
  s.server.Get(
      ns + "/favorites/folders",
      memberOnly(s, [w](const std::string& user, const httplib::Request&, httplib::Response& r) {
        json list = json::array();
        std::lock_guard lock(w->mu);
        // Folders are listed in the order they were created, each with its full item id list.
        for (const Folder& f : w->favs[user].folders[""])
          list.push_back(json{{"id", f.id}, {"name", f.name}, {"items", f.items}});
        sendJson(r, json{{"folders", list}});
      }));
  s.server.Post(
      ns + "/favorites/folders",
      memberOnly(s, [w](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        json body;
        if (!readBody(q, r, body)) return;
        std::string name = trimmed(textField(body, "name"));
        if (name.empty()) return wpError(r, 400, "invalid_name", "收藏夹名称不能为空");
        std::lock_guard lock(w->mu);
        // The id comes from the counter that shares also use, so folder ids and share ids never
        // collide within one run.
        Folder f{w->nextID++, name, {}};
        w->favs[user].folders[""].push_back(f);
        sendJson(r, json{{"id", f.id}, {"name", f.name}});
      }));
  // The path only matches digits, so std::stoll receives a numeric string.
  s.server.Put(ns + R"(/favorites/folders/(\d+))",
               memberOnly(s, [w, folderOf](const std::string& user, const httplib::Request& q,
                                           httplib::Response& r) {
                 json body;
                 if (!readBody(q, r, body)) return;
                 std::string name = trimmed(textField(body, "name"));
                 if (name.empty()) return wpError(r, 400, "invalid_name", "收藏夹名称不能为空");
                 std::lock_guard lock(w->mu);
                 Folder* f = folderOf(user, std::stoll(q.matches[1].str()));
                 if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                 f->name = name;
                 sendJson(r, ok());
               }));
  s.server.Delete(
      ns + R"(/favorites/folders/(\d+))",
      memberOnly(s, [w](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        int64_t id = std::stoll(q.matches[1].str());
        std::lock_guard lock(w->mu);
        // Deleting a folder leaves any share that names its id in place; listing and resolving
        // shares then skip the missing folder.
        auto& list = w->favs[user].folders[""];
        auto it =
            std::find_if(list.begin(), list.end(), [&](const Folder& f) { return f.id == id; });
        if (it == list.end()) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
        list.erase(it);
        sendJson(r, ok());
      }));
  s.server.Post(ns + "/favorites/items",
                memberOnly(s, [w, folderOf](const std::string& user, const httplib::Request& q,
                                            httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  int64_t folder = 0;
                  // item_id and folder_id are both required; a missing or empty item_id gives a
                  // 400.
                  std::string item = textField(body, "item_id");
                  if (!intField(body, "folder_id", folder) || item.empty())
                    return wpError(r, 400, "invalid_params", "缺少 folder_id 或 item_id");
                  std::lock_guard lock(w->mu);
                  Folder* f = folderOf(user, folder);
                  if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                  // Adding an item that is already present does nothing but still reports success.
                  // The item id is not checked against the seeded items.
                  if (std::find(f->items.begin(), f->items.end(), item) == f->items.end())
                    f->items.push_back(item);
                  sendJson(r, ok());
                }));
  s.server.Delete(ns + "/favorites/items",
                  memberOnly(s, [w, folderOf](const std::string& user, const httplib::Request& q,
                                              httplib::Response& r) {
                    json body;
                    if (!readBody(q, r, body)) return;
                    int64_t folder = 0;
                    if (!intField(body, "folder_id", folder))
                      return wpError(r, 400, "invalid_params", "缺少 folder_id");
                    // A missing item_ids is allowed and removes nothing, which gives removed 0; a
                    // value that is present but not a list is rejected.
                    const json ids = body.value("item_ids", json());
                    if (!ids.is_null() && !ids.is_array())
                      return wpError(r, 400, "invalid_params", "item_ids 必须是列表");
                    std::lock_guard lock(w->mu);
                    Folder* f = folderOf(user, folder);
                    if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                    int removed = 0;
                    for (const json& id : ids.is_array() ? ids : json::array()) {
                      // Items are stored as strings, so only string entries in item_ids can match;
                      // each entry removes at most one occurrence.
                      auto it = std::find(f->items.begin(), f->items.end(), id);
                      if (it != f->items.end()) f->items.erase(it), ++removed;
                    }
                    sendJson(r, json{{"success", true}, {"removed", removed}});
                  }));
  s.server.Post(ns + "/favorites/import",
                memberOnly(s, [w, folderOf](const std::string& user, const httplib::Request& q,
                                            httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  int64_t folder = 0;
                  // A missing folder_id leaves 0, and ids start at 500, so that request ends in
                  // folder_not_found.
                  intField(body, "folder_id", folder);
                  std::smatch m;
                  std::string url = textField(body, "url");
                  // Takes the first ?id= or &id= parameter: "…/filedetails/?id=123&x=1" gives
                  // "123".
                  static const std::regex idRe(R"([?&]id=(\d+))");
                  if (!std::regex_search(url, m, idRe))
                    return wpError(r, 400, "invalid_url", "无法识别的合集链接");
                  std::lock_guard lock(w->mu);
                  Folder* f = folderOf(user, folder);
                  if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                  // The id must name a seeded item marked as a collection; an ordinary item gives
                  // collection_not_found.
                  const json* coll = w->find(m[1].str());
                  if (!coll || !coll->value("collection", false))
                    return wpError(r, 404, "collection_not_found", "合集不存在");
                  int added = 0, found = 0;
                  // total_found counts every child of the collection, while added counts only ids
                  // the folder did not already hold, so importing twice gives added_count 0 the
                  // second time.
                  for (const json& c : (*coll)["children"]) {
                    ++found;
                    std::string id = childID(c);
                    if (std::find(f->items.begin(), f->items.end(), id) == f->items.end()) {
                      f->items.push_back(id);
                      ++added;
                    }
                  }
                  sendJson(r, json{{"added_count", added}, {"total_found", found}});
                }));
  s.server.Get(ns + R"(/favorites/items/(\d+))",
               memberOnly(s, [w, folderOf](const std::string& user, const httplib::Request& q,
                                           httplib::Response& r) {
                 long page = intParam(q, "page", 1), perPage = intParam(q, "per_page", 20);
                 if (page < 1 || perPage < 1)
                   return wpError(r, 400, "invalid_page", "分页参数无效");
                 std::lock_guard lock(w->mu);
                 Folder* f = folderOf(user, std::stoll(q.matches[1].str()));
                 if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                 // The folder's saved order is kept; ids that are not seeded items are skipped and
                 // do not count in total_count.
                 sendJson(r, itemPage(*w, f->items, page, perPage));
               }));
}

void shareAndInstallRoutes(State& s, const std::shared_ptr<WsState>& w) {
  s.server.Post(ns + "/share", memberOnly(s, [w](const std::string& user, const httplib::Request& q,
                                                 httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  // folder_ids must be a non-empty list; a missing value gives null and is
                  // rejected too.
                  const json ids = body.value("folder_ids", json());
                  if (!ids.is_array() || ids.empty())
                    return wpError(r, 400, "invalid_params", "请选择要分享的收藏夹");
                  std::lock_guard lock(w->mu);
                  FavouriteBook& book = w->favs[user];
                  // The share takes its id from the same counter as folders; its code and creation
                  // time are filled in after every folder is checked.
                  Share sh{w->nextID++, "", user, "", {}};
                  for (const json& id : ids) {
                    // One folder id that is not an integer, or not one of this member's folders,
                    // fails the whole share with a 404 and nothing is stored.
                    if (!id.is_number_integer() || !book.find("", id.get<int64_t>()))
                      return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                    sh.folders.push_back(id.get<int64_t>());
                  }
                  // The code is "WS" followed by the first six characters of randomToken().
                  sh.code = "WS" + randomToken().substr(0, 6);
                  std::time_t now = std::time(nullptr);
                  char buf[32];
                  // The creation time is taken from the server clock and formatted in UTC.
                  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
                  sh.createdAt = buf;
                  book.shares.push_back(sh);
                  sendJson(r, json{{"code", sh.code}});
                }));
  s.server.Get(ns + "/share", memberOnly(s, [w](const std::string& user, const httplib::Request&,
                                                httplib::Response& r) {
                 json list = json::array();
                 std::lock_guard lock(w->mu);
                 FavouriteBook& book = w->favs[user];
                 for (const Share& sh : book.shares) {
                   json folders = json::array();
                   // Folders deleted after sharing are left out, and count reflects the folder's
                   // current size, not its size at share time.
                   for (int64_t id : sh.folders)
                     if (Folder* f = book.find("", id))
                       folders.push_back(json{{"name", f->name}, {"count", f->items.size()}});
                   list.push_back(json{{"id", sh.id},
                                       {"code", sh.code},
                                       {"created_at", sh.createdAt},
                                       {"folders", folders}});
                 }
                 // The reply is a bare JSON list rather than an object.
                 sendJson(r, list);
               }));
  s.server.Delete(
      ns + R"(/share/(\d+))",
      memberOnly(s, [w](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        int64_t id = std::stoll(q.matches[1].str());
        std::lock_guard lock(w->mu);
        auto& shares = w->favs[user].shares;
        auto it = std::find_if(shares.begin(), shares.end(),
                               [&](const Share& sh) { return sh.id == id; });
        if (it == shares.end()) return wpError(r, 404, "share_not_found", "分享不存在");
        shares.erase(it);
        sendJson(r, ok());
      }));
  // Has no memberOnly wrapper: anyone holding a code can read the shared folders.
  s.server.Get(ns + "/share/resolve/(.+)", [w](const httplib::Request& q, httplib::Response& r) {
    std::string code = q.matches[1];
    std::lock_guard lock(w->mu);
    // Walks every member's book in std::map key order and answers with the first share whose code
    // matches exactly.
    for (auto& [user, book] : w->favs)
      for (const Share& sh : book.shares) {
        if (sh.code != code) continue;
        json folders = json::array();
        for (int64_t id : sh.folders)
          if (Folder* f = book.find("", id))
            folders.push_back(json{{"n", f->name}, {"i", f->items}});
        // Uses short keys: "v" for the format version, "f" for folders, and "n" and "i" for each
        // folder's name and item ids.
        return sendJson(r, json{{"v", 1}, {"f", folders}});
      }
    wpError(r, 404, "share_not_found", "分享码不存在或已失效");
  });

  s.server.Get(ns + "/installs", memberOnly(s, [w](const std::string& user, const httplib::Request&,
                                                   httplib::Response& r) {
                 std::lock_guard lock(w->mu);
                 std::vector<json> list;
                 // The map yields records in item-id order, and stable_sort keeps that order among
                 // equal sort_order values.
                 for (const auto& [id, rec] : w->installs[user]) list.push_back(rec);
                 std::stable_sort(list.begin(), list.end(), [](const json& a, const json& b) {
                   return a["sort_order"].get<int64_t>() < b["sort_order"].get<int64_t>();
                 });
                 sendJson(r, json{{"installs", list}});
               }));
  s.server.Post(
      ns + "/installs",
      memberOnly(s, [w](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        json body;
        if (!readBody(q, r, body)) return;
        std::string item = textField(body, "item_id"), hash = textField(body, "content_hash");
        int64_t size = 0, ts = 0;
        // item_id, content_hash, size_bytes and installed_ts are all required; source_url is
        // optional and is stored as textField returns it.
        if (item.empty() || hash.empty() || !intField(body, "size_bytes", size) ||
            !intField(body, "installed_ts", ts))
          return wpError(r, 400, "invalid_params", "安装记录缺少字段");
        // Both timestamps are formatted from the client's installed_ts in UTC, not from the server
        // clock. This happens before the lock is taken.
        char buf[32];
        std::time_t t = static_cast<std::time_t>(ts);
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
        std::lock_guard lock(w->mu);
        auto& mine = w->installs[user];
        int64_t order = 0;
        // A new record goes after the highest existing sort_order: with orders 0, 1 and 4 it gets
        // 5, and in an empty list it gets 0.
        for (const auto& [id, rec] : mine)
          order = std::max(order, rec["sort_order"].get<int64_t>() + 1);
        auto it = mine.find(item);
        // Reinstalling an item keeps its sort_order and its first installed_at, and replaces every
        // other field.
        json rec{{"item_id", item},
                 {"content_hash", hash},
                 {"size_bytes", size},
                 {"sort_order", it == mine.end() ? json(order) : it->second["sort_order"]},
                 {"installed_ts", ts},
                 {"installed_at", it == mine.end() ? json(buf) : it->second["installed_at"]},
                 {"updated_at", buf},
                 {"source_url", textField(body, "source_url")}};
        mine[item] = rec;
        sendJson(r, ok());
      }));
  s.server.Delete(
      ns + "/installs/(.+)",
      memberOnly(s, [w](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        std::string item = q.matches[1];
        std::lock_guard lock(w->mu);
        // erase returns 0 when the member has no record for that item, which produces the 404.
        if (w->installs[user].erase(item) == 0)
          return wpError(r, 404, "install_not_found", "安装记录不存在");
        sendJson(r, ok());
      }));
  s.server.Post(
      ns + "/installs/order",
      memberOnly(s, [w](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        json body;
        if (!readBody(q, r, body)) return;
        const json ids = body.value("item_ids", json());
        // Each id in the list gets the next number in turn, counting from 0.
        if (!ids.is_array()) return wpError(r, 400, "invalid_params", "item_ids 必须是列表");
        std::lock_guard lock(w->mu);
        auto& mine = w->installs[user];
        int64_t order = 0;
        // Ids that are not strings or have no record are skipped and use up no number: ["b", "x",
        // "a"] with no record for x gives b=0 and a=1. Records that are not listed keep their old
        // sort_order.
        for (const json& id : ids)
          if (id.is_string())
            if (auto it = mine.find(id.get<std::string>()); it != mine.end())
              it->second["sort_order"] = order++;
        sendJson(r, ok());
      }));
}

// Hooks for tests (never part of the service):
//   POST /__standin/workshop/items/<id>     JSON object: "file_url" and "preview" replace the
//        item's addresses, "updated_ago" (seconds) sets its update time to now minus that,
//        "title" and "description" replace its texts → 204
//   PUT  /__standin/workshop/installs/<user> JSON list of install records: the member's records → 204
void testHooks(State& s, const std::shared_ptr<WsState>& w) {
  s.server.Post(R"(/__standin/workshop/items/(\d+))", [w](const httplib::Request& q, httplib::Response& r) {
    // Parsing without exceptions turns a broken body into a discarded value, which fails the
    // object check below.
    json body = json::parse(q.body, nullptr, false);
    if (!body.is_object()) return wpError(r, 400, "invalid_json", "body is not a JSON object");
    std::lock_guard lock(w->mu);
    for (json& it : w->items) {
      // The path only allows digits, and the match is against the item's string id.
      if (it["id"] != q.matches[1].str()) continue;
      // Any JSON value is accepted for file_url and preview; previewOf and fileURL return it in
      // place of the built addresses.
      if (body.contains("file_url")) it["file_url_override"] = body["file_url"];
      if (body.contains("preview")) it["preview_override"] = body["preview"];
      // title and description are replaced only when given as strings; other types are ignored
      // without an error.
      for (const char* key : {"title", "description"})
        if (body.contains(key) && body[key].is_string()) it[key] = body[key];
      // updated_ago=3600 sets time_updated to one hour before the current time, which affects the
      // days filter and the lastupdated sort.
      if (body.contains("updated_ago") && body["updated_ago"].is_number_integer())
        it["time_updated"] = std::time(nullptr) - body["updated_ago"].get<int64_t>();
      // Returns 204 with no body after the first matching item; ids are expected to be unique.
      r.status = 204;
      return;
    }
    wpError(r, 404, "item_not_found", "物品不存在");
  });
  s.server.Put(R"(/__standin/workshop/installs/([A-Za-z0-9_.-]+))",
               [w](const httplib::Request& q, httplib::Response& r) {
                 json body = json::parse(q.body, nullptr, false);
                 if (!body.is_array()) return wpError(r, 400, "invalid_json", "body is not a JSON list");
                 std::lock_guard lock(w->mu);
                 // The member name in the path is used directly as the key and is not checked
                 // against any list of members.
                 auto& mine = w->installs[q.matches[1].str()];
                 // The member's existing records are all replaced, not merged.
                 mine.clear();
                 // Entries that are not objects or lack a string item_id are skipped, and a later
                 // entry with the same item_id overwrites an earlier one.
                 for (const json& rec : body)
                   if (rec.is_object() && rec.contains("item_id") && rec["item_id"].is_string())
                     mine[rec["item_id"].get<std::string>()] = rec;
                 r.status = 204;
               });
}

}  // namespace

void workshopRoutes(State& s) {
  // Every handler captures this shared_ptr, so the state lives as long as the registered routes
  // do, after this function returns.
  auto w = std::make_shared<WsState>();
  json seed = loadJson(s.dir / "workshop.json");
  w->users = seed["users"];
  w->comments = seed["comments"];
  int64_t now = std::time(nullptr);
  // Each item is copied, so the computed fields are added to w->items and not to the parsed seed.
  for (json it : seed["items"]) {
    // Seed ages are given in days relative to startup: an age_days of 3 gives a time_updated
    // 259200 seconds before the moment the service loaded.
    it["time_updated"] = now - it["age_days"].get<int64_t>() * 86400;
    it["time_created"] = now - it["created_days"].get<int64_t>() * 86400;
    w->items.push_back(std::move(it));
  }
  // All items are loaded before any route is registered, so the pointers that find() returns into
  // items stay valid, because the vector is never resized afterwards.
  browseRoutes(s, w);
  favouriteRoutes(s, w);
  shareAndInstallRoutes(s, w);
  testHooks(s, w);
}

}  // namespace quivlet::standin
