// Merged game fonts: the chosen font plus the Chinese characters it lacks, taken from the
// system's Simplified-Chinese face, under a family name of its own, in the game folder's
// "fonts" folder. The glyph work is done by the merge tool (tools/fontmerge/fontmerge.py on
// the system's fontTools); this module finds the faces, runs the tool, checks its result
// and keeps the manifest of what it wrote.
//
// Manifest: <game folder>/fonts/.tovanel-fonts.json, two-space indented JSON + "\n":
//   {"version": 1, "files": [{"path": <file name>, "sha256", "family", "size"}, …]}
// A missing manifest reads as version 1 with no files.
//
// Merge tool request (a temporary "tovanel-fontmerge-req-*.json", deleted afterwards):
//   {"primary": {"path", "faceIndex"}, "fallback": {"path", "faceIndex"}, "output", "familyName"}
// Result: one JSON object on the tool's standard output ("success", "familyName", "sha256",
// "size", "error", …). The tool is started as <python> <tool> --request <file> with
// PYTHONUTF8=1 and PYTHONIOENCODING=utf-8, and killed on cancellation or after the timeout.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.h"

namespace quivlet::fonts {

inline constexpr char kMergedPrefix[] = "TQVL_Merged_";
inline constexpr char kFontManifestName[] = ".tovanel-fonts.json";
inline constexpr char kFontMergeEvent[] = "fontmerge:progress";

// 64-bit FNV-1a over the bytes, from 0x14650FB0739D0383; lower-case hex, at least 8 digits.
std::string simpleHashString(std::string_view text);
// "TQVL_Merged_" + safe base + "_" + hash (see the .cpp for the exact rule).
std::string fontMergeFamilyName(std::string_view target);
// <game folder>/fonts/<safe merged family>.ttf
std::filesystem::path fontMergeOutputPath(const std::filesystem::path& gameDir, std::string_view merged);

struct FontFaceSource {
  std::string Path;
  uint32_t FaceIndex = 0;
  bool operator==(const FontFaceSource&) const = default;
};

struct fontFaceCandidate {
  std::string path;
  uint32_t faceIndex = 0;
  std::string subfamily;
  int weight = 0;
  bool variable = false;
};
bool isRegularSubfamily(std::string_view subfamily);
// Whether `a` is strictly better than `b`: static over variable, regular over other
// subfamilies, weight nearer 400 (unknown = distance 400), then the smaller path.
bool betterFontFace(const fontFaceCandidate& a, const fontFaceCandidate& b);

// The best face whose English family equals the name (case-insensitive) under the folders.
// Errors: "未指定字体名", "未在系统中找到字体 %q".
Result<FontFaceSource> locateFontFaceSource(std::string_view name,
                                            const std::vector<std::filesystem::path>& folders);

// The Simplified-Chinese face to take missing characters from: the first family of
// kChineseFallbackFamilies found under the folders, else fontconfig's choice for
// "sans-serif:lang=zh-cn" (when `askFontconfig`).
extern const std::vector<std::string> kChineseFallbackFamilies;
Result<FontFaceSource> locateChineseFallback(const std::vector<std::filesystem::path>& folders,
                                             bool askFontconfig = true);

struct fontMergeManifestFile {
  std::string path, sha256, family;
  int64_t size = 0;
};
struct fontMergeManifest {
  int version = 1;
  std::vector<fontMergeManifestFile> files;
};
Result<fontMergeManifest> readFontMergeManifest(const std::filesystem::path& fontsDir);
Result<> writeFontMergeManifest(const std::filesystem::path& fontsDir, const fontMergeManifest& m);

// Removes merged fonts no longer wanted: entries named in `keep` stay; entries whose file is
// gone are dropped; existing files named "TQVL_Merged_*" are deleted and dropped; others stay.
void cleanupStaleFontMergeFiles(const std::filesystem::path& fontsDir, const std::set<std::string>& keep);
// Deletes the listed "TQVL_Merged_*" files, the manifest, and the fonts folder when empty.
void removeFontMergeArtifacts(const std::filesystem::path& gameDir);

// Where the shipped merge tool is: $QUIVLET_FONTMERGE, beside the executable
// ("tovanel-quivlet-fontmerge" or "fontmerge.py"), <prefix>/libexec/tovanel-quivlet/
// fontmerge.py of an installation, else in the source tree; empty when none exists.
std::filesystem::path fontMergeToolPath();
// The interpreter: $QUIVLET_PYTHON, else /usr/bin/python3 (Debian's, with its fontTools),
// else "python3" from PATH.
std::string fontMergePython();

struct FontMergeOptions {
  std::vector<std::string> toolCommand;          // empty: {fontMergePython(), fontMergeToolPath()}
  std::vector<std::filesystem::path> folders;    // empty: fontFolders()
  bool askFontconfig = true;                      // for the Chinese face, after the known names
  const std::atomic<bool>* cancel = nullptr;      // the application is stopping
  std::chrono::milliseconds timeout{300'000};
  std::function<void(const std::string& stage, const std::string& message)> progress;
};

// Runs the tool on a request; the parsed result on success.
Result<nlohmann::json> runFontMerge(const nlohmann::json& request, const FontMergeOptions& opt);

// Merges the target family with the Chinese face into the game folder's "fonts" folder and
// records it in the manifest; returns the merged family name. An existing non-empty merged
// file is reused (stage "cache").
Result<std::string> mergeGameFonts(const std::filesystem::path& gameDir, std::string_view target,
                                   const FontMergeOptions& opt);

}  // namespace quivlet::fonts
