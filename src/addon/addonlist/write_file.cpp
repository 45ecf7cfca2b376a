// Replacing a file through "<path>.tmp" and a rename.
#include <cstring>

#include "addon/addonlist/addonlist.h"
#include "util/file_writer.h"

namespace quivlet::addonlist {

namespace fs = std::filesystem;

namespace {

util::WriteOptions replaceOptions() {
  util::WriteOptions o;
  o.mode = 0666;
  o.no_follow = true;       // never through a link left under the temporary name
  o.make_parents = false;   // the folder is the game's; a missing one is an error
  return o;
}

}  // namespace

Result<> writeReaderToFile(const util::ByteSource& source, const fs::path& path) {
  return util::write_file_atomic(path, source, replaceOptions());
}

Result<> writeReaderToFile(std::string_view bytes, const fs::path& path) {
  return util::write_file_atomic(path, bytes, replaceOptions());
}

Result<> writeReaderToFile(std::istream& in, const fs::path& path) {
  return writeReaderToFile(
      [&](char* buf, size_t cap) -> Result<size_t> {
        in.read(buf, static_cast<std::streamsize>(cap));
        if (in.bad()) return fail("read: stream failed");
        return static_cast<size_t>(in.gcount());
      },
      path);
}

}  // namespace quivlet::addonlist
