// Character names: renaming the game's eight survivors and eight special infected.
//
// Interface names come from the game's localisation tokens and are overridden by an add-on
// package of our own, addons/ovnq-character-names.vpk, registered in addonlist.txt:
//
//   addoninfo.txt                        fixed text (kNameAddonInfo), CRLF lines
//   ovnq-names-state.txt                 UTF-8, CRLF lines, the last included:
//                                          "OVNQCharacterNames"
//                                          {
//                                          \t"replace_hud"\t\t"1"
//                                          \t"replace_subtitles"\t\t"0"
//                                          \t"<id>"\t\t"<requested name, escaped>"   one per
//                                          request
//                                          }
//   resource/closecaption_<lang>.txt     token file, UTF-16LE with byte order mark:
//                                          "lang"
//                                          {
//                                          \t"Language"\t"<Token>"
//                                          \t"Tokens"
//                                          \t{
//                                          \t\t"<token>"\t\t"<text>"          sorted by name
//                                          \t}
//                                          }
//   resource/closecaption_english.txt    the same for english, when the game language is
//                                        another one and the English names change
//
// Subtitles are rewritten and compiled into loose files in the content folder's resource
// folder (subtitles.h). The game's main archive is only read, never changed.
//
// The game language comes from Steam's registry.vdf:
//   "Registry" { "HKCU" { "Software" { "Valve" { "Steam" { "language" "<code>" } } } } }
// (keys in any case), in ~/.steam/registry.vdf or the Flatpak Steam's copy.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/error.h"
#include "util/json_record.h"

namespace quivlet::desktop {
class FileManagerOpener;
}  // namespace quivlet::desktop

namespace quivlet::names {

inline constexpr char kNamePackageName[] = "ovnq-character-names.vpk";
inline constexpr char kNameStateFile[] = "ovnq-names-state.txt";

struct GameNameEdit {
  std::string ID;     // "id"
  std::string Value;  // "value"
};
template <class V>
void visit(V& v, GameNameEdit& r) {
  v("id", r.ID);
  v("value", r.Value);
}
QUIVLET_JSON_RECORD(GameNameEdit)

struct GameNameItem {
  std::string ID;     // "id"
  std::string Group;  // "group": "survivor" or "infected"
  std::string Code;   // "code": the English name
  std::string Value;  // "value": the name in effect
};
template <class V>
void visit(V& v, GameNameItem& r) {
  v("id", r.ID);
  v("group", r.Group);
  v("code", r.Code);
  v("value", r.Value);
}
QUIVLET_JSON_RECORD(GameNameItem)

struct GameNameState {
  std::string GameDir;                     // "gameDir": content folder
  std::string Language;                    // "language"
  bool Installed = false;                  // "installed"
  std::string AddonPath;                   // "addonPath"
  std::vector<std::string> TokenFiles;     // "tokenFiles"
  std::vector<std::string> SubtitleFiles;  // "subtitleFiles"
  bool ReplaceHUD = true;                  // "replaceHud"
  bool ReplaceSubtitles = false;           // "replaceSubtitles"
  std::vector<GameNameItem> Items;         // "items", table order
};
template <class V>
void visit(V& v, GameNameState& r) {
  v("gameDir", r.GameDir);
  v("language", r.Language);
  v("installed", r.Installed);
  v("addonPath", r.AddonPath);
  v("tokenFiles", r.TokenFiles);
  v("subtitleFiles", r.SubtitleFiles);
  v("replaceHud", r.ReplaceHUD);
  v("replaceSubtitles", r.ReplaceSubtitles);
  v("items", r.Items);
}
QUIVLET_JSON_RECORD(GameNameState)

struct gameCharacter {
  std::string id, group, code, primary;
  std::vector<std::string> extra;
};
// The sixteen characters in their fixed order.
const std::vector<gameCharacter>& gameCharacters();

using tokenMap = std::unordered_map<std::string, std::string>;
using nameEdits = std::vector<std::pair<std::string, std::string>>;  // (id, new name), table order

// ---- language ----
// The language code of a registry.vdf text: trimmed, lower-cased, korean → koreana; empty
// when the value is missing or blank.
std::string languageFromRegistryVDF(std::string_view text);
// The first language found in the candidate registry.vdf files, else "schinese".
std::string detectGameLanguage(const std::vector<std::filesystem::path>& registryFiles);
std::string detectGameLanguage();  // ~/.steam/registry.vdf, then the Flatpak Steam's
std::string gameNameLanguageToken(std::string_view language);
std::string languageDisplayName(std::string_view language);

// ---- text files ----
std::string escapeKeyValues(std::string_view s);
// Token lines of a decoded text; "[english]" keys skipped; the first occurrence wins.
tokenMap parseResTokens(std::string_view bytes);
std::string buildNameTokenFile(std::string_view language, const tokenMap& tokens);  // UTF-16LE+BOM
std::string buildNameStateFile(const std::map<std::string, std::string>& requested, bool hud,
                               bool subtitles);
extern const char kNameAddonInfo[];

// ---- names ----
// Tokens of resource/l4d360ui_<lang> then left4dead2_<lang> (.txt, else .res) of the main
// archive, the later file's values winning.
tokenMap readLocalizedGameNames(const std::filesystem::path& contentDir, std::string_view language);
std::string nameInEffect(const gameCharacter& c, const tokenMap& names);
Result<> validateGameName(std::string_view name);
Result<> validateNameEdits(const std::map<std::string, std::string>& requested);
nameEdits effectiveNameEdits(const std::map<std::string, std::string>& requested,
                             const tokenMap& names);
bool replaceNameInText(std::string& text, std::string_view oldName, std::string_view newName);
struct tokenEditResult {
  tokenMap tokens;
  int changed = 0;
};
Result<tokenEditResult> applyNameEdits(const tokenMap& names, const nameEdits& edits);

// ---- operations (the game executable's path first) ----
Result<GameNameState> getGameNameState(std::string_view gamePath);
Result<std::string> applyGameNames(std::string_view gamePath,
                                   const std::vector<GameNameEdit>& edits, bool replaceHUD,
                                   bool replaceSubtitles);
Result<std::string> removeGameNames(std::string_view gamePath);
Result<> openGameAddonsDir(std::string_view gamePath, desktop::FileManagerOpener& opener);

}  // namespace quivlet::names
