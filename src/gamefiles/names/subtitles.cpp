/*
 * Replaces character names in the game's subtitles and stores the compiled result loose in the
 * content folder's resource folder. A language's caption source comes from pak01_dir.vpk,
 * buildSubtitleReplacements maps old names to new, replaceSubtitleNames rewrites the text after
 * each line's key, and compileSubtitles compiles it. writeSubtitleOverrides keeps the game's file
 * or an empty marker the first time a file is overridden, and restoreSubtitleOverrides undoes
 * everything from those markers alone. applyGameNames restores before it writes, so each backup
 * holds the game's own file.
 */
#include "gamefiles/names/subtitles.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>

#include "addon/vpk/vpk.h"
#include "gamefiles/captions/captions.h"
#include "steam/text.h"
#include "util/files.h"

namespace quivlet::names {

namespace fs = std::filesystem;

namespace {

// True for letters, digits and underscore only, and for an empty string; it picks the names that
// get \b, which RE2 defines on ASCII word characters, so "Nick" gets it and a name in another
// script does not.
bool asciiWord(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string errText(const std::error_code& ec) { return ec.message(); }

}  // namespace

// A missing archive and a missing or unreadable entry both give nothing.
std::optional<std::string> readSubtitleSource(const fs::path& contentDir,
                                              std::string_view language) {
  auto archive = contentDir / "pak01_dir.vpk";
  std::error_code ec;
  if (!fs::exists(archive, ec)) return std::nullopt;
  auto bytes =
      vpk::readOneVPKFile(archive.string(), "resource/subtitles_" + std::string(language) + ".txt");
  if (!bytes) return std::nullopt;
  return captions::decodeLocalizedText(*bytes);
}

// Example: when the English token and the code are the same word, the code is skipped as already
// claimed, and a later character naming that word keeps the earlier replacement.
replacementMap buildSubtitleReplacements(const nameEdits& edits, const tokenMap& gameNames,
                                         const tokenMap& englishNames) {
  replacementMap out;
  for (const auto& c : gameCharacters()) {
    auto e =
        std::find_if(edits.begin(), edits.end(), [&](const auto& p) { return p.first == c.id; });
    if (e == edits.end()) continue;
    std::string newName(steam::trimSpace(e->second));
    if (newName.empty()) continue;
    auto token = [&](const tokenMap& m) {
      auto it = m.find(c.primary);
      return it == m.end() ? std::string() : it->second;
    };
    for (const std::string& cand : {token(gameNames), token(englishNames), c.code}) {
      std::string old(steam::trimSpace(cand));
      if (old.empty() || old == newName || out.contains(old)) continue;
      out.emplace(old, newName);
    }
  }
  return out;
}

std::string replaceSubtitleNames(std::string_view text, const replacementMap& replacements) {
  if (replacements.empty()) return std::string(text);
  std::vector<std::pair<std::string, std::string>> order(replacements.begin(), replacements.end());
  // RE2 tries alternatives left to right, so a longer name must come before any shorter name that
  // is its prefix; equal lengths sort by text so the pattern does not depend on the map's order.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() > b.first.size() : a.first < b.first;
  });
  // One capture group per old name tells which alternative matched.
  std::string pattern;
  for (const auto& [old, _] : order) {
    if (!pattern.empty()) pattern += '|';
    std::string lit = RE2::QuoteMeta(old);
    pattern += asciiWord(old) ? "(\\b" + lit + "\\b)" : "(" + lit + ")";
  }
  RE2::Options opt;
  opt.set_case_sensitive(false);
  opt.set_log_errors(false);
  RE2 re(pattern, opt);
  // An unusable pattern leaves the text as it was.
  if (!re.ok()) return std::string(text);
  // Slot 0 is the whole match, slot i the group of order[i-1].
  std::vector<re2::StringPiece> groups(order.size() + 1);

  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view cr;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      cr = "\r";
    }
    // Lines whose first non-blank character is not a quote, or whose key never closes, are copied
    // unchanged with their CR.
    size_t q = line.find_first_not_of(" \t");
    size_t close = q != std::string_view::npos && line[q] == '"' ? line.find('"', q + 1)
                                                                 : std::string_view::npos;
    if (close == std::string_view::npos) {
      out.append(line).append(cr);
    } else {
      // The key keeps its exact text, so token names never change.
      out.append(line.substr(0, close + 1));
      size_t pos = close + 1;
      while (pos <= line.size() && re.Match(line, pos, line.size(), RE2::UNANCHORED, groups.data(),
                                            static_cast<int>(groups.size()))) {
        size_t at = static_cast<size_t>(groups[0].data() - line.data());
        out.append(line.substr(pos, at - pos));
        // The first group that took part names the alternative whose new name is written.
        size_t g = 1;
        while (g < groups.size() && groups[g].data() == nullptr) ++g;
        if (g < groups.size())
          out.append(order[g - 1].second);
        else
          out.append(groups[0].data(), groups[0].size());
        // A zero-length match would stall the loop, so it moves on one character and copies it.
        pos = at + std::max<size_t>(groups[0].size(), 1);
        if (groups[0].empty()) out.append(line.substr(at, 1));
      }
      if (pos < line.size()) out.append(line.substr(pos));
      out.append(cr);
    }
    // No LF is added after the last piece, so the input's final line break, or its absence, is
    // kept.
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

Result<std::string> compileSubtitles(std::string_view text) {
  auto src = captions::parseCaptionSource(text);
  if (!src) return fail("字幕编译失败: " + src.error().message);
  auto out = captions::compileCaptions(*src);
  if (!out) return fail("字幕编译失败: " + out.error().message);
  return out;
}

// An error while checking counts as absent.
bool subtitleOverridden(const fs::path& contentDir, std::string_view fileName) {
  std::error_code ec;
  auto base = contentDir / "resource" / std::string(fileName);
  return fs::exists(base.string() + kSubtitleBackupSuffix, ec) ||
         fs::exists(base.string() + kSubtitleCreatedSuffix, ec);
}

// Once a .bak or .new marker exists, later calls only rewrite the file, so the backup keeps the
// game's version. A failure stops the loop with earlier files written; applyGameNames then
// restores them.
Result<> writeSubtitleOverrides(const fs::path& contentDir,
                                const std::unordered_map<std::string, std::string>& overrides) {
  if (overrides.empty()) return {};
  auto dir = contentDir / "resource";
  if (auto ok = util::make_dirs(dir); !ok) return fail_wrap("创建游戏字幕目录失败: ", ok.error());
  for (const auto& [name, bytes] : overrides) {
    auto target = dir / name;
    fs::path backup = target.string() + kSubtitleBackupSuffix;
    fs::path created = target.string() + kSubtitleCreatedSuffix;
    std::error_code ec;
    bool marked = fs::exists(backup, ec) || fs::exists(created, ec);
    if (!marked) {
      if (fs::exists(target, ec)) {
        auto old = util::read_file(target);
        if (!old) return fail_wrap("读取字幕原文件失败: ", old.error());
        if (auto ok = util::write_file_atomic(backup, *old); !ok)
          return fail_wrap("备份字幕原文件失败: ", ok.error());
      } else if (auto ok = util::write_file_atomic(created, ""); !ok) {
        return fail_wrap("备份字幕原文件失败: ", ok.error());
      }
    }
    if (auto ok = util::write_file_atomic(target, bytes); !ok)
      return fail_wrap("覆盖游戏字幕失败: ", ok.error());
  }
  return {};
}

Result<> restoreSubtitleOverrides(const fs::path& contentDir) {
  auto dir = contentDir / "resource";
  std::error_code ec;
  // No resource folder means nothing was overridden.
  if (!fs::exists(dir, ec)) return {};
  // Entries are gathered first, so deleting files cannot disturb the directory walk.
  std::vector<fs::path> entries;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(fmt::format("读取 {} 失败：{}", dir.string(), errText(ec)));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(fmt::format("读取 {} 失败：{}", dir.string(), errText(ec)));
    if (!it->is_directory(ec)) entries.push_back(it->path());
  }
  std::optional<Error> first;
  auto note = [&](Error e) {
    if (!first) first = std::move(e);
  };
  // Any file ending in either suffix is handled, not only subtitles.
  for (const auto& p : entries) {
    std::string s = p.string();
    if (s.ends_with(kSubtitleBackupSuffix)) {
      fs::path target = s.substr(0, s.size() - std::string_view(kSubtitleBackupSuffix).size());
      auto bytes = util::read_file(p);
      if (!bytes) {
        note(bytes.error());
        continue;
      }
      // A failed copy keeps the backup, so a later restore can try again.
      if (auto ok = util::write_file_atomic(target, *bytes); !ok) {
        note(ok.error());
        continue;
      }
      if (!fs::remove(p, ec) && ec) note(Error{fmt::format("删除 {} 失败：{}", s, errText(ec))});
    } else if (s.ends_with(kSubtitleCreatedSuffix)) {
      fs::path target = s.substr(0, s.size() - std::string_view(kSubtitleCreatedSuffix).size());
      // A target already gone gives false with no error, so the marker is still removed; a real
      // error keeps the marker for a later call.
      if (!fs::remove(target, ec) && ec) {
        note(Error{fmt::format("删除 {} 失败：{}", target.string(), errText(ec))});
        continue;
      }
      if (!fs::remove(p, ec) && ec) note(Error{fmt::format("删除 {} 失败：{}", s, errText(ec))});
    }
  }
  if (first) return std::unexpected(*first);
  return {};
}

}  // namespace quivlet::names
