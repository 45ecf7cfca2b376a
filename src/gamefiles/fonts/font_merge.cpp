/*
 * Builds a merged game font from a chosen family and a Chinese fallback face by running an
 * external merge tool. mergeGameFonts locates both faces in the font folders and names the result
 * after the target, with a hash. If that file already exists it returns at once; otherwise it
 * sends a JSON request to the tool through a temporary file. It then checks the family name the
 * tool reports and the one inside the written file. Finally it records the file in a JSON manifest
 * in the game's fonts folder, which cleanupStaleFontMergeFiles and removeFontMergeArtifacts later
 * use to remove only merged files.
 */
#include "gamefiles/fonts/font_merge.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "addon/vpk/vpk.h"
#include "gamefiles/fonts/font_catalog.h"
#include "gamefiles/fonts/font_names.h"
#include "gamefiles/fonts/process.h"
#include "util/files.h"
#include "util/log.h"
#include "util/paths.h"

namespace quivlet::fonts {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string trimBlank(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// %q: a double-quoted text with C escapes.
std::string quoteQ(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\x{:02x}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

void emit(const FontMergeOptions& opt, const char* stage, const char* message) {
  if (opt.progress) opt.progress(stage, message);
}

}  // namespace

// XORs in each byte and then multiplies, modulo 2^64. "{:08x}" pads to 8 digits at least, but a
// 64-bit value can print up to 16.
std::string simpleHashString(std::string_view text) {
  uint64_t h = 0x14650FB0739D0383ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return fmt::format("{:08x}", h);
}

// base: the target made safe for file names, without a leading "TQVL_Merged_" (merging a
// merged family does not repeat the prefix); hash: of target|TQVL_Merged_|\x01.
std::string fontMergeFamilyName(std::string_view target) {
  std::string base = vpk::sanitizeFileName(target);
  if (startsWith(base, kMergedPrefix)) base.erase(0, std::strlen(kMergedPrefix));
  // The hash is taken over the raw target, not the sanitized base, so two targets that sanitize
  // alike still get different names.
  std::string key = std::string(target) + "|" + kMergedPrefix + "|" + std::string(1, '\x01');
  return std::string(kMergedPrefix) + base + "_" + simpleHashString(key);
}

fs::path fontMergeOutputPath(const fs::path& gameDir, std::string_view merged) {
  return gameDir / "fonts" / (vpk::sanitizeFileName(merged) + ".ttf");
}

// An empty or blank subfamily counts as regular.
bool isRegularSubfamily(std::string_view subfamily) {
  std::string s = lowerAscii(trimBlank(subfamily));
  return s.empty() || s == "regular" || s == "normal" || s == "book";
}

// Prefers a static face over a variable one, then a regular subfamily, then a weight nearer 400.
// Example distances: 400 → 0, 700 → 300, unknown (0) → 400. The path breaks ties, so the result
// does not depend on the order of the folder walk.
bool betterFontFace(const fontFaceCandidate& a, const fontFaceCandidate& b) {
  if (a.variable != b.variable) return !a.variable;
  bool ra = isRegularSubfamily(a.subfamily), rb = isRegularSubfamily(b.subfamily);
  if (ra != rb) return ra;
  auto dist = [](int w) { return w == 0 ? 400 : std::abs(w - 400); };
  if (dist(a.weight) != dist(b.weight)) return dist(a.weight) < dist(b.weight);
  return a.path < b.path;
}

Result<FontFaceSource> locateFontFaceSource(std::string_view rawName, const std::vector<fs::path>& folders) {
  const std::string name = trimBlank(rawName);
  if (name.empty()) return fail("未指定字体名");
  // The match is an ASCII case-insensitive comparison of the whole trimmed family name.
  const std::string wanted = lowerAscii(name);
  std::optional<fontFaceCandidate> best;
  forEachFontFile(folders, [&](const fs::path& file) {
    auto src = sfntFile::open(file);
    if (!src) return;
    auto offsets = sfntFaceOffsets(*src);
    if (!offsets) return;
    for (uint32_t i = 0; i < offsets->size(); ++i) {
      auto info = readSfntFaceInfo(*src, (*offsets)[i]);
      if (!info || lowerAscii(info->family.Name) != wanted) continue;
      // The face index is the position in the collection's offset table.
      fontFaceCandidate c{file.string(), i, info->subfamily, info->weight, info->variable};
      if (!best || betterFontFace(c, *best)) best = c;
      break;  // a collection's first matching face is its only candidate
    }
  });
  if (!best) return fail("未在系统中找到字体 " + quoteQ(name));
  return FontFaceSource{best->path, best->faceIndex};
}

// These are tried in this order. The first family found anywhere in the folders wins.
const std::vector<std::string> kChineseFallbackFamilies = {
    "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", "Noto Sans SC",
    "WenQuanYi Zen Hei", "Droid Sans Fallback"};

Result<FontFaceSource> locateChineseFallback(const std::vector<fs::path>& folders, bool askFontconfig) {
  for (const std::string& family : kChineseFallbackFamilies)
    if (auto f = locateFontFaceSource(family, folders)) return f;
  if (askFontconfig) {
    ProcessRequest req;
    // The output is the file on one line and the face index on the next.
    req.argv = {"fc-match", "--format=%{file}\n%{index}\n", "sans-serif:lang=zh-cn:outline=true"};
    req.timeout = std::chrono::seconds(30);
    if (auto r = runProcess(req); r && r->exitCode == 0) {
      // With no newline, the whole output is the file and the index falls back to 0. strtoul also
      // gives 0 for text that is not a number.
      std::string file = r->out.substr(0, r->out.find('\n'));
      std::string rest = r->out.substr(std::min(r->out.size(), file.size() + 1));
      uint32_t index = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
      if (isFontFileName(fs::path(file).filename().string()) && fs::is_regular_file(file)) {
        // fontconfig falls back to any font; only a face that really has Chinese will do.
        auto fam = readFontFamilies(fs::path(file));
        // The index must fall within the families read from the file.
        if (fam && index < fam->size()) return FontFaceSource{file, index};
      }
    }
  }
  return fail("未在系统中找到简体中文字体（可安装 fonts-wqy-microhei 或 fonts-noto-cjk）");
}

// ---- manifest ----

Result<fontMergeManifest> readFontMergeManifest(const fs::path& fontsDir) {
  // A missing manifest yields an empty default, not an error. Missing or mistyped fields stay
  // empty or 0, and entries that are not objects are skipped.
  fontMergeManifest m;
  const fs::path file = fontsDir / kFontManifestName;
  std::error_code ec;
  if (!fs::exists(file, ec)) return m;
  auto text = util::read_file(file);
  if (!text) return std::unexpected(text.error());
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail(file.string() + ": 不是有效的 JSON");
  if (j.contains("version") && j["version"].is_number_integer()) m.version = j["version"].get<int>();
  if (j.contains("files") && j["files"].is_array()) {
    for (const json& f : j["files"]) {
      if (!f.is_object()) continue;
      fontMergeManifestFile e;
      e.path = f.value("path", std::string());
      e.sha256 = f.value("sha256", std::string());
      e.family = f.value("family", std::string());
      if (f.contains("size") && f["size"].is_number()) e.size = f["size"].get<int64_t>();
      m.files.push_back(std::move(e));
    }
  }
  return m;
}

// ordered_json keeps the keys in insertion order. The file is written with two-space indentation,
// a final newline and an atomic replace.
Result<> writeFontMergeManifest(const fs::path& fontsDir, const fontMergeManifest& m) {
  nlohmann::ordered_json j;
  j["version"] = m.version;
  j["files"] = nlohmann::ordered_json::array();
  for (const auto& f : m.files)
    j["files"].push_back({{"path", f.path}, {"sha256", f.sha256}, {"family", f.family}, {"size", f.size}});
  return util::write_file_atomic(fontsDir / kFontManifestName, j.dump(2) + "\n");
}

void cleanupStaleFontMergeFiles(const fs::path& fontsDir, const std::set<std::string>& keep) {
  auto m = readFontMergeManifest(fontsDir);
  if (!m) return;
  std::error_code ec;
  // readFontMergeManifest returns an empty manifest for a missing file, so this check keeps
  // cleanup from creating one.
  if (!fs::exists(fontsDir / kFontManifestName, ec)) return;  // nothing of ours here
  std::vector<fontMergeManifestFile> kept;
  for (auto& f : m->files) {
    if (keep.contains(f.path)) {
      kept.push_back(f);
      continue;
    }
    // Only the file name is used, so a manifest path with folders in it still resolves inside
    // fontsDir.
    const fs::path file = fontsDir / fs::path(f.path).filename();
    // Entries whose file is already gone are dropped from the manifest.
    if (!fs::exists(file, ec)) continue;
    if (startsWith(f.path, kMergedPrefix)) {
      fs::remove(file, ec);
      continue;
    }
    // Files without the merged prefix are not deleted and stay listed.
    kept.push_back(f);
  }
  m->files = std::move(kept);
  (void)writeFontMergeManifest(fontsDir, *m);
}

// Deletes only prefixed files listed in the manifest, then the manifest itself. The fonts folder
// is removed only if nothing else is left in it.
void removeFontMergeArtifacts(const fs::path& gameDir) {
  const fs::path fontsDir = gameDir / "fonts";
  auto m = readFontMergeManifest(fontsDir);
  if (!m) return;
  std::error_code ec;
  for (const auto& f : m->files)
    if (startsWith(f.path, kMergedPrefix)) fs::remove(fontsDir / fs::path(f.path).filename(), ec);
  fs::remove(fontsDir / kFontManifestName, ec);
  if (fs::is_directory(fontsDir, ec) && fs::is_empty(fontsDir, ec)) fs::remove(fontsDir, ec);
}

// ---- the tool ----

fs::path fontMergeToolPath() {
  std::error_code ec;
  if (const char* env = std::getenv("QUIVLET_FONTMERGE"); env && *env && fs::is_regular_file(env, ec))
    return env;
  fs::path dir = util::program_dir();
  if (!dir.empty()) {
    for (const char* name : {"tovanel-quivlet-fontmerge", "fontmerge.py"})
      if (fs::is_regular_file(dir / name, ec)) return dir / name;
    // An installation under a prefix (<prefix>/bin/tovanel-quivlet) keeps it with the
    // program's other private files.
    fs::path installed = dir.parent_path() / "libexec" / "tovanel-quivlet" / "fontmerge.py";
    if (fs::is_regular_file(installed, ec)) return installed;
  }
#ifdef QUIVLET_FONTMERGE_SOURCE
  if (fs::is_regular_file(QUIVLET_FONTMERGE_SOURCE, ec)) return QUIVLET_FONTMERGE_SOURCE;
#endif
  return {};
}

std::string fontMergePython() {
  // A non-empty $QUIVLET_PYTHON wins. Otherwise the plain name "python3" leaves the lookup to the
  // PATH search when the process is run.
  if (const char* env = std::getenv("QUIVLET_PYTHON"); env && *env) return env;
  if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

Result<json> runFontMerge(const json& request, const FontMergeOptions& opt) {
  // A non-empty toolCommand from the options replaces the located Python and script.
  std::vector<std::string> command = opt.toolCommand;
  if (command.empty()) {
    fs::path tool = fontMergeToolPath();
    if (tool.empty()) return fail("未找到字体合并组件 fontmerge.py，请重新安装本程序");
    command = {fontMergePython(), tool.string()};
  }
  std::string body;
  try {
    // nlohmann's dump throws on strings that are not valid UTF-8, hence the try.
    body = request.dump();
  } catch (const std::exception& e) {
    return fail(fmt::format("构造字体合并请求失败: {}", e.what()));
  }
  std::string tmpl = (util::temp_dir() / "tovanel-fontmerge-req-XXXXXX.json").string();
  // The suffix length 5 keeps ".json". mkstemps fills in the X's in `tmpl` itself, so `tmpl` then
  // holds the real path.
  int fd = ::mkstemps(tmpl.data(), 5);
  if (fd < 0) return fail(fmt::format("创建字体合并请求文件失败: {}", std::strerror(errno)));
  // Unlinks the request file on every return from here on, including after the tool has run.
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } removeRequest{tmpl};
  // Loops over partial writes and retries on EINTR.
  for (size_t done = 0; done < body.size();) {
    ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(fmt::format("写入字体合并请求失败: {}", std::strerror(err)));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return fail(fmt::format("关闭字体合并请求文件失败: {}", std::strerror(errno)));

  ProcessRequest req;
  req.argv = command;
  req.argv.push_back("--request");
  req.argv.push_back(tmpl);
  req.extraEnv = {"PYTHONUTF8=1", "PYTHONIOENCODING=utf-8", "PYTHONDONTWRITEBYTECODE=1"};
  req.timeout = opt.timeout;
  req.cancel = opt.cancel;
  auto run = runProcess(req);
  if (!run) return fail_wrap("字体合并组件执行失败: ", run.error());
  if (run->exitCode != 0) {
    std::string why = describeEnd(*run, opt.timeout);
    std::string err = trimBlank(run->err);
    if (!err.empty()) why += "; " + err;
    return fail("字体合并组件执行失败: " + why);
  }
  // The tool's whole trimmed stdout must be one JSON object.
  const std::string out = trimBlank(run->out);
  if (out.empty()) return fail("字体合并组件未返回结果；stderr: " + trimBlank(run->err));
  json result = json::parse(out, nullptr, false);
  if (result.is_discarded() || !result.is_object())
    return fail("解析字体合并结果失败: 不是 JSON 对象；stdout: " + out);
  // A missing or false "success" is a failure. Its "error" string is used as the message when
  // present.
  if (!result.value("success", false)) {
    std::string e = result.contains("error") && result["error"].is_string() ? result["error"].get<std::string>() : "";
    return fail(e.empty() ? "字体合并失败" : e);
  }
  return result;
}

Result<std::string> mergeGameFonts(const fs::path& gameDir, std::string_view target,
                                   const FontMergeOptions& opt) {
  // Empty option folders mean the default font folders.
  const std::vector<fs::path> folders = opt.folders.empty() ? fontFolders() : opt.folders;
  emit(opt, "locate", "正在定位所选字体...");
  auto primary = locateFontFaceSource(target, folders);
  if (!primary) return fail_wrap("定位主字体失败: ", primary.error());
  emit(opt, "locate", "正在定位中文补充字体...");
  auto fallback = locateChineseFallback(folders, opt.askFontconfig);
  if (!fallback) return fail_wrap("定位补充字体失败: ", fallback.error());

  const std::string merged = fontMergeFamilyName(target);
  const fs::path out = fontMergeOutputPath(gameDir, merged);
  const fs::path fontsDir = out.parent_path();
  if (auto made = util::make_dirs(fontsDir); !made) return fail_wrap("创建 fonts 目录失败: ", made.error());
  std::error_code ec;
  // A non-empty output file with this name is taken as done without running the tool or updating
  // the manifest. The name holds a hash of the target, so the same target always gives the same
  // file.
  if (fs::is_regular_file(out, ec) && fs::file_size(out, ec) > 0 && !ec) {
    emit(opt, "cache", "已存在合体字体，跳过合并");
    return merged;
  }

  emit(opt, "merge", "正在合并字体，可能需要数十秒，请勿关闭程序...");
  json request = {{"primary", {{"path", primary->Path}, {"faceIndex", primary->FaceIndex}}},
                  {"fallback", {{"path", fallback->Path}, {"faceIndex", fallback->FaceIndex}}},
                  {"output", out.string()},
                  {"familyName", merged}};
  auto result = runFontMerge(request, opt);
  if (!result) return fail_wrap("字体合并失败: ", result.error());

  emit(opt, "validate", "正在校验合体字体...");
  std::string got = (*result).contains("familyName") && (*result)["familyName"].is_string()
                        ? (*result)["familyName"].get<std::string>()
                        : std::string();
  // The name the tool reports must equal the requested one before the file itself is read.
  if (got != merged)
    return fail(fmt::format("合体字体内部 family 与期望不符: 期望 {}，实际 {}", quoteQ(merged), quoteQ(got)));
  auto families = readFontFamilies(out);
  if (!families) {
    // A bad output is deleted so that the next call does not take the cached path at 1092.
    fs::remove(out, ec);
    return fail_wrap("读取合体字体失败: ", families.error());
  }
  if (families->empty() || families->front().Name != merged) {
    fs::remove(out, ec);
    return fail("合体字体 family 校验失败");
  }

  auto manifest = readFontMergeManifest(fontsDir);
  // An unreadable manifest is replaced by one that holds only this entry.
  fontMergeManifest m = manifest ? *manifest : fontMergeManifest{};
  fontMergeManifestFile entry{out.filename().string(), result->value("sha256", std::string()), merged,
                              (*result).contains("size") && (*result)["size"].is_number()
                                  ? (*result)["size"].get<int64_t>()
                                  : 0};
  bool replaced = false;
  // An entry for the same file name is overwritten rather than added twice.
  for (auto& f : m.files)
    if (f.path == entry.path) f = entry, replaced = true;
  if (!replaced) m.files.push_back(entry);
  if (auto w = writeFontMergeManifest(fontsDir, m); !w) return std::unexpected(w.error());

  emit(opt, "done", "字体合并完成");
  return merged;
}

}  // namespace quivlet::fonts
