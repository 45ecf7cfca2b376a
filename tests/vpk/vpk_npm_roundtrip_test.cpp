// Packages written by the writer, read back by the independent npm `vpk` reader (which
// also checks every record's CRC-32) and by our own reader: identical paths and bytes.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "addon/vpk/vpk.h"
#include "vpk_fixture.h"

namespace quivlet {
namespace {

using namespace vpktest;

const fs::path kNodeDir = fs::path(QUIVLET_SOURCE_DIR) / "tests" / "node";

// Splits PATH at each ':' and returns the first "node" entry that access() reports as executable;
// an unset or empty PATH gives nullopt.
std::optional<fs::path> findNode() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    fs::path candidate = fs::path(rest.substr(0, colon)) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return std::nullopt;
}

// EVP_DecodeBlock writes 3 bytes for every 4 input characters, counting padding as zero bytes, so
// the buffer is sized for that and the padding is trimmed afterwards; a negative result from bad
// input leaves an empty string.
std::string base64Decode(const std::string& in) {
  std::string out(in.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  // Example: "YQ==" decodes to 3 bytes, and the two '=' remove 2 of them, leaving "a".
  size_t pad = in.ends_with("==") ? 2 : in.ends_with("=") ? 1 : 0;
  out.resize(out.size() - pad);
  return out;
}

class VPKNpmRoundTrip : public ::testing::Test {
 protected:
  // Both checks skip rather than fail, so a machine without the npm package or node still passes
  // the suite.
  void SetUp() override {
    if (!fs::exists(kNodeDir / "node_modules" / "vpk" / "index.js"))
      GTEST_SKIP() << "tests/node/node_modules is missing (run `npm ci` in tests/node); "
                      "the npm vpk round trip is skipped";
    node_ = findNode();
    if (!node_) GTEST_SKIP() << "node is not on PATH; the npm vpk round trip is skipped";
  }

  // path → content as the npm reader sees the package.
  std::map<std::string, std::string> readWithNpm(const std::string& pkg) {
    // Each part is single-quoted so paths containing spaces reach node as one argument, and stderr
    // is merged into the output so a node failure shows up in the assertion messages.
    std::string cmd = "'" + node_->string() + "' '" + (kNodeDir / "vpk_dump.js").string() + "' '" +
                      pkg + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string out;
    char buf[65536];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // A failed popen gives status -1, so the EXPECT below reports it.
    int status = p ? ::pclose(p) : -1;
    EXPECT_EQ(status, 0) << out;
    std::map<std::string, std::string> files;
    // Parsing with exceptions disabled marks bad output as discarded instead of throwing, and the
    // raw text is printed.
    auto doc = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << out;
    if (doc.is_discarded()) return files;
    for (auto& f : doc["files"]) {
      std::string data = base64Decode(f["base64"].get<std::string>());
      // The reported size is compared with the decoded length, so an error in the base64 padding
      // trim cannot pass unnoticed.
      EXPECT_EQ(data.size(), f["size"].get<size_t>());
      files[f["path"].get<std::string>()] = data;
    }
    return files;
  }

  std::optional<fs::path> node_;
};

// Every listed path is read through the single-file pass, and a failed read is stored as
// "<unreadable>" so the map comparison shows the entry instead of dropping it.
std::map<std::string, std::string> readWithOurs(const std::string& pkg) {
  std::map<std::string, std::string> files;
  auto listed = vpk::listVPKFilesWithSize(pkg);
  EXPECT_TRUE(listed);
  if (!listed) return files;
  for (auto& f : *listed) files[f.Path] = vpk::readOneVPKFile(pkg, f.Path).value_or("<unreadable>");
  return files;
}

TEST_F(VPKNpmRoundTrip, BuiltPackagesReadTheSame) {
  // The paths cover no extension, mixed case, spaces, binary and empty content, and a 70000-byte
  // file; 200 more files with random content from a fixed seed follow.
  std::unordered_map<std::string, std::string> files = {
      {"addoninfo.txt", "\"AddonInfo\"\n{\n\taddonTitle \"Round trip\"\n}\n"},
      {"readme", "no extension"},
      {"scripts/vscripts/Director_Base.nut", "Msg(\"hi\");"},
      {"materials/Models/Survivors/coach.VMT", std::string(5000, 'v')},
      {"sound/folder with space/file name with space.wav", std::string("\0\1\2\3\xff", 5)},
      {"resource/ui/empty.res", ""},
      {"maps/c1m1_hotel.bsp", std::string(70000, '\x42')},
  };
  std::mt19937 rng(11);
  for (int i = 0; i < 200; ++i) {
    std::string data(rng() % 2000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    files["models/props/gen_" + std::to_string(i) + (i % 2 ? ".mdl" : ".vvd")] = data;
  }
  auto bytes = vpk::BuildVPK(files);
  ASSERT_TRUE(bytes);
  TempDir tmp;
  std::string pkg = tmp.write("round_trip.vpk", *bytes);

  auto npm = readWithNpm(pkg);
  auto ours = readWithOurs(pkg);
  // The npm reader must see every written file, agree with our reader entry for entry, and return
  // each original content.
  EXPECT_EQ(npm.size(), files.size());
  EXPECT_EQ(npm, ours);
  for (auto& [path, data] : files) EXPECT_EQ(npm[path], data) << path;
}

TEST_F(VPKNpmRoundTrip, PackedFolderReadsTheSame) {
  TempDir tmp;
  tmp.write("mod/addoninfo.txt", "info");
  tmp.write("mod/cfg/autoexec.cfg", "bind x y");
  tmp.write("mod/materials/vgui/logo.vtf", std::string(300, '\x07'));
  // On success the result is the written package's path, which both readers then open.
  auto out = vpk::packDirToVPK((tmp.path() / "mod").string());
  ASSERT_TRUE(out) << out.error().message;
  auto npm = readWithNpm(*out);
  EXPECT_EQ(npm, (std::map<std::string, std::string>{
                     {"addoninfo.txt", "info"},
                     {"cfg/autoexec.cfg", "bind x y"},
                     {"materials/vgui/logo.vtf", std::string(300, '\x07')}}));
  EXPECT_EQ(npm, readWithOurs(*out));
}

}  // namespace
}  // namespace quivlet
