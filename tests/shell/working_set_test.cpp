// Which of the process's mappings are paged out while hidden, and the real call.
#include <gtest/gtest.h>

#include "shell/working_set.h"

namespace quivlet {
namespace {

TEST(WorkingSet, OnlyReadableMappingsOfRegularFiles) {
  // The sample mixes kept and dropped mappings. Kept: readable file mappings of the binary and the
  // library. Dropped: the anonymous one, the bracketed ones, the "---p" one, the /dev device node,
  // both "(deleted)" files and the unparsable line.
  const char maps[] =
      "55d0c0000000-55d0c0010000 r--p 00000000 08:01 1234   /usr/bin/tovanel-quivlet\n"
      "55d0c0010000-55d0c0020000 r-xp 00010000 08:01 1234   /usr/bin/tovanel-quivlet\n"
      "55d0c1000000-55d0c2000000 rw-p 00000000 00:00 0      [heap]\n"
      "7f0000000000-7f0000100000 rw-p 00000000 00:00 0 \n"
      "7f0000100000-7f0000200000 ---p 00000000 08:01 99     /usr/lib/libwebkit2gtk-4.1.so.0\n"
      "7f0000200000-7f0000300000 r-xp 00100000 08:01 99     /usr/lib/libwebkit2gtk-4.1.so.0\n"
      "7f0000300000-7f0000301000 rw-s 00000000 00:05 7      /dev/dri/card0\n"
      "7f0000400000-7f0000500000 rw-s 00000000 00:01 8      /memfd:wayland-shm (deleted)\n"
      "7f0000500000-7f0000600000 r--s 00000000 00:01 9      /tmp/old-font.ttf (deleted)\n"
      "7f0000600000-7f0000700000 r--p 00000000 08:01 77     /usr/share/fonts/a b/Noto Sans.ttc\n"
      "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0      [stack]\n"
      "7ffd00100000-7ffd00102000 r-xp 00000000 00:00 0      [vdso]\n"
      "garbage line\n"
      "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0  [vsyscall]";
  // The path is taken as the rest of the line after the inode column, not a single field, so the
  // font path with spaces is still recognised.
  auto ranges = shell::pageable_file_ranges(maps);
  std::vector<std::pair<uintptr_t, uintptr_t>> got;
  for (const auto& r : ranges) got.emplace_back(r.start, r.end);
  EXPECT_EQ(got, (std::vector<std::pair<uintptr_t, uintptr_t>>{
                     {0x55d0c0000000, 0x55d0c0010000},
                     {0x55d0c0010000, 0x55d0c0020000},
                     {0x7f0000200000, 0x7f0000300000},
                     {0x7f0000600000, 0x7f0000700000},  // a path with spaces
                 }));
  // Empty input yields no ranges rather than an error.
  EXPECT_TRUE(shell::pageable_file_ranges("").empty());
}

TEST(WorkingSet, PagesOutThisProcesssOwnLibraries) {
  // Applies the same selection to this process's real mappings. It returns a count on success, or
  // an error whose message is printed on failure.
  auto advised = shell::page_out_own_file_mappings();
  ASSERT_TRUE(advised) << advised.error().message;
  EXPECT_GT(*advised, 0u);  // the test binary and libc at least
}

}  // namespace
}  // namespace quivlet
