// Workshop fingerprints: hashing files and matching install records to add-on files.
#include "addon/fingerprint/fingerprint.h"

#include "fixture.h"

namespace quivlet {
namespace {

using namespace testing_addons;

// Expected hex digests of an empty file and of the three bytes "abc"; hashFile returns 64
// lowercase hex characters.
constexpr const char* kEmptySHA =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcSHA = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class Fingerprint : public GameFolder {};

TEST_F(Fingerprint, HashFile) {
  spit(root / "abc", "abc");
  spit(root / "empty", "");
  std::string big(3 * 256 * 1024 + 17, 'q');  // several read blocks
  spit(root / "big", big);

  auto abc = fingerprint::hashFile((root / "abc").string());
  ASSERT_TRUE(abc);
  EXPECT_EQ(abc->Hash, kAbcSHA);
  EXPECT_EQ(abc->Size, 3);
  auto empty = fingerprint::hashFile((root / "empty").string());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Hash, kEmptySHA);
  EXPECT_EQ(empty->Size, 0);
  auto b = fingerprint::hashFile((root / "big").string());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Size, static_cast<int64_t>(big.size()));
  EXPECT_EQ(b->Hash.size(), 64u);

  // An empty path, a folder and a missing file each fail with their own message.
  EXPECT_EQ(fingerprint::hashFile("").error().message, "文件路径为空");
  EXPECT_EQ(fingerprint::hashFile(root.string()).error().message, "不是文件：" + root.string());
  EXPECT_TRUE(fingerprint::hashFile((root / "nope").string()).error().message.starts_with("无法读取文件："));
  // Serializes as hash and size, keys sorted by nlohmann::json.
  EXPECT_EQ(nlohmann::json(*abc).dump(), std::string("{\"hash\":\"") + kAbcSHA + "\",\"size\":3}");
}

TEST_F(Fingerprint, MatchBySizeThenHash) {
  spit(addons / "abc.vpk", "abc");
  spit(addons / "abd.vpk", "abd");  // same size, other hash
  spit(addons / "noext", "abc");    // files without extension take part
  spit(addons / "pic.jpg", "abc");  // pictures never do
  spit(addons / "Pic2.WEBP", "abc");
  spit(addons / "other.vpk", "abcdef");  // no record of this size
  fs::create_directories(addons / "dir.vpk");
  auto records = nlohmann::json::parse(R"([
    {"item_id":"","content_hash":"x","size_bytes":3},
    {"item_id":"zero","content_hash":"x","size_bytes":0},
    {"item_id":"nohash","content_hash":"","size_bytes":3},
    {"item_id":"wrong","content_hash":"00","size_bytes":3},
    {"item_id":"upper","content_hash":"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD","size_bytes":3},
    {"item_id":"second","content_hash":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad","size_bytes":3},
    {"item_id":123,"content_hash":"ffff","size_bytes":6}
  ])")
                     .get<std::vector<fingerprint::WorkshopRecord>>();
  // A numeric item_id is read as its decimal text.
  EXPECT_EQ(records.back().ItemID, "123");
  // Records with an empty item_id, zero size or empty hash are ignored. Files are narrowed by
  // size, then hashes compare ignoring case, and the first matching record in order wins, so both
  // three-byte "abc" files map to "upper", not "second". abd.vpk shares the size but not the hash;
  // the dir.vpk folder is skipped.
  auto m = fingerprint::matchWorkshopInstalls(gamePath, records);
  ASSERT_TRUE(m.status);
  EXPECT_EQ(m.files,
            (std::map<std::string, std::string>{{"abc.vpk", "upper"}, {"noext", "upper"}}));

  // nothing to match: the empty map, no error, even without an add-on folder
  fs::remove_all(addons);
  EXPECT_TRUE(fingerprint::matchWorkshopInstalls(gamePath, {}).files.empty());
  EXPECT_TRUE(fingerprint::matchWorkshopInstalls("", records).files.empty());
  // A record with an empty item_id leaves nothing to match, so the missing folder is never read.
  EXPECT_TRUE(fingerprint::matchWorkshopInstalls(gamePath, {{"", "x", 3}}).status);
  // With usable records the missing folder becomes an error.
  auto missing = fingerprint::matchWorkshopInstalls(gamePath, records);
  ASSERT_FALSE(missing.status);
  EXPECT_TRUE(missing.status.error().message.starts_with("无法读取 addons 目录："));
}

}  // namespace
}  // namespace quivlet
