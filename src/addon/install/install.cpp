// Installing archives and single files into the add-on folder.
#include "addon/install/install.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "addon/addonlist/addonlist.h"
#include "addon/addonlist/addonlist_text.h"
#include "steam/discovery.h"
#include "util/log.h"

namespace quivlet::install {

namespace fs = std::filesystem;

namespace {

// create_directories reports no error when the folder already exists, so this runs before every
// install; only a real failure (no permission, a file in the way) becomes the error.
Result<> makeAddonsDir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail("无法创建 addons 目录：" + ec.message());
  return {};
}

// Case-insensitive test that the text after the last dot, which must follow the last separator, is
// exactly ".vpk". ORing with 0x20 folds ASCII upper case, so "MAP.VPK" passes. "x.vpk.bak" fails
// because its extension is ".bak", and "dir.vpk/file" fails because the dot comes before the
// separator.
bool hasVPKExtension(std::string_view name) {
  size_t sep = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return false;
  std::string_view ext = name.substr(dot);
  return ext.size() == 4 && ext[0] == '.' && (ext[1] | 0x20) == 'v' && (ext[2] | 0x20) == 'p' &&
         (ext[3] | 0x20) == 'k';
}

// Falls back to a fixed text when libzip gives no message.
std::string zipErrorText(zip_error_t* err) {
  const char* s = zip_error_strerror(err);
  return s ? s : "unknown error";
}

// Opens the entry, writes its uncompressed bytes through a temporary file, closes it.
// More bytes than the archive declared for the entry stop it.
Result<> writeZipEntryToFile(zip_t* za, zip_uint64_t index, uint64_t declared,
                             const fs::path& target) {
  // The callback feeds writeReaderToFile and keeps a running total across calls. With declared
  // 1000, reads of 800 then 300 reach 1100 and stop the write. An entry whose size could not be
  // read from the archive arrives with declared 0, so its first nonzero read already fails.
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (!zf) return fail(zipErrorText(zip_get_error(za)));
  uint64_t total = 0;
  auto r = addonlist::writeReaderToFile(
      [&](char* buf, size_t cap) -> Result<size_t> {
        // zip_fread returns 0 at the end of the entry and a negative count on error.
        zip_int64_t n = zip_fread(zf, buf, cap);
        if (n < 0) return fail(zipErrorText(zip_file_get_error(zf)));
        total += static_cast<uint64_t>(n);
        if (total > declared) return fail("解压出的数据超过安装包声明的大小");
        return static_cast<size_t>(n);
      },
      target);
  // Closed after writeReaderToFile returns, on success and failure alike, so the entry handle is
  // never left open.
  zip_fclose(zf);
  return r;
}

// Archives made on Chinese Windows store names in GBK without the UTF-8 flag; those are
// decoded so the package keeps its readable name. Anything else is kept as stored.
std::string entryName(std::string_view raw) {
  // Valid UTF-8 (which includes plain ASCII) is kept first, so only non-UTF-8 bytes reach the GBK
  // decoder; when that also fails the raw bytes stay.
  if (addonlist::detail::validUTF8(raw)) return std::string(raw);
  if (auto utf8 = addonlist::detail::gbkToUTF8(raw)) return std::move(*utf8);
  return std::string(raw);
}

// A name as it can be shown in a message: control characters and quotes escaped.
std::string printableName(std::string_view name) {
  // Example: a"b followed by a newline becomes a\"b\n, and byte 0x01 becomes \x01; bytes of 0x80
  // and above pass through unchanged so UTF-8 names stay readable.
  std::string out;
  for (unsigned char c : name) {
    if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
    else out.push_back(static_cast<char>(c));
  }
  return out;
}

// Below 1 MiB the size is shown in KB, below 1 GiB in MB, otherwise in GB: 500 gives "0.5 KB",
// 1572864 gives "1.5 MB", kFreeSpaceMargin gives "64.0 MB".
std::string sizeText(uint64_t n) {
  if (n < (1u << 20)) return fmt::format("{:.1f} KB", n / 1024.0);
  if (n < (1ull << 30)) return fmt::format("{:.1f} MB", n / 1048576.0);
  return fmt::format("{:.2f} GB", n / 1073741824.0);
}

// One VPK entry to be extracted.
struct PlannedEntry {
  // Archive index used to reopen the entry at write time; name is already the flattened file name
  // under addons.
  zip_uint64_t index;
  std::string name;
  uint64_t size;  // as the archive declares it
};

}  // namespace

// Bytes of 0x80 and above are allowed, so UTF-8 and decoded GBK names still fit.
bool fitsAddonList(std::string_view name) {
  for (unsigned char c : name)
    if (c == '"' || c < 0x20 || c == 0x7f) return false;
  return true;
}

Result<uint64_t> freeSpaceOf(const fs::path& dir) {
  struct statvfs st;
  if (::statvfs(dir.c_str(), &st) != 0) return fail(std::string("statvfs: ") + std::strerror(errno));
  // Available blocks times fragment size; the product is done in 64 bits so large volumes do not
  // overflow.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

// Examples: "a\\b/c.vpk" gives "c.vpk", "..\\x.vpk" gives "x.vpk", "maps/" gives "", and a name
// without a separator comes back whole.
std::string lastNameSegment(std::string_view name) {
  std::string n(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  size_t sep = n.rfind('/');
  return sep == std::string::npos ? n : n.substr(sep + 1);
}

Result<fs::path> addonsDir(std::string_view gamePath) {
  auto dir = steam::gameExeDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  return fs::path(*dir) / "left4dead2" / "addons";
}

ZipInstallResult installZipToAddons(std::string_view archivePath, std::string_view gamePath,
                                    const ZipInstallOptions& options) {
  // out.names stays empty on every early return, so callers see nothing written until the
  // extraction loop starts.
  ZipInstallResult out;
  if (archivePath.empty()) {
    out.status = fail("安装包路径为空");
    return out;
  }
  if (gamePath.empty()) {
    out.status =
        fail("游戏路径未设置，安装失败，请在设置页面配置游戏路径或者手动解压安装包到模组目录");
    return out;
  }
  auto dir = addonsDir(gamePath);
  if (!dir) {
    out.status = std::unexpected(dir.error());
    return out;
  }
  if (auto r = makeAddonsDir(*dir); !r) {
    out.status = r;
    return out;
  }

  int zerr = 0;
  // zip_open reports failure only as an integer code; it is wrapped in a zip_error_t just to get
  // the text and released right after.
  zip_t* za = zip_open(std::string(archivePath).c_str(), ZIP_RDONLY, &zerr);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, zerr);
    out.status = fail("无法打开安装包：" + zipErrorText(&e));
    zip_error_fini(&e);
    return out;
  }
  std::vector<PlannedEntry> plan;
  std::vector<std::string> unfit;
  uint64_t needed = 0;
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    // ZIP_FL_ENC_RAW gives the stored bytes without libzip's own name decoding, so entryName can
    // choose between UTF-8 and GBK itself.
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw) continue;
    std::string entry = entryName(raw);
    // Folder entries end in a separator and would flatten to an empty name, so they are dropped
    // before flattening.
    if (entry.empty() || entry.back() == '/' || entry.back() == '\\') continue;  // folders
    std::string name = lastNameSegment(entry);
    // "." and ".." would name the add-on folder itself or its parent.
    if (name.empty() || name == "." || name == "..") continue;
    if (!hasVPKExtension(name)) continue;
    if (!fitsAddonList(name)) {
      util::logf("[install] 跳过 {}：文件名含有引号或控制字符，无法写入模组列表", printableName(name));
      unfit.push_back(name);
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    uint64_t size = 0;
    // When stat fails or carries no size, size stays 0; the space check then counts nothing for it
    // and the write refuses any byte.
    if (zip_stat_index(za, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) size = st.size;
    // Saturating sum: a total that would pass UINT64_MAX is clamped there, so the space check
    // fails instead of wrapping to a small number.
    needed = needed > UINT64_MAX - size ? UINT64_MAX : needed + size;
    plan.push_back({index, std::move(name), size});
  }
  if (plan.empty()) {
    zip_discard(za);
    out.status = unfit.empty() ? fail("安装包里没有找到 VPK 文件")
                               : fail("安装包里的 VPK 文件名含有引号或控制字符，无法写入模组列表：" +
                                      printableName(unfit.front()));
    return out;
  }
  // Unknown free space is only logged and extraction goes on. needed > free is tested first so
  // free - needed never underflows. Example: needed 100 MB with 150 MB free leaves 50 MB, under
  // the 64 MB margin, so nothing is written.
  auto free = options.free_space ? options.free_space(*dir) : freeSpaceOf(*dir);
  if (!free) {
    util::logf("[install] free space of {} unknown: {}", dir->string(), free.error().message);
  } else if (needed > *free || *free - needed < kFreeSpaceMargin) {
    zip_discard(za);
    out.status = fail(fmt::format("磁盘空间不足：解压需要 {}，模组目录所在磁盘只剩 {}（另需保留 {}）",
                                  sizeText(needed), sizeText(*free), sizeText(kFreeSpaceMargin)));
    return out;
  }
  // Written in archive order; two entries with the same name write the same file and both names
  // are recorded. On failure the files already written stay, and returning here skips
  // registration.
  for (const auto& e : plan) {
    if (auto r = writeZipEntryToFile(za, e.index, e.size, *dir / e.name); !r) {
      out.status = fail_wrap("释放 " + e.name + " 失败：", r.error());
      zip_discard(za);
      return out;
    }
    out.names.push_back(e.name);
  }
  zip_discard(za);
  // A registration failure is only logged; status stays success and the files remain installed.
  if (auto r = addonlist::registerAddonListEntries(gamePath, out.names); !r)
    util::logf("[install] addonlist.txt not updated: {}", r.error().message);
  util::logf("[install] {}: {} package(s) into {}", archivePath, out.names.size(), dir->string());
  return out;
}

Result<std::string> installFileToAddons(std::string_view sourcePath, std::string_view gamePath,
                                        const std::vector<std::string>& before) {
  if (sourcePath.empty()) return fail("源文件路径为空");
  if (gamePath.empty())
    return fail("游戏路径未设置，安装失败，请在设置页面配置游戏路径或者手动复制文件到模组目录");
  std::string name = lastNameSegment(sourcePath);
  if (name.empty() || name == "." || name == ".." || !fitsAddonList(name))
    return fail("源文件名无效：" + std::string(sourcePath));
  auto dir = addonsDir(gamePath);
  if (!dir) return std::unexpected(dir.error());
  if (auto r = makeAddonsDir(*dir); !r) return std::unexpected(r.error());

  // O_CLOEXEC keeps the descriptor from leaking into child processes started while it is open.
  int fd = ::open(std::string(sourcePath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("无法读取文件 " + name + "：" + std::strerror(errno));
  auto r = addonlist::writeReaderToFile(
      [&](char* buf, size_t cap) -> Result<size_t> {
        // A read interrupted by a signal (EINTR) is retried; 0 means end of file and ends the
        // copy.
        while (true) {
          ssize_t n = ::read(fd, buf, cap);
          if (n >= 0) return static_cast<size_t>(n);
          if (errno != EINTR) return fail(std::string("read: ") + std::strerror(errno));
        }
      },
      *dir / name);
  ::close(fd);
  if (!r) return fail_wrap("复制 " + name + " 失败：", r.error());
  // before is passed on so the new entry is placed ahead of the first of those names already in
  // the list.
  if (auto reg = addonlist::registerAddonListEntries(gamePath, {name}, before); !reg)
    util::logf("[install] addonlist.txt not updated: {}", reg.error().message);
  return name;
}

}  // namespace quivlet::install
