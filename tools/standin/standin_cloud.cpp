// Members' cloud data: favourite folders of maps and of servers with their share codes,
// and server-list filter presets. Map and server favourites share one implementation that
// differs in the item key ("map_id"/"server_id") and list key ("maps"/"servers").
#include <algorithm>
#include <ctime>

#include "standin_community.h"

namespace quivlet::standin {

namespace {

const std::string v1 = "/wp-json/l4d2/v1";
const std::string v2 = "/wp-json/l4d2/v2";

std::string nowText() {
  std::time_t now = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
  return buf;
}

// Draws up to eight characters of a random token, upper-cases them and retries until no share in
// either book uses the code, so a code is unique across map and server shares and one resolve
// lookup per kind cannot hit the other kind's share.
std::string newCode(const FavouriteBook& a, const FavouriteBook& b) {
  for (;;) {
    std::string code = randomToken().substr(0, 8);
    for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto used = [&](const FavouriteBook& book) {
      return std::any_of(book.shares.begin(), book.shares.end(),
                         [&](const Share& s) { return s.code == code; });
    };
    if (!used(a) && !used(b)) return code;
  }
}

// The route patterns capture only digits, so the first capture always parses as a non-negative
// number here.
int64_t pathID(const httplib::Request& q) { return std::stoll(q.matches[1].str()); }

// Describes one favourites kind: the path under v1, the JSON key of an item in requests and the
// key of the item list in answers.
struct Kind {
  std::string prefix;   // "/maps/favorites"
  std::string itemKey;  // "map_id"
  std::string listKey;  // "maps"
  bool maps = false;
};

// Registers folder, item and share routes for one kind. book and other are references into *c, and
// every handler also captures c, so the Community they point into stays alive as long as the
// server keeps the handlers.
void favouriteRoutes(State& s, const std::shared_ptr<Community>& c, const Kind& k) {
  // The other book is needed only so new share codes are unique across both kinds.
  FavouriteBook& book = k.maps ? c->mapFavs : c->serverFavs;
  FavouriteBook& other = k.maps ? c->serverFavs : c->mapFavs;
  // Renders a folder with the kind's list key, for example {"id": 3, "name": "Co-op", "maps":
  // ["c1m1"]} for maps.
  auto folderJson = [k](const Folder& f) {
    return json{{"id", f.id}, {"name", f.name}, {k.listKey, f.items}};
  };
  // Map items must exist in the seeded catalogue; server items are accepted as any non-empty text.
  auto knownItem = [c, k](const std::string& id) {
    return k.maps ? c->findMap(id) != nullptr : !id.empty();
  };
  const std::string base = v1 + k.prefix;
  // Same text as base; the routes whose pattern captures an id are built from it.
  const std::string idRoute = "/wp-json/l4d2/v1" + k.prefix;

  s.server.Get(
      base, memberOnly(s, [c, &book, folderJson](const std::string& user, const httplib::Request&,
                                                 httplib::Response& r) {
        json list = json::array();
        std::lock_guard lock(c->mu);
        for (const Folder& f : book.folders[user]) list.push_back(folderJson(f));
        sendJson(r, envelope({{"folders", list}}));
      }));
  s.server.Post(base + "/folders",
                memberOnly(s, [c, &book](const std::string& user, const httplib::Request& q,
                                         httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  std::string name = trimmed(textField(body, "name"));
                  if (name.empty())
                    return wpError(r, 400, "rest_invalid_param", "收藏夹名称不能为空");
                  std::lock_guard lock(c->mu);
                  // Each member may hold at most 50 folders per kind; the 51st create answers 400.
                  if (book.folders[user].size() >= 50)
                    return wpError(r, 400, "too_many_folders", "收藏夹数量已达上限");
                  // nextID is one counter shared by folders, shares and presets of both kinds, so
                  // these ids never repeat across them.
                  Folder f{c->nextID++, name, {}};
                  book.folders[user].push_back(f);
                  sendJson(r, envelope({{"id", f.id}, {"name", f.name}}));
                }));
  s.server.Post(idRoute + R"(/folders/(\d+))",
                memberOnly(s, [c, &book](const std::string& user, const httplib::Request& q,
                                         httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  std::string name = trimmed(textField(body, "name"));
                  if (name.empty())
                    return wpError(r, 400, "rest_invalid_param", "收藏夹名称不能为空");
                  std::lock_guard lock(c->mu);
                  // The folder is looked up under the calling member, so an id belonging to
                  // someone else is reported as not found.
                  Folder* f = book.find(user, pathID(q));
                  if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                  f->name = name;
                  sendJson(r, envelope({{"id", f->id}, {"name", f->name}}));
                }));
  s.server.Delete(idRoute + R"(/folders/(\d+))",
                  memberOnly(s, [c, &book](const std::string& user, const httplib::Request& q,
                                           httplib::Response& r) {
                    std::lock_guard lock(c->mu);
                    auto& list = book.folders[user];
                    int64_t id = pathID(q);
                    // Shares that named this folder are kept; listing and resolving them skip
                    // folders that no longer exist.
                    auto it = std::find_if(list.begin(), list.end(),
                                           [&](const Folder& f) { return f.id == id; });
                    if (it == list.end())
                      return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                    list.erase(it);
                    sendJson(r, envelope({{"id", id}, {"deleted", true}}));
                  }));
  // Adds one item to a folder. Adding an item the folder already holds answers 200 with added
  // false and an unchanged count.
  s.server.Post(base + "/items", memberOnly(s, [c, &book, k, knownItem](const std::string& user,
                                                                        const httplib::Request& q,
                                                                        httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  int64_t folder = 0;
                  std::string item = textField(body, k.itemKey.c_str());
                  // folder_id must be a JSON integer; the text "5" is rejected.
                  if (!intField(body, "folder_id", folder))
                    return wpError(r, 400, "rest_invalid_param", "缺少参数：folder_id");
                  // An absent item key reads as empty text, which fails this check and answers 404
                  // rather than 400.
                  if (!knownItem(item))
                    return wpError(r, 404, "item_not_found", "收藏的对象不存在");
                  std::lock_guard lock(c->mu);
                  Folder* f = book.find(user, folder);
                  if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                  bool added = std::find(f->items.begin(), f->items.end(), item) == f->items.end();
                  if (added) f->items.push_back(item);
                  sendJson(r, envelope({{"added", added}, {"count", f->items.size()}}));
                }));
  s.server.Delete(base + "/items",
                  memberOnly(s, [c, &book, k](const std::string& user, const httplib::Request& q,
                                              httplib::Response& r) {
                    // Parameters travel in the query of a DELETE without body.
                    if (!q.body.empty())
                      return wpError(r, 400, "rest_invalid_param", "删除请求不应携带请求体");
                    // A missing item parameter reads as empty text, which matches no stored item
                    // and answers removed false.
                    std::string item = q.get_param_value(k.itemKey.c_str());
                    // A missing or non-numeric folder_id parses as 0 through atoll.
                    int64_t folder = std::atoll(q.get_param_value("folder_id").c_str());
                    std::lock_guard lock(c->mu);
                    Folder* f = book.find(user, folder);
                    if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                    auto it = std::find(f->items.begin(), f->items.end(), item);
                    // Removing an item that is not in the folder still answers 200, with removed
                    // false.
                    bool removed = it != f->items.end();
                    if (removed) f->items.erase(it);
                    sendJson(r, envelope({{"removed", removed}, {"count", f->items.size()}}));
                  }));
  s.server.Post(base + "/share",
                memberOnly(s, [c, &book, &other](const std::string& user, const httplib::Request& q,
                                                 httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  // A missing folder_ids becomes null, which fails the array test below.
                  const json& ids = body.contains("folder_ids") ? body["folder_ids"] : json();
                  if (!ids.is_array() || ids.empty())
                    return wpError(r, 400, "rest_invalid_param", "请选择要分享的收藏夹");
                  std::lock_guard lock(c->mu);
                  // The share's id and code are taken before the folder ids are checked, so a
                  // rejected request still advances nextID.
                  Share sh{c->nextID++, newCode(book, other), user, nowText(), {}};
                  // One id that is not an integer or not the caller's folder rejects the whole
                  // share; duplicate ids are stored as given.
                  for (const json& id : ids) {
                    if (!id.is_number_integer() || !book.find(user, id.get<int64_t>()))
                      return wpError(r, 404, "folder_not_found", "收藏夹不存在");
                    sh.folders.push_back(id.get<int64_t>());
                  }
                  book.shares.push_back(sh);
                  sendJson(r, envelope({{"id", sh.id}, {"code", sh.code}}));
                }));
  // Lists only the caller's shares, each with folder names and current item counts, not the items
  // themselves.
  s.server.Get(base + "/share",
               memberOnly(s, [c, &book](const std::string& user, const httplib::Request&,
                                        httplib::Response& r) {
                 json list = json::array();
                 std::lock_guard lock(c->mu);
                 for (const Share& sh : book.shares) {
                   if (sh.owner != user) continue;
                   json folders = json::array();
                   for (int64_t id : sh.folders)
                     if (Folder* f = book.find(user, id))
                       folders.push_back(json{{"name", f->name}, {"count", f->items.size()}});
                   list.push_back(json{{"id", sh.id},
                                       {"code", sh.code},
                                       {"created_at", sh.createdAt},
                                       {"folders", folders}});
                 }
                 sendJson(r, envelope(list));
               }));
  // Matching the owner as well as the id makes another member's share id answer 404.
  s.server.Delete(idRoute + R"(/share/(\d+))",
                  memberOnly(s, [c, &book](const std::string& user, const httplib::Request& q,
                                           httplib::Response& r) {
                    std::lock_guard lock(c->mu);
                    int64_t id = pathID(q);
                    auto it = std::find_if(
                        book.shares.begin(), book.shares.end(),
                        [&](const Share& sh) { return sh.id == id && sh.owner == user; });
                    if (it == book.shares.end())
                      return wpError(r, 404, "share_not_found", "分享不存在");
                    book.shares.erase(it);
                    sendJson(r, envelope({{"id", id}, {"deleted", true}}));
                  }));
  // Public v2 route with no session check: anyone holding the code sees the folders with their
  // items. The comparison is exact, so a code typed with lower-case letters does not match.
  s.server.Get("/wp-json/l4d2/v2" + k.prefix + "/share/resolve/(.+)",
               [c, &book, k](const httplib::Request& q, httplib::Response& r) {
                 std::string code = q.matches[1];
                 std::lock_guard lock(c->mu);
                 for (const Share& sh : book.shares) {
                   if (sh.code != code) continue;
                   json folders = json::array();
                   // Folders are read under the share's owner as they are now, so items added
                   // after sharing show up and deleted folders drop out.
                   for (int64_t id : sh.folders)
                     if (Folder* f = book.find(sh.owner, id))
                       folders.push_back(json{
                           {"name", f->name}, {"count", f->items.size()}, {k.listKey, f->items}});
                   return sendJson(r, envelope({{"folders", folders}}));
                 }
                 wpError(r, 404, "share_not_found", "分享码不存在或已失效");
               });
}

// Bulk edits exist only for server favourites and act on one folder per request.
void bulkRoute(State& s, const std::shared_ptr<Community>& c) {
  s.server.Post(
      v1 + "/servers/favorites/bulk",
      memberOnly(s, [c](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        json body;
        if (!readBody(q, r, body)) return;
        int64_t folder = 0;
        // A missing folder_id leaves folder at 0 and is not reported separately.
        intField(body, "folder_id", folder);
        std::string action = textField(body, "action");
        // An absent server_ids defaults to an empty list; a present value of another type is
        // rejected below.
        const json ids = body.value("server_ids", json::array());
        if (!ids.is_array()) return wpError(r, 400, "rest_invalid_param", "server_ids 必须是列表");
        if (action != "add" && action != "remove" && action != "set")
          return wpError(r, 400, "rest_invalid_param", "未知操作：" + action);
        std::lock_guard lock(c->mu);
        Folder* f = c->serverFavs.find(user, folder);
        if (!f) return wpError(r, 404, "folder_not_found", "收藏夹不存在");
        // "set" empties the folder and then adds. For example, a folder [a, b] set to [b, c] ends
        // as [b, c] with changed 2, since b is counted as added again.
        if (action == "set") f->items.clear();
        int changed = 0;
        for (const json& id : ids) {
          // Non-string and empty entries are skipped silently and not counted in changed.
          if (!id.is_string() || id.get<std::string>().empty()) continue;
          std::string sid = id;
          auto it = std::find(f->items.begin(), f->items.end(), sid);
          if (action == "remove") {
            // Only entries actually present are removed and counted; for add, entries already
            // present are not counted.
            if (it != f->items.end()) f->items.erase(it), ++changed;
          } else if (it == f->items.end()) {
            f->items.push_back(sid);
            ++changed;
          }
        }
        sendJson(
            r, envelope({{"folder_id", folder}, {"changed", changed}, {"count", f->items.size()}}));
      }));
}

// Builds a whole preset from the body. Each show flag is true only when the key holds JSON true,
// so "true" as text or 1 count as false. selected_modes is copied as given when it is an array.
json presetFrom(const json& body, int64_t id) {
  json p{{"id", id},
         {"name", trimmed(textField(body, "name"))},
         {"sort_order", textField(body, "sort_order")}};
  for (const char* k : {"show_online", "show_empty", "show_official", "show_third"})
    p[k] = body.contains(k) && body[k].is_boolean() && body[k].get<bool>();
  p["selected_modes"] = body.contains("selected_modes") && body["selected_modes"].is_array()
                            ? body["selected_modes"]
                            : json::array();
  return p;
}

void presetRoutes(State& s, const std::shared_ptr<Community>& c) {
  s.server.Get(
      v1 + "/filter-presets",
      memberOnly(s, [c](const std::string& user, const httplib::Request&, httplib::Response& r) {
        std::lock_guard lock(c->mu);
        sendJson(r, envelope(json(c->presets[user])));
      }));
  s.server.Post(
      v1 + "/filter-presets",
      memberOnly(s, [c](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        json body;
        if (!readBody(q, r, body)) return;
        std::lock_guard lock(c->mu);
        // The preset is built with the current nextID, which is advanced only after validation
        // passes, so rejected creates do not use up an id.
        json p = presetFrom(body, c->nextID);
        if (p["name"] == "") return wpError(r, 400, "rest_invalid_param", "预设名称不能为空");
        // At most 20 presets per member.
        if (c->presets[user].size() >= 20)
          return wpError(r, 400, "too_many_presets", "预设数量已达上限");
        ++c->nextID;
        c->presets[user].push_back(p);
        sendJson(r, envelope(p));
      }));
  s.server.Post(
      R"(/wp-json/l4d2/v1/filter-presets/(\d+))",
      memberOnly(s, [c](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        json body;
        if (!readBody(q, r, body)) return;
        int64_t id = pathID(q);
        // An update replaces the whole stored preset, so fields missing from the body fall back to
        // false or empty rather than keeping their old values.
        json p = presetFrom(body, id);
        if (p["name"] == "") return wpError(r, 400, "rest_invalid_param", "预设名称不能为空");
        std::lock_guard lock(c->mu);
        // Only the caller's presets are searched, so another member's id answers 404.
        for (json& old : c->presets[user])
          if (old["id"] == id) {
            old = p;
            return sendJson(r, envelope(p));
          }
        wpError(r, 404, "preset_not_found", "预设不存在");
      }));
  s.server.Delete(
      R"(/wp-json/l4d2/v1/filter-presets/(\d+))",
      memberOnly(s, [c](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        int64_t id = pathID(q);
        std::lock_guard lock(c->mu);
        auto& list = c->presets[user];
        auto it =
            std::find_if(list.begin(), list.end(), [&](const json& p) { return p["id"] == id; });
        if (it == list.end()) return wpError(r, 404, "preset_not_found", "预设不存在");
        list.erase(it);
        sendJson(r, envelope({{"deleted", true}}));
      }));
}

}  // namespace

// Registers the map and server favourite kinds, then the server bulk route and presets, all over
// the same Community and its shared nextID.
void cloudRoutes(State& s, const std::shared_ptr<Community>& c) {
  favouriteRoutes(s, c, Kind{"/maps/favorites", "map_id", "maps", true});
  favouriteRoutes(s, c, Kind{"/servers/favorites", "server_id", "servers", false});
  bulkRoute(s, c);
  presetRoutes(s, c);
}

}  // namespace quivlet::standin
