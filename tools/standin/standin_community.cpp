// Maps, marks, ratings, comments, profiles, pack history and feedback; the cloud favourites
// and filter presets are in standin_cloud.cpp. Seed data: data/community.json.
//
// Guests are known by their guest key ("g" + 24 lower-case hex digits) where the service
// accepts guests (comments, likes, deletions of their own comments, ratings, profiles);
// members by their session cookie, which wins over a guest key.
#include "standin_community.h"

#include <algorithm>
#include <ctime>

namespace quivlet::standin {

namespace {

const std::string v1 = "/wp-json/l4d2/v1";
const std::string v2 = "/wp-json/l4d2/v2";
// The accepted mark values; "none" is also accepted and clears a map's mark.
const char* const kMarkKinds[] = {"played", "liked", "interested", "disliked"};

// Timestamps are UTC in "YYYY-MM-DD HH:MM:SS" form.
std::string now_text() {
  std::time_t now = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
  return buf;
}

// Splits a comma list and drops empty pieces: "a,,b," gives [a, b], and "" gives an empty list
// because the single empty piece is skipped before the loop breaks.
std::vector<std::string> split_ids(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    std::string id =
        s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!id.empty()) out.push_back(id);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

void bad(httplib::Response& r, const std::string& message) {
  wpError(r, 400, "rest_invalid_param", message);
}

}  // namespace

// Accepts exactly 25 characters: 'g' followed by 24 hex digits in lower case, so upper-case hex is
// rejected.
bool validGuestKey(const std::string& key) {
  if (key.size() != 25 || key[0] != 'g') return false;
  return std::all_of(key.begin() + 1, key.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Yields "user:<name>" when a session cookie names a member, otherwise "guest:<key>" for a valid
// guest key, otherwise empty. The prefixes keep a member name from ever equalling a guest key in
// owner, like and rater records.
std::string identityOf(State& s, const httplib::Request& q, const std::string& guestKey) {
  std::string user = s.userOf(q);
  if (!user.empty()) return "user:" + user;
  if (validGuestKey(guestKey)) return "guest:" + guestKey;
  return {};
}

// Parses without exceptions; invalid JSON, arrays and scalars all fail the object test, write a
// 400 answer and return false, so callers just return.
bool readBody(const httplib::Request& q, httplib::Response& r, json& body) {
  body = json::parse(q.body, nullptr, false);
  if (body.is_object()) return true;
  bad(r, "请求体必须是 JSON 对象");
  return false;
}

// Only JSON integers are accepted; 5.0 or "5" fail, and out is left untouched on failure.
bool intField(const json& body, const char* key, int64_t& out) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}

// A missing or non-string field reads as empty text.
std::string textField(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Text made only of spaces, tabs or line breaks trims to empty.
std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Linear search of the seeded maps by identifier; the pointer refers into maps.
const json* Community::findMap(const std::string& id) const {
  for (const json& m : maps)
    if (m["identifier"] == id) return &m;
  return nullptr;
}

// Also finds soft-deleted comments, so replies can still point at a deleted parent.
json* Community::findComment(int64_t id) {
  for (json& c : comments)
    if (c["id"] == id) return &c;
  return nullptr;
}

// A deleted comment keeps its place in the list with its content blanked. Flags are sent as 0 or
// 1, and an empty who gives 0 for both my_liked and is_mine.
json Community::commentView(const json& c, const std::string& who) const {
  bool deleted = c.value("deleted", false);
  const json& likes = c["likes"];
  bool liked = !who.empty() && std::find(likes.begin(), likes.end(), who) != likes.end();
  return json{{"id", c["id"]},
              {"item_id", c["item_id"]},
              {"user_name", c["user_name"]},
              {"content", deleted ? "" : c["content"]},
              {"parent_id", c["parent_id"]},
              {"user_id", c["user_id"]},
              {"like_count", likes.size()},
              {"my_liked", liked ? 1 : 0},
              {"is_mine", !who.empty() && c["owner"] == who ? 1 : 0},
              {"deleted", deleted ? 1 : 0},
              {"created_at", c["created_at"]},
              {"avatar_url", c.value("avatar_url", "")}};
}

// Averages all stored stars and rounds to two places: ratings 4, 5, 5 give 14 / 3 = 4.6667, then
// 466.67 + 0.5 truncates to 467, giving 4.67. A map with no ratings gives count 0 and avg 0.
json Community::ratingOf(const std::string& mapID) const {
  int count = 0, sum = 0;
  if (auto it = ratings.find(mapID); it != ratings.end())
    for (const auto& [who, stars] : it->second) {
      ++count;
      sum += stars;
    }
  double avg = count ? static_cast<double>(sum) / count : 0.0;
  avg = static_cast<double>(static_cast<int64_t>(avg * 100 + 0.5)) / 100;
  return json{{"map_id", mapID}, {"count", count}, {"avg", avg}};
}

// Falls back to the id itself for a map that is not in the catalogue.
std::string Community::mapName(const std::string& id) const {
  const json* m = findMap(id);
  return m ? (*m)["chinese_name"].get<std::string>() : id;
}

static void catalogueRoutes(State& s, const std::shared_ptr<Community>& c) {
  s.server.Get(v2 + "/maps", [c](const httplib::Request& q, httplib::Response& r) {
    // "{{self}}" in a link is this server's address (packages served from its storage).
    std::string self = "http://" + q.get_header_value("Host");
    auto expand = [&self](std::string text) {
      for (size_t at; (at = text.find("{{self}}")) != std::string::npos;) text.replace(at, 8, self);
      return text;
    };
    json list = json::array();
    for (const json& m : c->maps)
      list.push_back(json{{"chinese_name", m["chinese_name"]},
                          {"display_name", m["display_name"]},
                          {"identifier", m["identifier"]},
                          {"codes", m["codes"]},
                          {"download_link", expand(m["download_link"])},
                          {"image_url", expand(m["image_url"])}});
    json answer = envelope(list);
    answer["total"] = list.size();
    sendJson(r, answer);
  });
  s.server.Get(v2 + "/maps/tags", [c](const httplib::Request& q, httplib::Response& r) {
    // has_param tells an absent map_ids (every map) from an empty one (no maps at all).
    bool filter = q.has_param("map_ids");
    std::vector<std::string> wanted = split_ids(q.get_param_value("map_ids"));
    json tags = json::object(), colors = json::object();
    for (const json& m : c->maps) {
      std::string id = m["identifier"];
      if (filter && std::find(wanted.begin(), wanted.end(), id) == wanted.end()) continue;
      tags[id] = m["tags"];
    }
    // Colours are sent for every tag definition, whatever the filter.
    for (const json& d : c->tagDefs) colors[d["tag_name"].get<std::string>()] = d["color"];
    sendJson(r, envelope({{"tags_map", tags}, {"tag_colors", colors}}));
  });
  s.server.Get(v2 + "/maps/tag-defs", [c](const httplib::Request&, httplib::Response& r) {
    sendJson(r, envelope(c->tagDefs));
  });
  s.server.Get(v2 + "/maps/status", [c](const httplib::Request&, httplib::Response& r) {
    json board = json::object();
    for (const json& m : c->maps) {
      json st = m["status"];
      // A map's own status gets its Chinese name added unless it is null; workshop entries are
      // added afterwards and replace any map entry with the same id.
      if (!st.is_null()) st["chinese_name"] = m["chinese_name"];
      board[m["identifier"].get<std::string>()] = st;
    }
    for (const auto& [id, st] : c->workshopStatus.items()) board[id] = st;
    sendJson(r, envelope(board));
  });
  s.server.Get(v2 + "/maps/pack-history", [c](const httplib::Request& q, httplib::Response& r) {
    // A missing, zero or negative limit returns every entry; the count field is always the full
    // history length.
    long limit = std::atol(q.get_param_value("limit").c_str());
    json entries = json::array();
    for (const json& e : c->packHistory) {
      if (limit > 0 && static_cast<long>(entries.size()) >= limit) break;
      json out = e;
      for (const char* k : {"added", "updated", "removed"})
        out[std::string(k) + "_count"] = e[k].is_array() ? e[k].size() : 0;
      entries.push_back(out);
    }
    sendJson(r, envelope({{"entries", entries}, {"count", c->packHistory.size()}}));
  });
  s.server.Get(v2 + "/maps/ratings", [c](const httplib::Request& q, httplib::Response& r) {
    std::vector<std::string> wanted = split_ids(q.get_param_value("map_ids"));
    json out = json::object();
    std::lock_guard lock(c->mu);
    // Without map_ids the answer covers every map that has at least one rating; a requested map
    // with no ratings gets count 0.
    if (wanted.empty())
      for (const auto& [id, raters] : c->ratings) wanted.push_back(id);
    for (const std::string& id : wanted) out[id] = c->ratingOf(id);
    sendJson(r, envelope({{"ratings", out}}));
  });
  s.server.Post(v1 + "/maps/ratings", [&s, c](const httplib::Request& q, httplib::Response& r) {
    json body;
    if (!readBody(q, r, body)) return;
    // Guests rate through rater_key rather than guest_key; a session still takes precedence.
    std::string who = identityOf(s, q, textField(body, "rater_key"));
    if (who.empty()) return wpError(r, 401, "rest_not_logged_in", "请登录或提供访客标识后评分");
    std::string map = textField(body, "map_id");
    int64_t stars = 0;
    if (!c->findMap(map)) return wpError(r, 404, "map_not_found", "地图不存在");
    // Stars must be an integer from 1 to 5; each identity keeps one rating per map, and rating
    // again overwrites it.
    if (!intField(body, "rating", stars) || stars < 1 || stars > 5)
      return bad(r, "评分须为 1 到 5");
    std::lock_guard lock(c->mu);
    c->ratings[map][who] = static_cast<int>(stars);
    json d = c->ratingOf(map);
    d["my_rating"] = stars;
    sendJson(r, envelope(d));
  });
}

static void markRoutes(State& s, const std::shared_ptr<Community>& c) {
  s.server.Get(
      v1 + "/maps/marks",
      memberOnly(s, [c](const std::string& user, const httplib::Request&, httplib::Response& r) {
        json out = json::object();
        // All four kinds appear even when empty, so clients can index them without checks.
        for (const char* kind : kMarkKinds) out[kind] = json::array();
        std::lock_guard lock(c->mu);
        for (const auto& [map, kind] : c->marks[user]) out[kind].push_back(map);
        sendJson(r, envelope(out));
      }));
  s.server.Post(
      v1 + "/maps/marks",
      memberOnly(s, [c](const std::string& user, const httplib::Request& q, httplib::Response& r) {
        json body;
        if (!readBody(q, r, body)) return;
        std::string map = textField(body, "map_id"), mark = textField(body, "mark");
        if (!c->findMap(map)) return wpError(r, 404, "map_not_found", "地图不存在");
        bool known = mark == "none";
        for (const char* kind : kMarkKinds) known = known || mark == kind;
        if (!known) return bad(r, "未知的标记类型：" + mark);
        std::lock_guard lock(c->mu);
        // A member holds at most one mark per map; setting a new kind replaces the old one.
        if (mark == "none")
          c->marks[user].erase(map);
        else
          c->marks[user][map] = mark;
        sendJson(r, envelope({{"map_id", map}, {"mark", mark}}));
      }));
}

static void commentRoutes(State& s, const std::shared_ptr<Community>& c) {
  s.server.Get(v2 + "/maps/comments", [&s, c](const httplib::Request& q, httplib::Response& r) {
    std::string map = q.get_param_value("map_id");
    if (map.empty()) return bad(r, "缺少参数：map_id");
    long limit = std::atol(q.get_param_value("limit").c_str());
    // A missing, zero or negative limit means 50; comments are taken in stored order and listing
    // stops at the limit.
    if (limit <= 0) limit = 50;
    std::string who = identityOf(s, q, q.get_param_value("guest_key"));
    json list = json::array();
    std::lock_guard lock(c->mu);
    for (const json& cm : c->comments) {
      if (cm["item_id"] != map) continue;
      if (static_cast<long>(list.size()) >= limit) break;
      list.push_back(c->commentView(cm, who));
    }
    sendJson(r, envelope({{"comments", list}}));
  });
  s.server.Post(v1 + "/maps/comments", [&s, c](const httplib::Request& q, httplib::Response& r) {
    json body;
    if (!readBody(q, r, body)) return;
    std::string who = identityOf(s, q, textField(body, "guest_key"));
    if (who.empty()) return wpError(r, 401, "rest_not_logged_in", "请登录或提供访客标识后评论");
    std::string map = textField(body, "item_id"), content = trimmed(textField(body, "content"));
    int64_t parent = 0;
    intField(body, "parent_id", parent);
    if (!c->findMap(map)) return wpError(r, 404, "map_not_found", "地图不存在");
    if (content.empty()) return bad(r, "评论内容不能为空");
    // The limit counts bytes of the trimmed text.
    if (content.size() > 2000) return bad(r, "评论内容过长");
    // A member's display name comes from the user records and ignores user_name in the body; a
    // guest's comes from the body, defaulting when empty.
    std::string user = who.starts_with("user:") ? who.substr(5) : "";
    std::string name = user.empty() ? trimmed(textField(body, "user_name"))
                                    : s.users[user]["name"].get<std::string>();
    if (name.empty()) name = "游客";
    std::lock_guard lock(c->mu);
    // A reply's parent must exist and belong to the same map; a soft-deleted parent is still
    // accepted.
    if (parent != 0) {
      json* p = c->findComment(parent);
      if (!p || (*p)["item_id"] != map) return bad(r, "回复的评论不存在");
    }
    // user_id is 0 for guests, 1 for one seeded member name and 2 for every other member.
    json cm{{"id", c->nextComment++}, {"item_id", map},
            {"user_name", name},      {"user_id", user.empty() ? 0 : (user == "alice" ? 1 : 2)},
            {"owner", who},           {"content", content},
            {"parent_id", parent},    {"created_at", now_text()},
            {"likes", json::array()}};
    c->comments.push_back(cm);
    sendJson(r, envelope({{"id", cm["id"]}, {"comment", c->commentView(cm, who)}}));
  });
  s.server.Post(v1 + "/maps/comments/like",
                [&s, c](const httplib::Request& q, httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  std::string who = identityOf(s, q, textField(body, "guest_key"));
                  if (who.empty())
                    return wpError(r, 401, "rest_not_logged_in", "请登录或提供访客标识后点赞");
                  int64_t id = 0;
                  intField(body, "comment_id", id);
                  std::lock_guard lock(c->mu);
                  json* cm = c->findComment(id);
                  // Liking toggles: a second call by the same identity removes the like. Deleted
                  // comments cannot be liked or unliked.
                  if (!cm || cm->value("deleted", false))
                    return wpError(r, 404, "comment_not_found", "评论不存在");
                  json& likes = (*cm)["likes"];
                  auto it = std::find(likes.begin(), likes.end(), who);
                  bool liked = it == likes.end();
                  if (liked)
                    likes.push_back(who);
                  else
                    likes.erase(it);
                  sendJson(r, envelope({{"liked", liked}, {"like_count", likes.size()}}));
                });
  s.server.Post(v1 + "/maps/comments/delete",
                [&s, c](const httplib::Request& q, httplib::Response& r) {
                  json body;
                  if (!readBody(q, r, body)) return;
                  std::string who = identityOf(s, q, textField(body, "guest_key"));
                  if (who.empty())
                    return wpError(r, 401, "rest_not_logged_in", "请登录或提供访客标识");
                  int64_t id = 0;
                  intField(body, "comment_id", id);
                  std::lock_guard lock(c->mu);
                  json* cm = c->findComment(id);
                  if (!cm || cm->value("deleted", false))
                    return wpError(r, 404, "comment_not_found", "评论不存在");
                  // Only the identity that wrote the comment may delete it, so a guest needs the
                  // same guest key it used and a member needs a session.
                  if ((*cm)["owner"] != who)
                    return wpError(r, 403, "rest_forbidden", "只能删除自己的评论");
                  (*cm)["deleted"] = true;
                  sendJson(r, envelope({{"id", id}, {"deleted", true}}));
                });
  s.server.Get(v1 + "/maps/profile", [&s, c](const httplib::Request& q, httplib::Response& r) {
    std::string who = identityOf(s, q, q.get_param_value("guest_key"));
    if (who.empty()) return wpError(r, 401, "rest_not_logged_in", "请登录或提供访客标识");
    std::string user = who.starts_with("user:") ? who.substr(5) : "";
    // For guests the name is replaced below by the user_name of the last of their comments in
    // stored order.
    std::string name = user.empty() ? "游客" : s.users[user]["name"].get<std::string>();
    std::string avatar = user.empty() ? "" : s.users[user]["avatar_url"].get<std::string>();
    json mine = json::array(), replies = json::array();
    int likes = 0, count = 0;
    std::lock_guard lock(c->mu);
    for (const json& cm : c->comments) {
      if (cm["owner"] != who) continue;
      bool deleted = cm.value("deleted", false);
      if (user.empty()) name = cm["user_name"];
      // Likes on deleted comments still count toward likes_received, while comment_count excludes
      // deleted comments.
      likes += static_cast<int>(cm["likes"].size());
      if (!deleted) ++count;
      mine.push_back(json{{"id", cm["id"]},
                          {"item_id", cm["item_id"]},
                          {"map_name", c->mapName(cm["item_id"])},
                          {"content", deleted ? "" : cm["content"]},
                          {"parent_id", cm["parent_id"]},
                          {"deleted", deleted ? 1 : 0},
                          {"like_count", cm["likes"].size()},
                          {"created_at", cm["created_at"]}});
    }
    for (const json& cm : c->comments) {
      // Replies are others' non-deleted replies to the caller's comments; top-level comments and
      // the caller's own replies are skipped.
      if (cm["parent_id"] == 0 || cm["owner"] == who || cm.value("deleted", false)) continue;
      json* parent = c->findComment(cm["parent_id"].get<int64_t>());
      if (!parent || (*parent)["owner"] != who) continue;
      // Replies to a deleted comment are kept, with the parent's content blanked and flagged.
      bool pd = parent->value("deleted", false);
      replies.push_back(json{{"id", cm["id"]},
                             {"item_id", cm["item_id"]},
                             {"map_name", c->mapName(cm["item_id"])},
                             {"user_name", cm["user_name"]},
                             {"content", cm["content"]},
                             {"parent_content", pd ? "" : (*parent)["content"]},
                             {"parent_deleted", pd ? 1 : 0},
                             {"created_at", cm["created_at"]}});
    }
    json profile{{"name", name},
                 {"avatar_url", avatar},
                 {"likes_received", likes},
                 {"comment_count", count},
                 {"reply_count", replies.size()}};
    sendJson(r, envelope({{"profile", profile}, {"comments", mine}, {"replies", replies}}));
  });
  s.server.Post(v1 + "/maps/feedback", [&s, c](const httplib::Request& q, httplib::Response& r) {
    std::string user = s.userOf(q);
    // Feedback needs a session and answers 403 rather than the 401 of other routes; guest keys are
    // not accepted.
    if (user.empty()) return wpError(r, 403, "rest_forbidden", "请登录后提交反馈。");
    json body;
    if (!readBody(q, r, body)) return;
    std::string content = trimmed(textField(body, "feedback_content"));
    // This error uses a success/data shape with status 400 instead of a WordPress error object.
    if (content.empty())
      return sendJson(r, json{{"success", false}, {"data", {{"message", "反馈内容不能为空"}}}},
                      400);
    std::lock_guard lock(c->mu);
    // The whole body is stored, with the member name and a sequence number 1, 2, 3 and so on
    // added.
    json entry = body;
    entry["user"] = user;
    entry["id"] = c->feedback.size() + 1;
    c->feedback.push_back(entry);
    sendJson(r, envelope({{"id", entry["id"]}, {"message", "感谢反馈"}}));
  });
}

// Builds the one Community that every route group here and in the cloud file shares, seeded from
// community.json, then registers the groups.
void communityRoutes(State& s) {
  auto c = std::make_shared<Community>();
  json seed = loadJson(s.dir / "community.json");
  c->maps = seed["maps"];
  c->tagDefs = seed["tag_defs"];
  c->packHistory = seed["pack_history"];
  // workshop_status is optional in the seed; the other sections are read directly.
  c->workshopStatus = seed.value("workshop_status", json::object());
  for (json& cm : seed["comments"]) {
    // New comment ids start at least one past the largest seeded id, so seeded ids 3 and 7 make
    // the next comment at least 8.
    c->nextComment = std::max<int64_t>(c->nextComment, cm["id"].get<int64_t>() + 1);
    c->comments.push_back(cm);
  }
  for (const auto& [map, raters] : seed["ratings"].items())
    for (const auto& [who, stars] : raters.items()) c->ratings[map][who] = stars.get<int>();
  catalogueRoutes(s, c);
  markRoutes(s, c);
  commentRoutes(s, c);
  cloudRoutes(s, c);
}

}  // namespace quivlet::standin
