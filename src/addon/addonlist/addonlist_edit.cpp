// Registering, removing and reordering packages in addonlist.txt.
#include <mutex>
#include <set>

#include "addon/addonlist/addonlist.h"
#include "addon/addonlist/addonlist_text.h"
#include "steam/discovery.h"
#include "util/files.h"
#include "util/log.h"

namespace quivlet::addonlist {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// One lock for every edit of any list in this process: read, change and replace run as
// one step, so concurrent edits never lose each other's lines.
std::mutex& editLock() {
  // A function-local static is initialised once, even with concurrent first calls, and it is
  // shared by every edit.
  static std::mutex m;
  return m;
}

// The decoded name of a line, when it is a line with a name.
std::optional<std::string> lineName(const std::string& line, Encoding enc) {
  auto raw = parseAddonListLine(line);
  if (!raw) return std::nullopt;
  return decodeName(*raw, enc);
}

// Empty names are skipped, and duplicates that differ only in case collapse into one entry.
std::set<std::string> lowerSet(const std::vector<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& n : names)
    if (!n.empty()) out.insert(lowerName(n));
  return out;
}

Result<> registerLocked(const fs::path& file, const std::vector<std::string>& names,
                        const std::vector<std::string>& before) {
  // A read failure returns success without writing anything.
  auto bytes = util::read_file(file);
  if (!bytes) return {};  // a list that cannot be read is left to the game
  // The check runs on the raw bytes using the first '{' and last '}', so a text such as "} ... {"
  // fails.
  size_t open = bytes->find('{');
  size_t close = bytes->rfind('}');
  if (open == std::string::npos || close == std::string::npos || open >= close)
    return fail("addonlist.txt 格式不正确：找不到有效的 {} 块");

  ListText text = splitList(*bytes);
  // Names are compared exactly here, so "Map.vpk" is added even when "map.vpk" is present.
  std::set<std::string> present;
  for (const std::string& line : text.lines)
    if (auto n = lineName(line, text.encoding)) present.insert(*n);

  std::vector<std::string> add;
  for (const std::string& n : names) {
    if (n.empty() || isAddonImageName(n) || present.count(n)) continue;
    // Inserting here also keeps a name repeated in names from being added twice.
    present.insert(n);
    add.push_back(n);
  }
  if (add.empty()) return {};

  // Placement is tried in order: before the first entry named in before, then before the first
  // workshop line, then before the last line holding '}'.
  int at = -1;
  if (!before.empty()) {
    std::set<std::string> want = lowerSet(before);
    // The loop stops at the first matching line.
    for (size_t i = 0; i < text.lines.size() && at < 0; ++i) {
      auto n = lineName(text.lines[i], text.encoding);
      if (n && want.count(lowerName(*n))) at = static_cast<int>(i);
    }
  }
  if (at < 0) at = firstWorkshopLine(text.lines);
  if (at < 0) at = closingBraceLine(text.lines);
  if (at < 0) return fail("addonlist.txt 格式不正确：找不到结尾的 } 行");

  std::vector<std::string> added;
  for (const std::string& n : add) {
    // A name that cannot be written in the file's encoding aborts the whole edit before anything
    // is written.
    auto enc = encodeName(n, text.encoding);
    if (!enc) return fail_wrap("写回 addonlist.txt 失败：", enc.error());
    added.push_back("\t\"" + *enc + "\"\t\t\"1\"");
  }
  // All new lines go in at one index, so they keep the order of names.
  text.lines.insert(text.lines.begin() + at, added.begin(), added.end());
  auto w = writeReaderToFile(joinLines(text.lines), file);
  if (w) util::logf("[addonlist] {}: registered {} package(s)", file.string(), added.size());
  return w;
}

Result<> removeLocked(const fs::path& file, const std::vector<std::string>& names) {
  std::error_code ec;
  bool exists = fs::exists(file, ec);
  // Only a definite "missing" skips the edit; when the existence check itself fails, the read
  // below reports the error.
  if (!ec && !exists) return {};
  auto bytes = util::read_file(file);
  if (!bytes) return fail_wrap("读取 addonlist.txt 失败：", bytes.error());
  std::set<std::string> drop = lowerSet(names);
  if (drop.empty()) return {};

  ListText text = splitList(*bytes);
  std::vector<std::string> kept;
  kept.reserve(text.lines.size());
  size_t dropped = 0;
  for (std::string& line : text.lines) {
    auto n = lineName(line, text.encoding);
    if (n && drop.count(lowerName(*n))) {
      ++dropped;
      continue;
    }
    kept.push_back(std::move(line));
  }
  // Nothing is written when no line matched.
  if (dropped == 0) return {};
  auto w = writeReaderToFile(joinLines(kept), file);
  if (w) util::logf("[addonlist] {}: removed {} line(s)", file.string(), dropped);
  return w;
}

// The match is case-insensitive, and the decoded name is returned.
std::string firstEntryNameOf(const fs::path& file, const std::vector<std::string>& skip) {
  auto bytes = util::read_file(file);
  if (!bytes) return "";
  std::set<std::string> skipLower = lowerSet(skip);
  ListText text = splitList(*bytes);
  for (const std::string& line : text.lines) {
    auto n = lineName(line, text.encoding);
    if (n && !skipLower.count(lowerName(*n))) return *n;
  }
  return "";
}

}  // namespace

Result<fs::path> addonListPath(std::string_view gamePath) {
  auto dir = steam::gameExeDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  return fs::path(*dir) / "left4dead2" / "addonlist.txt";
}

Result<std::string> readAddonListBlock(const fs::path& listFile) {
  auto bytes = util::read_file(listFile);
  if (!bytes)
    return fail("无法读取 addonlist.txt：" + bytes.error().message + "（路径：" + listFile.string() + "）");
  std::string text = std::move(*bytes);
  // The text is decoded only when it is not valid UTF-8; when GBK decoding fails, the raw bytes
  // are kept.
  if (!detail::validUTF8(text))
    if (auto decoded = detail::gbkToUTF8(text)) text = std::move(*decoded);
  size_t open = text.find('{');
  size_t close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || open >= close)
    return fail("addonlist.txt 格式不正确：找不到有效的 {} 块");
  // The braces are excluded: "{x}" gives "x".
  return text.substr(open + 1, close - open - 1);
}

std::vector<AddonListRow> addonListRows(std::string_view block) {
  std::vector<AddonListRow> rows;
  size_t at = 0;
  // Using <= lets a last line without a line feed be read; an empty block gives one empty line and
  // no rows.
  while (at <= block.size()) {
    size_t end = block.find('\n', at);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(at, end - at);
    at = end + 1;
    size_t q1 = line.find('"');
    if (q1 == std::string_view::npos) continue;
    size_t q2 = line.find('"', q1 + 1);
    if (q2 == std::string_view::npos) continue;
    size_t last = line.rfind('"');
    // With exactly two quotes, prev is q1, so the name and the flag come from the same quoted
    // text.
    size_t prev = line.rfind('"', last - 1);
    if (prev == std::string_view::npos) continue;
    // Enabled only when the value is exactly "1"; unlike parseAddonListEntry there is no trimming,
    // so " 1" counts as off.
    rows.push_back({std::string(line.substr(q1 + 1, q2 - q1 - 1)),
                    last - prev == 2 && line[prev + 1] == '1'});
  }
  return rows;
}

std::vector<std::string> addonListOrder(const fs::path& listFile) {
  std::vector<std::string> out;
  auto bytes = util::read_file(listFile);
  if (!bytes) return out;
  ListText text = splitList(*bytes);
  for (const std::string& line : text.lines) {
    auto e = parseAddonListEntry(line);
    // Only enabled entries are listed, using the trimmed flag test of parseAddonListEntry.
    if (e && e->enabled) out.push_back(decodeName(e->name, text.encoding));
  }
  return out;
}

std::string firstAddonListEntryName(const fs::path& listFile, const std::vector<std::string>& skip) {
  return firstEntryNameOf(listFile, skip);
}

Result<> registerAddonListEntries(std::string_view gamePath, const std::vector<std::string>& names,
                                  const std::vector<std::string>& before) {
  // Empty input returns before the path is resolved or the lock is taken.
  if (gamePath.empty() || names.empty()) return {};
  auto file = addonListPath(gamePath);
  // When the game folder cannot be resolved, the result is success with no change.
  if (!file) return {};  // no game folder, so no list to register in
  std::lock_guard lock(editLock());
  return registerLocked(*file, names, before);
}

Result<> removeAddonListEntries(std::string_view gamePath, const std::vector<std::string>& names) {
  if (gamePath.empty() || names.empty()) return {};
  auto file = addonListPath(gamePath);
  if (!file) return {};
  std::lock_guard lock(editLock());
  return removeLocked(*file, names);
}

Result<> ensureAddonListFirst(std::string_view gamePath, const std::vector<std::string>& names) {
  if (gamePath.empty() || names.empty()) return {};
  auto file = addonListPath(gamePath);
  if (!file) return {};
  std::lock_guard lock(editLock());
  // The anchor is read under the same lock before removal. For the list a, b, c and names {c}, the
  // anchor is a, and the result is c, a, b. When only the given names are listed, registering
  // places them as it normally does.
  std::string first = firstEntryNameOf(*file, names);
  // A removal failure stops here; if registering fails afterwards, the names stay removed.
  if (auto r = removeLocked(*file, names); !r) return r;
  return registerLocked(*file, names, first.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{first});
}

Result<> replaceAddonList(const fs::path& listFile, std::string_view bytes) {
  // Taking the edit lock keeps a whole-list save from interleaving with the read-change-replace of
  // an edit.
  std::lock_guard lock(editLock());
  return writeReaderToFile(bytes, listFile);
}

}  // namespace quivlet::addonlist
