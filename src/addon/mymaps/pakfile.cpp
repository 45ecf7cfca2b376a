// The files a map carries in lump 40. The archive is opened through a libzip source that
// serves positioned reads inside the lump. Listing names needs only the end-of-directory
// record and the central directory: when the last 22 bytes of the lump are a plain
// end-of-directory record, the bytes before the central directory it names are answered
// as zeros without reading them (libzip looks at up to 64 KiB before the end for the
// record, and never at the file data when it only lists names). Any other ending (a
// comment, ZIP64) reads whatever libzip asks for.
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "addon/mymaps/bsp.h"

namespace quivlet::mymaps {

namespace {

struct LumpSource {
  const bspSource* src = nullptr;
  int64_t base = 0;    // the lump's offset in the map
  int64_t length = 0;  // the lump's length, clipped to the map's end
  int64_t realFrom = 0;  // positions before this are answered as zeros
  int64_t pos = 0;
  zip_error_t error;
};

zip_int64_t lumpCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<LumpSource*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const int64_t want = std::min<int64_t>(static_cast<int64_t>(std::min<zip_uint64_t>(len, 1u << 30)),
                                             s->length - s->pos);
      if (want <= 0) return 0;
      auto* out = static_cast<char*>(data);
      const int64_t zeros = std::clamp<int64_t>(s->realFrom - s->pos, 0, want);
      std::memset(out, 0, static_cast<size_t>(zeros));
      if (zeros == want) {
        s->pos += want;
        return want;
      }
      auto bytes = s->src->read(static_cast<uint32_t>(s->base + s->pos + zeros),
                                static_cast<uint32_t>(want - zeros));
      if (!bytes) {
        zip_error_set(&s->error, ZIP_ER_READ, EIO);
        return -1;
      }
      const size_t got = std::min(bytes->size(), static_cast<size_t>(want - zeros));
      std::memcpy(out + zeros, bytes->data(), got);
      s->pos += zeros + static_cast<int64_t>(got);
      return zeros + static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = static_cast<zip_uint64_t>(s->length);
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      return 0;  // the source record lives on the caller's stack
    case ZIP_SOURCE_SEEK: {
      zip_int64_t to = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(s->pos),
                                                      static_cast<zip_uint64_t>(s->length), data,
                                                      len, &s->error);
      if (to < 0) return -1;
      s->pos = to;
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return s->pos;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                            -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Where the central directory starts, from an end-of-directory record in the last KiB of
// the lump whose comment runs exactly to the lump's end (map archives carry a short
// comment such as "XZP1 0"); 0 when there is none, or for ZIP64.
int64_t centralDirectoryStart(const bspSource& src, int64_t base, int64_t length) {
  constexpr int64_t kEOCD = 22, kTail = 1024;
  if (length < kEOCD) return 0;
  const int64_t tailLen = std::min(length, kTail);
  auto tail = src.read(static_cast<uint32_t>(base + length - tailLen), static_cast<uint32_t>(tailLen));
  if (!tail || static_cast<int64_t>(tail->size()) != tailLen) return 0;
  auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>((*tail)[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>((*tail)[at + 1])) << 8;
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  for (int64_t at = tailLen - kEOCD; at >= 0; --at) {
    const size_t p = static_cast<size_t>(at);
    if (tail->compare(p, 4, "PK\x05\x06", 4) != 0) continue;
    if (at + kEOCD + u16(p + 20) != tailLen) continue;  // the comment must end the lump
    const uint32_t cdSize = u32(p + 12), cdOffset = u32(p + 16);
    const int64_t eocdAt = length - tailLen + at;
    if (cdOffset == 0xFFFFFFFFu || cdSize == 0xFFFFFFFFu) return 0;
    if (int64_t{cdOffset} + cdSize > eocdAt) return 0;
    return cdOffset;
  }
  return 0;
}

}  // namespace

refSet extractEmbeddedPakfile(const bspSource& src, const bspInfo& info,
                              std::vector<std::string>& warnings) {
  refSet out;
  const bspLump& l = info.lumps[kLumpPakfile];
  if (l.fileLen <= 3) return out;
  if (l.version == kLZMAMark) {
    warnings.push_back(fmt::format("{}：lump {} 为 LZMA 压缩，已跳过", src.path, kLumpPakfile));
    return out;
  }
  if (l.fileOfs < 0 || l.fileOfs >= src.size) return out;

  LumpSource s;
  s.src = &src;
  s.base = l.fileOfs;
  s.length = std::min<int64_t>(l.fileLen, src.size - l.fileOfs);
  s.realFrom = centralDirectoryStart(src, s.base, s.length);
  zip_error_init(&s.error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* zs = zip_source_function_create(lumpCallback, &s, &error);
  if (!zs) {
    zip_error_fini(&error);
    zip_error_fini(&s.error);
    return out;
  }
  zip_t* za = zip_open_from_source(zs, ZIP_RDONLY, &error);
  if (!za) {
    zip_source_free(zs);
  } else {
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (!name) continue;
      std::string path = vpk::normalizeVPKPath(name);
      for (char& c : path)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      if (!path.empty()) out.insert(std::move(path));
    }
    zip_discard(za);
  }
  zip_error_fini(&error);
  zip_error_fini(&s.error);
  return out;
}

}  // namespace quivlet::mymaps
