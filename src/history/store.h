// Connection history: the servers the user joined, most recent first, one entry per
// address (compared byte for byte), mirrored to "history.json" in the home data folder
// after every change.
//
// history.json: a JSON array of {"address": text, "timestamp": Unix seconds}, indented by
// two spaces, no line break at the end; the literal null after the history was cleared.
// Written through a temporary file and a rename. A file that cannot be read or decoded is
// ignored (entries that decode are kept).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quivlet::history {

struct Entry {
  std::string Address;
  int64_t Timestamp = 0;
  bool operator==(const Entry&) const = default;
};
void to_json(nlohmann::json& j, const Entry& e);
void from_json(const nlohmann::json& j, Entry& e);

class Store {
 public:
  using Clock = std::function<int64_t()>;  // Unix seconds
  Store(std::filesystem::path path, Clock clock);

  void Add(const std::string& address);
  std::vector<Entry> List();
  void Remove(const std::string& address);
  void Clear();

  const std::filesystem::path& Path() const { return path_; }

 private:
  void load();
  void save();

  std::mutex mu_;  // held for each whole operation, the file write included
  const std::filesystem::path path_;
  const Clock clock_;
  std::vector<Entry> entries_;
  bool cleared_ = false;  // written as null until the next Add
};

// The store of "history.json" in the home data folder, loaded.
std::unique_ptr<Store> NewStore();
std::unique_ptr<Store> NewStore(std::filesystem::path path, Store::Clock clock = {});

}  // namespace quivlet::history
