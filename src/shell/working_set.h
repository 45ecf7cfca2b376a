// Emptying the program's own working set while it sits hidden in the tray, as far as Linux
// allows without swapping: the resident pages of files mapped by this process alone (its
// libraries, WebKit's and ICU's data, fonts) are dropped with madvise(MADV_PAGEOUT) and
// read back from the page cache or disk when next used. Pages that other processes map
// too stay (the kernel skips them), and anonymous memory is left to malloc_trim.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet::shell {

struct MappedRange {
  uintptr_t start = 0, end = 0;
};

// The ranges of /proc/self/maps text worth paging out: readable mappings of regular files
// (a path beginning with "/"), not device files, memfd or deleted files, not the special
// [heap], [stack], [vdso] and [vvar] areas.
std::vector<MappedRange> pageable_file_ranges(std::string_view maps);

// Pages out the process's own file mappings; answers how many bytes were advised.
Result<uint64_t> page_out_own_file_mappings();

}  // namespace quivlet::shell
