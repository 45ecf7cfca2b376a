// Reading the game's names and turning requested names into token edits.
#include <re2/re2.h>

#include "addon/vpk/vpk.h"
#include "gamefiles/names/names.h"
#include "steam/text.h"

namespace quivlet::names {

namespace {

// Counts every byte that is not a continuation byte, so "é" (two bytes) counts as 1.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

tokenMap readLocalizedGameNames(const std::filesystem::path& contentDir,
                                std::string_view language) {
  tokenMap out;
  auto archive = contentDir / "pak01_dir.vpk";
  std::error_code ec;
  // Without the main archive, the result is empty.
  if (!std::filesystem::exists(archive, ec)) return out;
  // l4d360ui is read first and left4dead2 second, so the second file's values overwrite the
  // first's.
  for (std::string base : {"l4d360ui_", "left4dead2_"}) {
    base += language;
    // .res is tried only when .txt cannot be read; the break stops after the first file found.
    for (const char* ext : {".txt", ".res"}) {
      auto bytes = vpk::readOneVPKFile(archive.string(), "resource/" + base + ext);
      if (!bytes) continue;
      for (auto& [k, v] : parseResTokens(*bytes)) out[k] = v;
      break;
    }
  }
  return out;
}

// The primary token's value, trimmed; the English code is used when it is missing or blank.
std::string nameInEffect(const gameCharacter& c, const tokenMap& names) {
  if (auto it = names.find(c.primary); it != names.end()) {
    std::string v(steam::trimSpace(it->second));
    if (!v.empty()) return v;
  }
  return c.code;
}

Result<> validateGameName(std::string_view name) {
  if (name.empty()) return fail("名称不能为空");
  // The limit counts code points, not bytes.
  if (codePoints(name) > 32) return fail("名称过长（最多 32 个字符）");
  // These characters would break the quoted token and state files.
  if (name.find_first_of("\"\\\r\n{}") != std::string_view::npos)
    return fail("名称不能包含引号、反斜杠、大括号或换行");
  return {};
}

Result<> validateNameEdits(const std::map<std::string, std::string>& requested) {
  for (const auto& c : gameCharacters()) {
    auto it = requested.find(c.id);
    if (it == requested.end()) continue;
    std::string_view name = steam::trimSpace(it->second);
    // Blank requests are skipped, not refused.
    if (name.empty()) continue;
    // The error is prefixed with the character's English name.
    if (auto ok = validateGameName(name); !ok) return fail_wrap(c.code + "：", ok.error());
  }
  return {};
}

nameEdits effectiveNameEdits(const std::map<std::string, std::string>& requested,
                             const tokenMap& names) {
  nameEdits out;
  for (const auto& c : gameCharacters()) {
    auto it = requested.find(c.id);
    if (it == requested.end()) continue;
    std::string name(steam::trimSpace(it->second));
    // Only names that differ from the one in effect are kept, in table order.
    if (!name.empty() && name != nameInEffect(c, names)) out.emplace_back(c.id, name);
  }
  return out;
}

bool replaceNameInText(std::string& text, std::string_view oldName, std::string_view newName) {
  if (text.empty() || oldName.empty() || oldName == newName) return false;
  // If the old name occurs with its exact case, only those exact occurrences are replaced. The
  // case-insensitive regex is used only when there is none.
  if (text.find(oldName) != std::string::npos) {
    std::string out;
    size_t pos = 0;
    for (size_t at; (at = text.find(oldName, pos)) != std::string::npos; pos = at + oldName.size())
      out.append(text, pos, at - pos).append(newName);
    out.append(text, pos);
    text = std::move(out);
    return true;
  }
  RE2::Options opt;
  opt.set_case_sensitive(false);
  opt.set_log_errors(false);
  RE2 re(RE2::QuoteMeta(oldName), opt);
  if (!re.ok()) return false;
  std::string rewrite;
  for (char c : newName) {
    if (c == '\\') rewrite += '\\';
    rewrite += c;
  }
  return RE2::GlobalReplace(&text, re, rewrite) > 0;
}

Result<tokenEditResult> applyNameEdits(const tokenMap& names, const nameEdits& edits) {
  tokenEditResult r;
  for (const auto& c : gameCharacters()) {
    // Only the first edit listed for each character is used.
    auto e =
        std::find_if(edits.begin(), edits.end(), [&](const auto& p) { return p.first == c.id; });
    if (e == edits.end()) continue;
    // The value is validated as given here, without trimming.
    if (auto ok = validateGameName(e->second); !ok) return fail_wrap(c.code + "：", ok.error());
    std::string old = nameInEffect(c, names);
    if (old == e->second) continue;
    // The primary token takes the new name whole; the extra tokens only have the old name replaced
    // inside them.
    r.tokens[c.primary] = e->second;
    for (const auto& token : c.extra) {
      auto it = names.find(token);
      if (it == names.end() || it->second.empty()) continue;
      std::string text = it->second;
      // An extra token is written only when it contains the old name.
      if (replaceNameInText(text, old, e->second)) r.tokens[token] = text;
    }
    // changed counts characters, not tokens.
    ++r.changed;
  }
  return r;
}

}  // namespace quivlet::names
