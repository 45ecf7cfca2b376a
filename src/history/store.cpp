/*
 * Keeps the connection history in memory as a vector ordered newest first, and rewrites the whole
 * file after every change while mu_ is held from the change through the write. The constructor
 * loads the file once; after that the file is only written, never reread. Each mutating call ends
 * in save(), which takes no lock of its own and relies on the caller's.
 */
#include "history/store.h"

#include <algorithm>
#include <chrono>

#include "util/files.h"
#include "util/paths.h"

namespace quivlet::history {

using nlohmann::json;

void to_json(json& j, const Entry& e) {
  j = json{{"address", e.Address}, {"timestamp", e.Timestamp}};
}

// Missing or null fields keep their defaults (empty address, timestamp 0). A non-object, a
// non-string address or a non-number timestamp throws, and load() turns that into skipping the
// entry.
void from_json(const json& j, Entry& e) {
  e = Entry{};
  if (!j.is_object()) throw json::type_error::create(302, "history entry is not an object", &j);
  if (auto a = j.find("address"); a != j.end() && !a->is_null()) e.Address = a->get<std::string>();
  if (auto t = j.find("timestamp"); t != j.end() && !t->is_null()) {
    if (!t->is_number()) throw json::type_error::create(302, "timestamp is not a number", &*t);
    e.Timestamp = t->get<int64_t>();
  }
}

Store::Store(std::filesystem::path path, Clock clock)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : Clock([] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
      })) {
  load();
}

void Store::load() {
  std::lock_guard lock(mu_);
  auto text = util::read_file(path_);
  if (!text) return;
  // Parsing without exceptions yields a discarded value on bad text, and that value is not an
  // array. So bad text and the null written after Clear both load as an empty history.
  json doc = json::parse(*text, nullptr, false);
  if (!doc.is_array()) return;
  for (const json& item : doc) {
    try {
      entries_.push_back(item.get<Entry>());
    } catch (const json::exception&) {
      // an entry that does not decode is skipped; the rest are kept
    }
  }
}

void Store::save() {
  json doc = cleared_ ? json(nullptr) : json(entries_);
  std::string raw = doc.dump(2);
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out.push_back(c);
  }
  (void)util::write_file_atomic(path_, out);  // failures are ignored; memory stays authoritative
}

void Store::Add(const std::string& address) {
  std::lock_guard lock(mu_);
  // The new entry goes first and every older entry with the same address is dropped, so adding
  // again moves it to the front with a fresh time: [B, A] then Add(A) gives [A(now), B].
  std::vector<Entry> next{{address, clock_()}};
  for (Entry& e : entries_)
    if (e.Address != address) next.push_back(std::move(e));
  entries_ = std::move(next);
  cleared_ = false;
  save();
}

std::vector<Entry> Store::List() {
  std::lock_guard lock(mu_);
  std::vector<Entry> copy = entries_;
  // stable_sort keeps the stored order among equal timestamps. The sort matters for entries loaded
  // from a file, which may be in any order.
  std::stable_sort(copy.begin(), copy.end(),
                   [](const Entry& a, const Entry& b) { return a.Timestamp > b.Timestamp; });
  return copy;
}

void Store::Remove(const std::string& address) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const Entry& e) { return e.Address == address; });
  save();
}

void Store::Clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
  // cleared_ stays set through later Remove calls, so the file keeps holding null until the next
  // Add.
  cleared_ = true;
  save();
}

std::unique_ptr<Store> NewStore(std::filesystem::path path, Store::Clock clock) {
  return std::make_unique<Store>(std::move(path), std::move(clock));
}

std::unique_ptr<Store> NewStore() { return NewStore(util::home_data_dir() / "history.json"); }

}  // namespace quivlet::history
