/*
 * Extracts family names, the subfamily, the weight class and the variable-font flag from TrueType,
 * OpenType and collection files without loading whole files. Every parser reads through an
 * sfntSource: bytesSource views bytes already in memory, sfntFile reads an open file with pread,
 * and each string_view overload wraps its argument in a temporary bytesSource. A lookup runs from
 * sfntFaceOffsets (one offset per face, or {0}) through readDirectory, which finds the name, OS/2
 * and fvar entries, then readNameTable, and finally nameRecords and the name choosers. The source
 * checks the bounds of each read, so truncated data yields an error text or a skipped record.
 */
#include "util/text.h"
#include "gamefiles/fonts/font_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quivlet::fonts {

namespace {

// The caller must make sure bytes at and at + 1 exist; no bounds check is done here.
uint16_t be16(std::string_view b, size_t at) {
  return static_cast<uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                               static_cast<unsigned char>(b[at + 1]));
}
// Two big-endian halves, so bytes 00 01 00 02 give 0x00010002.
uint32_t be32(std::string_view b, size_t at) {
  return (uint32_t{be16(b, at)} << 16) | be16(b, at + 2);
}

struct NameRecord {
  uint16_t platform, encoding, language, nameId;
  // The platform is kept because it decides how the string bytes are decoded.
  std::string text;  // decoded; empty when the string is not inside the table
};

// Every record of the table whose string lies inside it, in table order. A table too
// short for its records gives none.
std::vector<NameRecord> nameRecords(std::string_view t, uint16_t wantedId) {
  std::vector<NameRecord> out;
  // The count and the storage offset sit in the first 6 bytes.
  if (t.size() < 6) return out;
  const size_t count = be16(t, 2);
  const size_t storage = be16(t, 4);
  // With count 3 the records need 6 + 3 * 12 = 42 bytes, so a shorter table gives no records
  // rather than a partial list.
  if (6 + count * 12 > t.size()) return out;
  for (size_t i = 0; i < count; ++i) {
    size_t r = 6 + i * 12;
    NameRecord rec{be16(t, r), be16(t, r + 2), be16(t, r + 4), be16(t, r + 6), {}};
    // Records are filtered by name id before their string is checked, so other names never affect
    // the result.
    if (rec.nameId != wantedId) continue;
    const size_t len = be16(t, r + 8);
    const size_t off = storage + be16(t, r + 10);
    // The storage offset is added to the record's own offset, and a string running past the table
    // skips only that record.
    if (off + len > t.size()) continue;
    std::string_view raw = t.substr(off, len);
    // Platform 1 strings are kept as raw bytes; all other platforms go through the UTF-16 decoder.
    rec.text = rec.platform == 1 ? std::string(raw) : util::utf16_decode(raw, true);
    out.push_back(std::move(rec));
  }
  return out;
}

// Offsets count from the start of the source, not from the face's offset, which is how the faces
// of a collection can share tables.
struct TableRef {
  uint32_t offset = 0, length = 0;
};

struct Directory {
  std::optional<TableRef> name, os2;
  bool fvar = false;
};

Result<Directory> readDirectory(const sfntSource& src, uint32_t offset) {
  // The check is written as a subtraction so that a huge offset cannot wrap the sum.
  if (offset > src.size() || src.size() - offset < 12) return fail("sfnt 过短");
  auto head = src.read(offset, 12);
  if (!head) return fail("sfnt 过短");
  const uint32_t numTables = be16(*head, 4);
  // numTables is at most 65535, so numTables * 16 always fits in 32 bits.
  auto dir = src.read(uint64_t{offset} + 12, numTables * 16);
  if (!dir) return fail("表目录越界");
  Directory d;
  for (uint32_t i = 0; i < numTables; ++i) {
    std::string_view rec = std::string_view(*dir).substr(i * 16, 16);
    std::string_view tag = rec.substr(0, 4);
    TableRef ref{be32(rec, 8), be32(rec, 12)};
    // When a tag repeats, the first name or OS/2 entry wins.
    if (tag == "name" && !d.name) d.name = ref;
    else if (tag == "OS/2" && !d.os2) d.os2 = ref;
    else if (tag == "fvar") d.fvar = true;
  }
  return d;
}

Result<std::string> readNameTable(const sfntSource& src, const Directory& d) {
  if (!d.name) return fail("无 name 表");
  auto t = src.read(d.name->offset, d.name->length);
  if (!t) return fail("name 表越界");
  return std::move(*t);
}

// Holds only a view, so the viewed bytes must outlive the source; the wrappers below use it only
// as a temporary within one call.
class bytesSource : public sfntSource {
 public:
  explicit bytesSource(std::string_view b) : b_(b) {}
  uint64_t size() const override { return b_.size(); }
  std::optional<std::string> read(uint64_t offset, uint32_t length) const override {
    if (offset > b_.size() || b_.size() - offset < length) return std::nullopt;
    return std::string(b_.substr(offset, length));
  }

 private:
  std::string_view b_;
};

}  // namespace

FontFamily parseNameTableFamilyLocalized(std::string_view table) {
  std::vector<NameRecord> recs = nameRecords(table, 1);
  // Only records with non-empty text are considered, in table order.
  auto first = [&](auto&& pred) -> const NameRecord* {
    for (const NameRecord& r : recs)
      if (!r.text.empty() && pred(r)) return &r;
    return nullptr;
  };
  FontFamily f;
  // The English fallbacks are tried in order from most to least specific.
  const NameRecord* en = first([](auto& r) { return r.platform == 3 && r.encoding == 1 && r.language == 0x409; });
  if (!en) en = first([](auto& r) { return r.platform == 0 && r.encoding == 0 && r.language == 0; });
  if (!en) en = first([](auto& r) { return r.platform == 3 && r.encoding == 0 && r.language == 0; });
  if (!en) en = first([](auto& r) { return r.platform == 3; });
  if (en) f.Name = en->text;
  // 0x804 is tried before 0x404, and the first match returns at once.
  for (uint16_t lang : {uint16_t{0x804}, uint16_t{0x404}}) {
    if (const NameRecord* loc = first([&](auto& r) {
          return r.platform == 3 && r.language == lang && r.text != f.Name;
        })) {
      f.Localized = loc->text;
      return f;
    }
  }
  // With (3,1,0x409) "Foo", (3,1,0x804) "Foo" and (3,1,0x411) "Bar", the 0x804 record equals the
  // name and no 0x404 record exists, so this fallback gives "Bar".
  if (const NameRecord* loc = first([&](auto& r) {
        return r.platform == 3 && r.language != 0x409 && r.text != f.Name;
      }))
    f.Localized = loc->text;
  return f;
}

std::string parseNameTableSubfamily(std::string_view table) {
  std::vector<NameRecord> recs = nameRecords(table, 2);
  for (const NameRecord& r : recs)
    if (r.platform == 3 && r.encoding == 1 && r.language == 0x409) return r.text;
  // Unlike the family chooser, this fallback may return an empty text.
  return recs.empty() ? std::string() : recs.front().text;
}

Result<FontFamily> parseSfntFamily(const sfntSource& src, uint32_t offset) {
  auto d = readDirectory(src, offset);
  if (!d) return std::unexpected(d.error());
  auto t = readNameTable(src, *d);
  if (!t) return std::unexpected(t.error());
  FontFamily f = parseNameTableFamilyLocalized(*t);
  // A face with no usable English-side family name is rejected, even when a localized name exists.
  if (f.Name.empty()) return fail("未找到 family name");
  return f;
}

Result<sfntFaceInfo> readSfntFaceInfo(const sfntSource& src, uint32_t offset) {
  auto d = readDirectory(src, offset);
  if (!d) return std::unexpected(d.error());
  auto t = readNameTable(src, *d);
  if (!t) return std::unexpected(t.error());
  sfntFaceInfo info;
  info.family = parseNameTableFamilyLocalized(*t);
  if (info.family.Name.empty()) return fail("未找到 family name");
  info.subfamily = parseNameTableSubfamily(*t);
  info.variable = d->fvar;
  if (d->os2)
    if (auto w = src.read(uint64_t{d->os2->offset} + 4, 2)) info.weight = be16(*w, 0);
  return info;
}

Result<std::vector<uint32_t>> sfntFaceOffsets(const sfntSource& src) {
  auto magic = src.read(0, 4);
  if (!magic) return fail("文件过短");
  // Any other magic means a single font that starts at offset 0.
  if (*magic != "ttcf") return std::vector<uint32_t>{0};
  auto head = src.read(0, 12);
  if (!head) return fail("TTC 头过短");
  const uint32_t n = be32(*head, 8);
  if (n == 0) return fail("TTC 无子字体");
  // The bound is computed in 64 bits so that n * 4 cannot wrap; for example n = 0x40000000 would
  // need over 4 GiB.
  if (uint64_t{n} * 4 + 12 > src.size()) return fail("TTC 偏移表越界");
  auto table = src.read(12, n * 4);
  if (!table) return fail("TTC 偏移表越界");
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < n; ++i) {
    out.push_back(be32(*table, i * 4));
  }
  return out;
}

Result<std::vector<FontFamily>> parseTTCFontNames(const sfntSource& src) {
  // This check runs first, so a file shorter than 12 bytes reports the collection header text.
  auto head = src.read(0, 12);
  if (!head) return fail("TTC 头过短");
  auto offsets = sfntFaceOffsets(src);
  if (!offsets) return std::unexpected(offsets.error());
  std::vector<FontFamily> out;
  // Offsets outside the file and faces that fail to parse are skipped silently; only an empty
  // result is an error.
  for (uint32_t off : *offsets)
    if (off < src.size())
      if (auto f = parseSfntFamily(src, off)) out.push_back(std::move(*f));
  if (out.empty()) return fail("TTC 内无可读子字体");
  return out;
}

Result<std::vector<FontFamily>> readFontFamilies(const sfntSource& src) {
  auto magic = src.read(0, 4);
  if (!magic) return fail("文件过短");
  if (*magic == "ttcf") return parseTTCFontNames(src);
  auto f = parseSfntFamily(src, 0);
  if (!f) return std::unexpected(f.error());
  return std::vector<FontFamily>{std::move(*f)};
}

Result<std::vector<FontFamily>> readFontFamilyBytes(std::string_view file) {
  return readFontFamilies(bytesSource(file));
}
Result<FontFamily> parseSfntFamily(std::string_view file, uint32_t offset) {
  return parseSfntFamily(bytesSource(file), offset);
}
Result<std::vector<FontFamily>> parseTTCFontNames(std::string_view file) {
  return parseTTCFontNames(bytesSource(file));
}
Result<sfntFaceInfo> readSfntFaceInfo(std::string_view file, uint32_t offset) {
  return readSfntFaceInfo(bytesSource(file), offset);
}
Result<std::vector<uint32_t>> sfntFaceOffsets(std::string_view file) {
  return sfntFaceOffsets(bytesSource(file));
}

// ---- files ----

Result<sfntFile> sfntFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(path.string() + ": " + std::strerror(errno));
  struct stat st {};
  // Anything that is not a regular file is rejected, and for a directory or similar the reason
  // given is EISDIR.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = ::fstat(fd, &st) != 0 ? errno : EISDIR;
    ::close(fd);
    return fail(path.string() + ": " + std::strerror(err));
  }
  // The size is taken once at open; later reads past a shrunken file fail in read.
  return sfntFile(fd, static_cast<uint64_t>(st.st_size));
}

sfntFile::sfntFile(sfntFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  // Setting -1 stops the moved-from object's destructor from closing the descriptor.
  other.fd_ = -1;
}

sfntFile::~sfntFile() {
  if (fd_ >= 0) ::close(fd_);
}

// pread leaves the file position unchanged, which lets read be const and independent of earlier
// calls.
std::optional<std::string> sfntFile::read(uint64_t offset, uint32_t length) const {
  if (offset > size_ || size_ - offset < length) return std::nullopt;
  std::string out(length, '\0');
  size_t done = 0;
  while (done < length) {
    // Short reads are continued from where they stopped until all length bytes have arrived.
    ssize_t n = ::pread(fd_, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // shrank under us, or an I/O error
    done += static_cast<size_t>(n);
  }
  return out;
}

Result<std::vector<FontFamily>> readFontFamilies(const std::filesystem::path& path) {
  auto f = sfntFile::open(path);
  if (!f) return std::unexpected(f.error());
  return readFontFamilies(*f);
}

}  // namespace quivlet::fonts
