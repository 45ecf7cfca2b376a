// Reading the names state, applying and removing the names package and subtitle overrides.
#include <fmt/format.h>

#include "addon/addonlist/addonlist.h"
#include "addon/vpk/vpk.h"
#include "desktop/file_manager.h"
#include "gamefiles/names/names.h"
#include "gamefiles/names/subtitles.h"
#include "steam/discovery.h"
#include "steam/text.h"
#include "util/files.h"
#include "util/log.h"

namespace quivlet::names {

namespace fs = std::filesystem;

namespace {

// The content folder, its addons folder and the names package in it.
struct gameFolders {
  fs::path content, addons, package;
};

// For an executable directory /g this gives /g/left4dead2, /g/left4dead2/addons and that folder
// plus kNamePackageName; gameExeDir errors pass through unchanged.
Result<gameFolders> foldersOf(std::string_view gamePath) {
  auto dir = steam::gameExeDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  gameFolders f;
  f.content = fs::path(*dir) / "left4dead2";
  f.addons = f.content / "addons";
  f.package = f.addons / kNamePackageName;
  return f;
}

// The game language, then English unless it already is English, so nothing repeats: "schinese"
// gives {"schinese", "english"}, "english" gives {"english"}. The order decides which file wins
// where both are read.
std::vector<std::string> otherLanguages(const std::string& language) {
  std::vector<std::string> v = {language};
  if (language != "english") v.push_back("english");
  return v;
}

// {"a", "b"} gives "a；b"; no notes give "".
std::string joinNotes(const std::vector<std::string>& notes) {
  std::string s;
  for (const auto& n : notes) s += (s.empty() ? "" : "；") + n;
  return s;
}

// A package that is already gone counts as success, because fs::remove then reports false with no
// error code.
Result<> deletePackage(const fs::path& package) {
  std::error_code ec;
  if (!fs::remove(package, ec) && ec) return fail(ec.message());
  return {};
}

}  // namespace

// The state combines the game's localized names, the package's token files and state file, and the
// subtitle markers in the content folder.
Result<GameNameState> getGameNameState(std::string_view gamePath) {
  auto f = foldersOf(gamePath);
  if (!f) return std::unexpected(f.error());
  GameNameState st;
  st.GameDir = f->content.string();
  st.Language = detectGameLanguage();
  st.AddonPath = f->package.string();
  std::error_code ec;
  st.Installed = fs::exists(f->package, ec);
  // The game's localized names are the base; tokens found in the package are laid over them below.
  tokenMap names = readLocalizedGameNames(f->content, st.Language);
  std::vector<std::string> candidates;
  for (const auto& lang : otherLanguages(st.Language))
    candidates.push_back("closecaption_" + lang + ".txt");

  std::map<std::string, std::string> requested;
  if (st.Installed) {
    std::string pkg = f->package.string();
    // Keys other than the two switches are character ids with their saved names; an unreadable
    // state file leaves the switches at their defaults and no saved names.
    if (auto state = vpk::readOneVPKFile(pkg, kNameStateFile)) {
      for (const auto& [k, v] : parseResTokens(*state)) {
        std::string value(steam::trimSpace(v));
        if (k == "replace_hud")
          st.ReplaceHUD = value == "1";
        else if (k == "replace_subtitles")
          st.ReplaceSubtitles = value == "1";
        else
          requested[k] = value;
      }
    }
    std::vector<bool> found(candidates.size());
    // Walks backwards so English is merged first and the game language last, winning where both
    // define a token; found keeps the forward order for TokenFiles.
    for (size_t i = candidates.size(); i-- > 0;) {
      auto bytes = vpk::readOneVPKFile(pkg, "resource/" + candidates[i]);
      if (!bytes) continue;
      found[i] = true;
      for (const auto& [k, v] : parseResTokens(*bytes)) names[k] = v;
    }
    for (size_t i = 0; i < candidates.size(); ++i)
      if (found[i]) st.TokenFiles.push_back(candidates[i]);
  } else {
    // Without a package, every candidate is listed.
    st.TokenFiles = candidates;
  }
  for (const auto& lang : otherLanguages(st.Language)) {
    std::string file = "subtitles_" + lang + ".dat";
    if (subtitleOverridden(f->content, file)) st.SubtitleFiles.push_back(file);
  }
  for (const auto& c : gameCharacters()) {
    auto it = requested.find(c.id);
    // A saved non-empty name wins over the name worked out from the merged tokens.
    std::string value =
        it != requested.end() && !it->second.empty() ? it->second : nameInEffect(c, names);
    st.Items.push_back({c.id, c.group, c.code, value});
  }
  return st;
}

Result<std::string> applyGameNames(std::string_view gamePath,
                                   const std::vector<GameNameEdit>& edits, bool replaceHUD,
                                   bool replaceSubtitles) {
  auto f = foldersOf(gamePath);
  if (!f) return std::unexpected(f.error());
  std::error_code ec;
  if (!fs::exists(fs::path(std::string(gamePath)), ec))
    return fail("游戏路径无效: " + (ec ? ec.message() : std::string("文件不存在")));
  if (!fs::is_directory(f->content, ec)) return fail("未找到游戏目录: " + f->content.string());

  std::string language = detectGameLanguage();
  tokenMap gameNames = readLocalizedGameNames(f->content, language);
  tokenMap englishNames =
      language == "english" ? gameNames : readLocalizedGameNames(f->content, "english");
  std::map<std::string, std::string> requested;
  for (const auto& e : edits) requested[e.ID] = e.Value;
  // An empty result is handled as all names being default.
  nameEdits effective = effectiveNameEdits(requested, gameNames);

  // No edit to apply, so the game goes back to its own names: overrides are restored and any
  // package is removed.
  if (effective.empty()) {
    if (auto ok = restoreSubtitleOverrides(f->content); !ok)
      return fail_wrap("恢复字幕原文件失败: ", ok.error());
    if (!fs::exists(f->package, ec)) return std::string("名称没有变化，未生成 addon");
    if (auto ok = deletePackage(f->package); !ok)
      return fail_wrap("移除旧 addon 失败: ", ok.error());
    (void)addonlist::removeAddonListEntries(gamePath, {kNamePackageName});
    return std::string("当前名称均为默认值，已移除改名 addon，字幕已恢复");
  }
  // Validation runs only once something will be written.
  if (auto ok = validateNameEdits(requested); !ok) return std::unexpected(ok.error());
  if (!replaceHUD && !replaceSubtitles) return fail("击杀提示和字幕至少需要启用一项");

  // The state file lets getGameNameState read the switches and names back later.
  std::unordered_map<std::string, std::string> files = {
      {"addoninfo.txt", kNameAddonInfo},
      {kNameStateFile, buildNameStateFile(requested, replaceHUD, replaceSubtitles)}};
  if (replaceHUD) {
    auto own = applyNameEdits(gameNames, effective);
    if (!own) return std::unexpected(own.error());
    files["resource/closecaption_" + language + ".txt"] = buildNameTokenFile(language, own->tokens);
    // A non-English game gets an English token file only when the edits change at least one
    // English token.
    if (language != "english") {
      auto en = applyNameEdits(englishNames, effective);
      if (!en) return std::unexpected(en.error());
      if (en->changed > 0)
        files["resource/closecaption_english.txt"] = buildNameTokenFile("english", en->tokens);
    }
  }

  std::vector<std::string> notes;
  std::unordered_map<std::string, std::string> overrides;
  if (replaceSubtitles) {
    // One map serves both languages, since it holds old names from the game-language and the
    // English tokens.
    replacementMap replacements = buildSubtitleReplacements(effective, gameNames, englishNames);
    for (const auto& lang : otherLanguages(language)) {
      auto source = readSubtitleSource(f->content, lang);
      // A missing or failed language becomes a note, leaving the other language to go ahead.
      if (!source) {
        notes.push_back("缺少字幕源(" + lang + ")");
        continue;
      }
      auto compiled = compileSubtitles(replaceSubtitleNames(*source, replacements));
      if (!compiled) {
        util::logf("[names] subtitles {}: {}", lang, compiled.error().message);
        notes.push_back("字幕编译失败(" + lang + ")");
        continue;
      }
      overrides["subtitles_" + lang + ".dat"] = std::move(*compiled);
    }
    // With the HUD off, subtitles are the only output, so producing none fails the call, after
    // stale overrides are restored.
    if (!replaceHUD && overrides.empty()) {
      (void)restoreSubtitleOverrides(f->content);
      return fail("字幕未生成，且已关闭击杀提示替换：" + joinNotes(notes));
    }
  }

  if (auto ok = util::make_dirs(f->addons); !ok) return fail_wrap("创建 addons 目录失败: ", ok.error());

  // Subtitles: always start from the game's own files.
  bool overridesWritten = false;
  // When the HUD tokens are replaced, subtitle failures become logged notes and the package is
  // still written; otherwise they fail the call.
  auto subtitleProblem = [&](std::string_view context, std::string_view note,
                             const Error& e) -> Result<> {
    if (!replaceHUD) return fail_wrap(context, e);
    util::logf("[names] {}{}", context, e.message);
    notes.emplace_back(note);
    return {};
  };
  // Restoring first means backups are taken of the game's own files rather than of an earlier
  // override, and a language or switch no longer in use leaves no override behind.
  if (auto restored = restoreSubtitleOverrides(f->content); !restored) {
    if (auto r = subtitleProblem("恢复旧字幕文件失败: ", "字幕恢复失败", restored.error()); !r)
      return std::unexpected(r.error());
  } else if (!overrides.empty()) {
    // A partial write is undone before the failure is handled.
    if (auto written = writeSubtitleOverrides(f->content, overrides); !written) {
      (void)restoreSubtitleOverrides(f->content);
      if (auto r = subtitleProblem("写入字幕覆盖文件失败: ", "字幕覆盖失败", written.error()); !r)
        return std::unexpected(r.error());
    } else {
      overridesWritten = true;
    }
  }

  auto bytes = vpk::BuildVPK(files);
  // A build error and a write error share one failure path.
  Result<> wrote =
      bytes ? util::write_file_atomic(f->package, *bytes) : Result<>(std::unexpected(bytes.error()));
  if (!wrote) {
    // Only overrides this call wrote are undone.
    if (overridesWritten) (void)restoreSubtitleOverrides(f->content);
    return fail_wrap("写入 addon 失败: ", wrote.error());
  }
  (void)addonlist::registerAddonListEntries(gamePath, {kNamePackageName});

  std::string msg = fmt::format("已应用 {} 个角色名称（语言：{}）", effective.size(),
                                languageDisplayName(language));
  msg += replaceHUD ? "；击杀提示已替换" : "；击杀提示未替换";
  // "Not handled" means subtitles were enabled but no language produced an override, which only a
  // replaced HUD lets through.
  msg += !replaceSubtitles ? "；字幕未替换" : !overrides.empty() ? "；字幕已替换" : "；字幕未处理";
  msg += "，重启游戏后生效";
  if (!notes.empty()) msg += "（" + joinNotes(notes) + "）";
  return msg;
}

// Overrides are restored even when no package exists; that case returns a message, not an error.
Result<std::string> removeGameNames(std::string_view gamePath) {
  auto f = foldersOf(gamePath);
  if (!f) return std::unexpected(f.error());
  if (auto ok = restoreSubtitleOverrides(f->content); !ok)
    return fail_wrap("恢复字幕原文件失败: ", ok.error());
  std::error_code ec;
  if (!fs::exists(f->package, ec))
    return std::string("未发现由本工具生成的角色名称 addon（字幕已恢复）");
  if (auto ok = deletePackage(f->package); !ok) return fail_wrap("删除 addon 失败: ", ok.error());
  (void)addonlist::removeAddonListEntries(gamePath, {kNamePackageName});
  return std::string("已移除角色名称 addon，字幕已恢复，重启游戏后恢复默认名称");
}

// An absent addons folder fails here rather than reaching the opener.
Result<> openGameAddonsDir(std::string_view gamePath, desktop::FileManagerOpener& opener) {
  auto f = foldersOf(gamePath);
  if (!f) return std::unexpected(f.error());
  std::error_code ec;
  if (!fs::is_directory(f->addons, ec)) return fail("addons 目录不存在: " + f->addons.string());
  return opener.showFolder(f->addons.string());
}

}  // namespace quivlet::names
