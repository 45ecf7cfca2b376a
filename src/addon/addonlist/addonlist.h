// The game's add-on list, left4dead2/addonlist.txt: which packages of the add-ons folder
// the game loads, in order, with an on/off flag each. Edited in place line by line: every
// line an edit does not touch keeps its bytes, and the file keeps its text encoding.
//
// File format, as read and written here
// -------------------------------------
//
//   "AddonList"                        header line
//   {                                  only the first '{' and the last '}' of the whole
//   \t"my_map.vpk"\t\t"1"              text matter for the validity check
//   \t"workshop\123456.vpk"\t\t"0"     workshop packages: name starts with workshop\ (or
//   }                                  workshop/, any case); the game lists them last
//
//   line     bytes up to a line feed; a carriage return before it belongs to the line and
//            is kept. New lines are written as \t"<name>"\t\t"1" with no carriage return.
//   entry    a line with at least four double quotes: the first quoted string is the
//            package name (relative to the add-ons folder), the last one the flag; the
//            flag "1" (white space around it ignored) means enabled. A line with only two
//            quotes is not an entry: it is never matched, removed or counted.
//   encoding UTF-8 when the bytes are valid UTF-8, else GBK. Names are compared in their
//            decoded form; new lines are written in the file's encoding. Lines are never
//            re-encoded: a GBK file keeps its bytes exactly (the delimiters '"' and LF
//            never occur inside a GBK character). A file that is neither is edited as
//            raw bytes.
//
// Names with a picture extension (.jpg .jpeg .png .gif .webp, any case) are companion
// images of packages and never registered.
//
// Concurrency: every edit reads, changes and replaces the whole file; edits from all
// threads of the process are serialised by one lock, so each starts from the result of
// the one before. Replacing goes through "<file>.tmp" and a rename.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/file_writer.h"

namespace quivlet::addonlist {

// ---- lines ----

// The name between the first two quotes of a line with at least four quotes.
std::optional<std::string> parseAddonListLine(std::string_view line);

struct addonListEntry {
  std::string name;
  bool enabled = false;  // the text between the last two quotes, trimmed, is "1"
};
std::optional<addonListEntry> parseAddonListEntry(std::string_view line);

// Index of the first entry line whose name is a workshop name, or -1.
int firstWorkshopLine(const std::vector<std::string>& lines);
// Index of the last line holding a '}', or -1.
int closingBraceLine(const std::vector<std::string>& lines);
// Whether a package name lies in the workshop folder ("workshop\" or "workshop/", any case).
bool isWorkshopAddonName(std::string_view name);
// Whether a name has a companion picture extension.
bool isAddonImageName(std::string_view name);

// ---- the file ----

// content folder / "addonlist.txt" of a game executable path; errors of gameExeDir.
Result<std::filesystem::path> addonListPath(std::string_view gamePath);

// The text between the outer braces of an addonlist.txt, decoded from GBK when it is not
// UTF-8. Errors: "无法读取 addonlist.txt：<reason>（路径：<file>）",
// "addonlist.txt 格式不正确：找不到有效的 {} 块".
Result<std::string> readAddonListBlock(const std::filesystem::path& listFile);

// The rows of that block as the add-on list shows them: the first quoted text of every
// line that has a closing quote pair after it, enabled when that last quoted value is
// exactly "1".
struct AddonListRow {
  std::string name;
  bool enabled = false;
};
std::vector<AddonListRow> addonListRows(std::string_view block);

// The names of the enabled entries in file order; empty when the file cannot be read.
std::vector<std::string> addonListOrder(const std::filesystem::path& listFile);

// The first entry's name whose lower-cased form is not one of skip (lower-cased); empty
// when the file cannot be read or there is none.
std::string firstAddonListEntryName(const std::filesystem::path& listFile,
                                    const std::vector<std::string>& skip);

// Adds the names that are not yet present (exact comparison), enabled, before the first
// entry named in before (any case), else before the first workshop entry, else before the
// last line holding '}'. Empty names and pictures are skipped. A missing or unreadable
// file is left alone without error.
// Errors: "addonlist.txt 格式不正确：找不到有效的 {} 块",
//         "addonlist.txt 格式不正确：找不到结尾的 } 行", "写回 addonlist.txt 失败：%w",
//         and the replacement's own error.
Result<> registerAddonListEntries(std::string_view gamePath, const std::vector<std::string>& names,
                                  const std::vector<std::string>& before = {});

// Drops every entry line whose name matches one of names (any case). A missing file is
// left alone; nothing is written when no line matched.
// Errors: "读取 addonlist.txt 失败：%w", "写回 addonlist.txt 失败：%w", the replacement's.
Result<> removeAddonListEntries(std::string_view gamePath, const std::vector<std::string>& names);

// Moves the names to the top of the list, enabled: removes them, then registers them
// before the first other entry (or, when there is none, as registering places them).
Result<> ensureAddonListFirst(std::string_view gamePath, const std::vector<std::string>& names);

// Replaces the whole list with bytes (the catalogue's save), under the same lock as the
// edits above, so a save and an install never interleave. Errors: the replacement's.
Result<> replaceAddonList(const std::filesystem::path& listFile, std::string_view bytes);

// ---- replacing a file ----

// Writes the source to path + ".tmp" (created or truncated, mode 0666 before the umask, a
// link under that name replaced rather than followed) with write_file_atomic: on any failure
// the temporary file is removed and path is untouched. Error texts name the step and path:
// "<op> <path>: <reason>"; a failing source's error comes back unchanged.
Result<> writeReaderToFile(const util::ByteSource& source, const std::filesystem::path& path);
Result<> writeReaderToFile(std::string_view bytes, const std::filesystem::path& path);
Result<> writeReaderToFile(std::istream& in, const std::filesystem::path& path);

}  // namespace quivlet::addonlist
