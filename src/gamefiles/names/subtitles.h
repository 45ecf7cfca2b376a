// Subtitle names: the game's caption source (resource/subtitles_<lang>.txt in the main
// archive) with the old character names replaced, compiled by our own caption compiler and
// placed loose as content folder / resource / subtitles_<lang>.dat.
//
// Files the overrides leave in content folder / resource, per overridden file F:
//   F                                 the compiled captions we wrote
//   F.ovnq-character-names.bak        the game's own F, when F existed before the first
//                                     override; made once, never replaced
//   F.ovnq-character-names.new        empty marker: F did not exist before the first
//                                     override (the usual case: the game's compiled
//                                     captions live in its archive), so restoring deletes F
// Restoring consumes both kinds and leaves the folder as it was before the first override.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gamefiles/names/names.h"
#include "util/error.h"

namespace quivlet::names {

inline constexpr char kSubtitleBackupSuffix[] = ".ovnq-character-names.bak";
inline constexpr char kSubtitleCreatedSuffix[] = ".ovnq-character-names.new";

using replacementMap = std::unordered_map<std::string, std::string>;  // old name → new name

// The decoded caption source of a language from the main archive, or nothing.
std::optional<std::string> readSubtitleSource(const std::filesystem::path& contentDir,
                                              std::string_view language);
// For each edited character in table order: its primary token in the game-language names,
// the same in the English names, its default name and its code, each trimmed; empty ones,
// ones equal to the new name and ones already claimed are skipped.
replacementMap buildSubtitleReplacements(const nameEdits& edits, const tokenMap& gameNames,
                                         const tokenMap& englishNames);
// Longest old name first, case-insensitive, word boundaries for ASCII-word names only;
// only the text after each line's key changes.
std::string replaceSubtitleNames(std::string_view text, const replacementMap& replacements);
// Compiles a caption source text. Error: "字幕编译失败: %v".
Result<std::string> compileSubtitles(std::string_view text);
// Writes file name → bytes into content folder / resource, with backups or markers made
// once. Errors: "创建游戏字幕目录失败: %w", "读取字幕原文件失败: %w",
// "备份字幕原文件失败: %w", "覆盖游戏字幕失败: %w".
Result<> writeSubtitleOverrides(const std::filesystem::path& contentDir,
                                const std::unordered_map<std::string, std::string>& overrides);
// Puts back every backed-up file and deletes every file we created. The walk goes on past
// failures; the first one is returned. A missing resource folder is success.
Result<> restoreSubtitleOverrides(const std::filesystem::path& contentDir);
// Whether the file in content folder / resource carries our override.
bool subtitleOverridden(const std::filesystem::path& contentDir, std::string_view fileName);

}  // namespace quivlet::names
