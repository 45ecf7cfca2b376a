// The listing pass against a plain byte-by-byte reading of the same tree: large trees are
// walked by several walkers at once, and whether they join or not, the listing must be the
// one walk's, entry for entry, also for damaged trees and trees built to mislead the
// walkers' choice of starts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "addon/vpk/vpk.h"
#include "vpk_fixture.h"

namespace quivlet {
namespace {

using namespace vpktest;
using Listed = std::vector<std::pair<std::string, int64_t>>;

// The tree read one byte at a time: strings end at a NUL or the end of the tree, a name whose
// record or preload runs past the end stops the walk, and nothing after it is listed.
Listed referenceWalk(std::string_view tree) {
  size_t p = 0;
  auto next = [&]() -> std::string_view {
    const size_t from = std::min(p, tree.size());
    size_t q = from;
    while (q < tree.size() && tree[q] != '\0') ++q;
    p = q + 1;
    return tree.substr(from, q - from);
  };
  auto u16 = [&](size_t at) { return uint8_t(tree[at]) | (uint8_t(tree[at + 1]) << 8); };
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(tree[at + i]);
    return v;
  };
  Listed out;
  for (;;) {
    std::string_view ext = next();
    if (ext.empty()) return out;
    for (;;) {
      std::string_view dir = next();
      if (dir.empty()) break;
      for (;;) {
        std::string_view name = next();
        if (name.empty()) break;
        if (p + 18 > tree.size()) return out;
        const size_t preload = u16(p + 4);
        const int64_t size = static_cast<int64_t>(preload) + u32(p + 12);
        p += 18;
        if (p + preload > tree.size()) return out;
        p += preload;
        std::string path;
        if (dir != " ") path.append(dir).push_back('/');
        path.append(name);
        if (ext != " ") path.append(".").append(ext);
        out.emplace_back(std::move(path), size);
      }
    }
  }
}

Listed listed(const std::string& pkg, size_t* walkers = nullptr) {
  auto listing = vpk::listVPKFiles(pkg);
  EXPECT_TRUE(listing) << listing.error().message;
  Listed out;
  if (!listing) return out;
  if (walkers) *walkers = listing->walkers();
  for (size_t i = 0; i < listing->size(); ++i) out.emplace_back(listing->path(i), listing->fileSize(i));
  // The records, the bridge's text and its tree form say the same.
  auto records = vpk::listVPKFilesWithSize(pkg);
  EXPECT_TRUE(records);
  EXPECT_EQ(records->size(), out.size());
  for (size_t i = 0; i < std::min(records->size(), out.size()); ++i) {
    EXPECT_EQ((*records)[i].Path, out[i].first);
    EXPECT_EQ((*records)[i].Size, out[i].second);
  }
  std::string text;
  util::JsonOut writer(text);
  write_json(writer, *listing);
  nlohmann::json tree = *listing;
  EXPECT_EQ(text, tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return out;
}

RawEntry entry(std::string ext, std::string dir, std::string name, uint32_t length,
               std::string preload = "") {
  RawEntry e;
  e.ext = std::move(ext);
  e.dir = std::move(dir);
  e.name = std::move(name);
  e.length = length;
  e.preload = std::move(preload);
  e.archive = 0;
  return e;
}

// exts × dirs × names entries, every tenth with a preload; names of 1 to 40 bytes.
std::vector<RawEntry> grid(const std::vector<std::string>& exts, int dirs, int names) {
  std::vector<RawEntry> out;
  int made = 0;
  for (const std::string& ext : exts)
    for (int d = 0; d < dirs; ++d)
      for (int n = 0; n < names; ++n, ++made)
        out.push_back(entry(ext, d == 0 ? " " : "models/set_" + std::to_string(d),
                            std::string(made % 40, 'n') + std::to_string(made),
                            static_cast<uint32_t>(made * 7), made % 10 == 0 ? "pre" : ""));
  return out;
}

TEST(VPKListing, SharedWalksListWhatOneWalkReads) {
  TempDir tmp;
  // A preload whose bytes are records that look real: a walker started in it is passed by
  // the one before, whose walk goes on past it.
  std::string decoy = "\xff\xff" "fake_name";
  decoy.push_back('\0');
  decoy += std::string("crc_\0\0", 6) + std::string(10, 'r') + "\xff\xff";  // no preload
  auto decoyed = [&](int before, size_t bytes, int after) {
    std::vector<RawEntry> entries = grid({"txt"}, 3, before);
    std::string preload;
    while (preload.size() < bytes) preload += decoy;
    preload.resize(bytes);
    entries.push_back(entry("txt", "decoy", "holder", 1, preload));
    for (RawEntry& e : grid({"vmt"}, 3, after)) entries.push_back(e);
    return rawTree(entries);
  };

  // A folder block with no folders and a folder with no names late in a large tree, where a
  // walker started inside the tree meets them.
  std::string hollow = rawTree(grid({"a", "b"}, 4, 300));
  hollow.pop_back();                                      // reopen the extension list
  hollow += std::string("empty\0\0", 7);                 // an extension with no folders
  hollow += std::string("c\0nonames\0\0\0", 12);         // a folder with no names
  hollow += rawTree(grid({"d", " "}, 2, 100));

  struct Case {
    const char* what;
    std::string tree;
    bool shared;  // by more than one walker
  };
  const Case cases[] = {
      {"one extension", rawTree(grid({"txt"}, 1, 1000)), true},
      {"extensions change after the middle", rawTree(grid({"vmt", "vtf", "mdl", "wav"}, 6, 50)), true},
      {"root folders and no extensions", rawTree(grid({" ", "nut", " "}, 5, 60)), true},
      {"empty blocks", hollow, true},
      {"a decoy where the second walker starts", decoyed(100, 20000, 400), true},
      {"decoys wherever a walker could start", decoyed(100, 24000, 100), false},
      {"a small tree", rawTree(grid({"txt", "vmt"}, 2, 20)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pkg = tmp.write("case.vpk", rawPackage(1, c.tree, ""));
    size_t walkers = 0;
    const Listed got = listed(pkg, &walkers);
    const Listed want = referenceWalk(c.tree);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got, want);
    EXPECT_EQ(walkers > 1, c.shared) << walkers;
  }
}

// Damaged large trees: cut anywhere, or with a preload running past the end in either half.
TEST(VPKListing, DamagedTreesStopWhereOneWalkStops) {
  TempDir tmp;
  const std::string tree = rawTree(grid({"vmt", "vtf", "wav"}, 5, 60));
  std::mt19937 rng(11);
  std::vector<std::pair<std::string, std::string>> damaged;
  for (int i = 0; i < 12; ++i) {
    const size_t cut = tree.size() / 3 + rng() % (tree.size() * 2 / 3);
    damaged.emplace_back("cut at " + std::to_string(cut), tree.substr(0, cut));
  }
  // A preload count far too large, once early and once late in the tree.
  for (size_t at : {tree.size() / 4, tree.size() * 3 / 4}) {
    std::string bad = tree;
    const size_t terminator = bad.find("\xff\xff", at);
    ASSERT_NE(terminator, std::string::npos);
    bad[terminator - 12] = '\xff';
    bad[terminator - 11] = '\x7f';
    damaged.emplace_back("preload overrun at " + std::to_string(at), bad);
  }
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    const std::string pkg = tmp.write("damaged.vpk", rawPackage(1, bytes, ""));
    EXPECT_EQ(listed(pkg), referenceWalk(bytes));
  }
}

// Random trees of random bytes in names, folders and preloads (the terminator bytes and NULs
// among them), also cut short: the listing always equals the plain reading.
TEST(VPKListing, RandomTreesAgreeWithThePlainReading) {
  TempDir tmp;
  std::mt19937 rng(2024);
  auto text = [&](size_t max, bool binary) {
    std::string s(1 + rng() % max, 'x');
    for (char& c : s) {
      c = binary ? static_cast<char>(1 + rng() % 255) : static_cast<char>('a' + rng() % 26);
      if (binary && rng() % 8 == 0) c = '\xff';
    }
    return s;
  };
  int joined = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<RawEntry> entries;
    const int exts = 1 + rng() % 5;
    for (int e = 0; e < exts; ++e) {
      const std::string ext = rng() % 6 == 0 ? " " : text(6, round % 3 == 0);
      const int dirs = 1 + rng() % 6;
      for (int d = 0; d < dirs; ++d) {
        const std::string dir = rng() % 6 == 0 ? " " : text(40, round % 3 == 0);
        const int names = 1 + rng() % 120;
        for (int n = 0; n < names; ++n) {
          std::string preload;
          if (rng() % 7 == 0) preload = text(60, true);
          if (rng() % 5 == 0) preload += std::string("\xff\xff" "name\0", 7) + std::string(16, 'z') + "\xff\xff";
          RawEntry r = entry(ext, dir, text(30, round % 2 == 0), rng(), preload);
          r.crc = rng();
          r.offset = rng();
          entries.push_back(std::move(r));
        }
      }
    }
    std::string tree = rawTree(entries);
    if (round % 4 == 3) tree.resize(tree.size() / 2 + rng() % (tree.size() / 2));
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(tree.size()) + " bytes");
    const std::string pkg = tmp.write("random.vpk", rawPackage(1, tree, ""));
    size_t walkers = 0;
    EXPECT_EQ(listed(pkg, &walkers), referenceWalk(tree));
    joined += walkers > 1;
  }
  EXPECT_GT(joined, 10);  // the joined walk was exercised, not only the single one
}

}  // namespace
}  // namespace quivlet
