// State and helpers of the stand-in's community routes (standin_community.cpp) and cloud
// routes (standin_cloud.cpp): map catalogue, comments, ratings, marks, feedback, and the
// members' favourite folders, share codes and filter presets. Everything is kept in memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin_state.h"

namespace quivlet::standin {

struct Folder {
  int64_t id = 0;
  std::string name;
  std::vector<std::string> items;  // map ids or server ids
};

struct Share {
  int64_t id = 0;
  std::string code, owner, createdAt;
  std::vector<int64_t> folders;
};

// One kind of favourites (maps or servers): folders per member and share codes.
struct FavouriteBook {
  std::map<std::string, std::vector<Folder>> folders;  // user → folders
  std::vector<Share> shares;
  Folder* find(const std::string& user, int64_t id) {
    for (Folder& f : folders[user])
      if (f.id == id) return &f;
    return nullptr;
  }
};

struct Community {
  std::mutex mu;  // guards everything below that changes
  json maps, tagDefs, packHistory;
  json workshopStatus;  // status board entries keyed by workshop id (the mirror's packs)
  std::vector<json> comments;  // seed keys plus "owner" ("user:<name>" or "guest:<key>"), "likes"
  int64_t nextComment = 1;
  std::map<std::string, std::map<std::string, int>> ratings;        // map id → rater → stars
  std::map<std::string, std::map<std::string, std::string>> marks;  // user → map id → kind
  std::vector<json> feedback;
  FavouriteBook mapFavs, serverFavs;
  std::map<std::string, std::vector<json>> presets;  // user → presets
  int64_t nextID = 100;                              // folders, shares and presets

  const json* findMap(const std::string& id) const;
  json* findComment(int64_t id);
  json commentView(const json& comment, const std::string& who) const;
  json ratingOf(const std::string& mapID) const;
  std::string mapName(const std::string& id) const;
};

// "g" followed by 24 lower-case hexadecimal digits.
bool validGuestKey(const std::string& key);
// "user:<name>" for a logged-in member, "guest:<key>" for a valid guest key, else empty.
std::string identityOf(State& s, const httplib::Request& q, const std::string& guestKey);
// Parses the body as a JSON object, or answers 400 and returns false.
bool readBody(const httplib::Request& q, httplib::Response& r, json& body);
bool intField(const json& body, const char* key, int64_t& out);
std::string textField(const json& body, const char* key);
std::string trimmed(const std::string& s);

void cloudRoutes(State& s, const std::shared_ptr<Community>& c);

}  // namespace quivlet::standin
