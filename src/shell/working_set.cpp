/*
 * Finds the file-backed ranges of the process's own address space and asks the kernel to page them
 * out. pageable_file_ranges only parses /proc/self/maps text. page_out_own_file_mappings reads
 * that file once, advises each range in turn and sums the bytes of the calls that succeed.
 */
#include "shell/working_set.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "util/files.h"

namespace quivlet::shell {

std::vector<MappedRange> pageable_file_ranges(std::string_view maps) {
  // Line: "start-end perms offset dev inode   path"
  std::vector<MappedRange> out;
  while (!maps.empty()) {
    size_t nl = maps.find('\n');
    std::string_view line = maps.substr(0, nl);
    maps.remove_prefix(nl == std::string_view::npos ? maps.size() : nl + 1);

    std::string_view fields[6];
    std::string_view rest = line;
    int n = 0;
    // Only the first five fields are split at single spaces; what remains is the padded path,
    // which may itself contain spaces.
    for (; n < 5 && !rest.empty(); ++n) {
      size_t sp = rest.find(' ');
      fields[n] = rest.substr(0, sp);
      rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    }
    if (n < 5) continue;
    size_t p = rest.find_first_not_of(' ');
    std::string_view path = p == std::string_view::npos ? std::string_view() : rest.substr(p);
    std::string_view range = fields[0], perms = fields[1];
    // A readable mapping has 'r' as its first perms letter; a shorter perms field means the line
    // is malformed.
    if (perms.size() < 4 || perms[0] != 'r') continue;
    if (path.empty() || path[0] != '/') continue;  // anonymous, [heap], [stack], [vdso]...
    if (path.starts_with("/dev/") || path.starts_with("/memfd:") || path.ends_with(" (deleted)"))
      continue;
    size_t dash = range.find('-');
    if (dash == std::string_view::npos) continue;
    MappedRange r;
    try {
      r.start = std::stoull(std::string(range.substr(0, dash)), nullptr, 16);
      r.end = std::stoull(std::string(range.substr(dash + 1)), nullptr, 16);
    } catch (...) {
      continue;
    }
    // Ranges that are empty or reversed are dropped, as are addresses that do not parse as
    // hexadecimal.
    if (r.end > r.start) out.push_back(r);
  }
  return out;
}

Result<uint64_t> page_out_own_file_mappings() {
  auto maps = util::read_file("/proc/self/maps");
  if (!maps) return fail_wrap("read /proc/self/maps: ", maps.error());
  uint64_t advised = 0;
  int first_error = 0;
  for (const MappedRange& r : pageable_file_ranges(*maps)) {
    // A mapping may have gone since the list was read: that is no failure.
    if (madvise(reinterpret_cast<void*>(r.start), r.end - r.start, MADV_PAGEOUT) == 0)
      advised += r.end - r.start;
    else if (errno != ENOMEM && errno != EINVAL && !first_error)
      first_error = errno;
  }
  // Failure is reported only when nothing was advised; one success returns the partial total.
  // ENOMEM and EINVAL never count, so 0 can come back with no error.
  if (advised == 0 && first_error) return fail(std::string("madvise: ") + std::strerror(first_error));
  return advised;
}

}  // namespace quivlet::shell
