// The add-on catalogue: listing with titles and pictures, the metadata cache, saving in
// GBK, conflicts, deleting with pictures, opening in the file manager.
#include "addon/catalogue/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "fixture.h"

namespace quivlet {
namespace {

using namespace testing_addons;
using addons::Entry;
using addons::Manager;

// Builds an addoninfo.txt body in the plain key-value layout, with the title placed verbatim
// between quotes.
std::string addonInfo(std::string_view title) {
  return "\"AddonInfo\"\n{\n\taddonversion 1\n\taddontitle \"" + std::string(title) + "\"\n}\n";
}

// Expected Image values: the picture's raw bytes wrapped as a data URL, whose type follows the
// picture's extension.
std::string jpgURL(std::string_view bytes) { return addons::dataURL("image/jpeg", bytes); }
std::string pngURL(std::string_view bytes) { return addons::dataURL("image/png", bytes); }

// Each test gets a fresh Manager built around a recording opener, so its file-manager requests can
// be read back from opener->calls() and made to fail with failWith; the metadata cache and
// parseCount last only as long as the test.
class Catalogue : public GameFolder {
 protected:
  std::shared_ptr<desktop::RecordingFileManagerOpener> opener =
      std::make_shared<desktop::RecordingFileManagerOpener>();
  Manager m{opener};
};

TEST(CatalogueText, AddonTitle) {
  struct {
    const char* text;
    const char* title;
  } cases[] = {
      {"\"AddonInfo\"\n{\n  AddonTitle \"My Map\"\n}", "My Map"},
      {"{\n\t\"AddonTitle\"\t\"Quoted Key\"\r\n}", "Quoted Key"},
      {"addontitle \"lower\"", "lower"},
      {"ADDONTITLE   \"a \\\"b\\\" c\"", "a \\\"b\\\" c"},  // no escapes: first to last quote
      {"addontitle noquotes\naddontitle \"second line\"", "second line"},
      {"addontitle \"\"\naddontitle \"later\"", ""},  // an empty value is still the value
      {"addontitleX \"glued\"", "glued"},             // the key test is a prefix test
      {"addonversion \"1\"\naddondescription \"x\"", ""},
      {"", ""},
  };
  // Rules the cases pin down: the key matches case-insensitively, quoted or not, and as a prefix;
  // the value runs from the first to the last quote after the key, with no unescaping; a key line
  // without a quoted value is skipped; the first line with a value wins even when it is empty.
  for (const auto& c : cases) EXPECT_EQ(addons::parseAddonTitle(c.text), c.title) << c.text;
}

TEST(CatalogueText, CopySuffixes) {
  struct {
    const char* name;
    const char* stripped;
    const char* base;
  } cases[] = {
      {"map (2)", "map ", "map"},
      {"map(2)", "map", "map"},
      {"(2)", "(2)", "(2)"},
      {"map ()", "map ()", "map ()"},
      {"map (x2)", "map (x2)", "map (x2)"},
      {"map", "map", "map"},
      {"a (1) (23)", "a (1) ", "a (1)"},
      {"map (2", "map (2", "map (2"},
  };
  // stripCopySuffix drops one trailing group of digits in parentheses, only when it holds a digit
  // and something stands before it, and keeps the space before it; companionImageBase also drops
  // that space. For "a (1) (23)" only "(23)" goes, giving "a (1) " and then "a (1)".
  for (const auto& c : cases) {
    EXPECT_EQ(addons::stripCopySuffix(c.name), c.stripped) << c.name;
    EXPECT_EQ(addons::companionImageBase(c.name), c.base) << c.name;
  }
}

TEST(CatalogueText, ResolveAddonPath) {
  fs::path dir = "/g/left4dead2/addons";
  struct {
    const char* name;
    const char* resolved;  // nullptr: refused
  } cases[] = {
      {"a.vpk", "/g/left4dead2/addons/a.vpk"},
      {"workshop\\1.vpk", "/g/left4dead2/addons/workshop/1.vpk"},
      {"sub/../b.vpk", "/g/left4dead2/addons/b.vpk"},
      {"", nullptr},
      {"..\\x.vpk", nullptr},
      {"../x.vpk", nullptr},
      {"C:\\x.vpk", nullptr},
      {"/etc/passwd", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"a/../../x", nullptr},
  };
  // The folder is never created, so each case is decided from the path text: backslashes are
  // separators, ".." is folded, and the name is refused when it is empty, absolute, has a drive
  // letter, or folds to the folder itself or above it.
  for (const auto& c : cases) {
    auto r = addons::resolveAddonPath(dir, c.name);
    if (c.resolved) {
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(r->string(), c.resolved);
    } else {
      EXPECT_FALSE(r) << c.name;
    }
  }
}

TEST_F(Catalogue, ListsRowsWithTitlesPicturesAndFlags) {
  spit(addons / "one.vpk", makeVPK({{"addoninfo.txt", addonInfo("First")},
                                    {"addonimage.jpg", "JPEGDATA"},
                                    {"maps/one.bsp", "bsp"}}));
  spit(addons / "two.vpk",
       makeVPK({{"addoninfo.txt", "\"AddonTitle\" \"Second\""}, {"addonimage.png", "PNGDATA"}}));
  spit(addons / "workshop" / "3.vpk", makeVPK({{"addoninfo.txt", addonInfo("Third")}}));
  spit(addons / "workshop" / "3.jpg", "WS3");
  spit(addons / "broken.vpk", "not a package");
  spit(game / "left4dead2" / "outside.vpk", makeVPK({{"addoninfo.txt", addonInfo("Outside")}}));
  spit(game / "left4dead2" / "outside.jpg", "OUT");
  // Only quoted pairs inside the first {} block count, in file order; the junk before it, the
  // unquoted line and the pair after the closing brace are ignored. A row is enabled only when its
  // value is exactly "1", so "10" and " 1" give disabled rows.
  writeList(
      "junk before \"x\" \"1\"\r\n\"AddonList\"\r\n{\r\n"
      "\t\"one.vpk\"\t\t\"1\"\r\n"
      "\t\"two.vpk\"\t\t\"0\"\r\n"
      "\t\"workshop\\3.vpk\"\t\t\"10\"\r\n"
      "  no quotes here\r\n"
      "\t\"broken.vpk\"\t\t\" 1\"\r\n"
      "\t\"missing.vpk\"\t\"1\"\r\n"
      "\t\"../outside.vpk\"\t\"1\"\r\n"
      "}\r\n\"after\" \"1\"\r\n");
  auto rows = m.GetList(gamePath);
  ASSERT_TRUE(rows) << rows.error().message;
  // Packages that are unreadable, missing or outside the folder still give rows with their flag,
  // only without a title or picture.
  ASSERT_EQ(rows->size(), 6u);
  struct {
    const char* name;
    const char* title;
    std::string image;
    bool enabled;
  } want[] = {{"one.vpk", "First", jpgURL("JPEGDATA"), true},
              {"two.vpk", "Second", pngURL("PNGDATA"), false},
              {"workshop\\3.vpk", "Third", jpgURL("WS3"), false},
              {"broken.vpk", "", "", false},
              {"missing.vpk", "", "", true},
              {"../outside.vpk", "", "", true}};  // nothing is read outside the folder
  for (size_t i = 0; i < 6; ++i) {
    const Entry& e = (*rows)[i];
    EXPECT_EQ(e.Name, want[i].name);
    EXPECT_EQ(e.Title, want[i].title) << e.Name;
    EXPECT_EQ(e.Image, want[i].image) << e.Name;
    EXPECT_EQ(e.Enabled, want[i].enabled) << e.Name;
  }
  // nlohmann::json keeps object keys sorted, so the dump is alphabetical.
  EXPECT_EQ(nlohmann::json((*rows)[1]).dump(), "{\"enabled\":false,\"image\":\"" +
                                                   pngURL("PNGDATA") +
                                                   "\",\"name\":\"two.vpk\",\"title\":\"Second\"}");
}

TEST_F(Catalogue, GbkListListsAndSavesInGbk) {
  // "地图.vpk" and "中文模组.vpk" in GBK
  std::string gbkMap = "\xb5\xd8\xcd\xbc.vpk", gbkMod = "\xd6\xd0\xce\xc4\xc4\xa3\xd7\xe9.vpk";
  // The list holds GBK bytes; GetList gives names back as UTF-8 and finds the package on disk
  // under its UTF-8 name.
  writeList("\"AddonList\"\n{\n\t\"" + gbkMap + "\"\t\t\"1\"\n\t\"" + gbkMod + "\"\t\t\"0\"\n}\n");
  spit(addons / "地图.vpk", makeVPK({{"addoninfo.txt", addonInfo("标题")}}));
  auto rows = m.GetList(gamePath);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].Name, "地图.vpk");
  EXPECT_EQ((*rows)[0].Title, "标题");
  EXPECT_EQ((*rows)[1].Name, "中文模组.vpk");

  // Swapping and enabling shows that SaveList writes rows in the order given, each flag as "1" or
  // "0", in GBK, with LF line ends and nothing after the closing brace.
  std::swap((*rows)[0], (*rows)[1]);
  (*rows)[0].Enabled = true;
  ASSERT_TRUE(m.SaveList(gamePath, *rows));
  EXPECT_EQ(slurp(list),
            "\"AddonList\"\n{\n\t\"" + gbkMod + "\"\t\t\"1\"\n\t\"" + gbkMap + "\"\t\t\"1\"\n}");

  // a name GBK cannot hold: nothing is written
  std::string before = slurp(list);
  // An emoji has no GBK form, so the whole save fails and the earlier file stays byte for byte.
  auto r = m.SaveList(gamePath, {{"emoji 😀.vpk", "", "", true}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("编码失败：")) << r.error().message;
  EXPECT_EQ(slurp(list), before);
  EXPECT_EQ(m.SaveList("", {}).error().message, "游戏路径未设置");
}

TEST_F(Catalogue, ListFailures) {
  EXPECT_EQ(m.GetList("").error().message, "游戏路径未设置，请先在启动页→菜单→本地路径中配置");
  // With no addonlist.txt the error ends with the full path of the list that was tried.
  auto missing = m.GetList(gamePath);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("无法读取 addonlist.txt："));
  EXPECT_TRUE(missing.error().message.ends_with("（路径：" + list.string() + "）"))
      << missing.error().message;
  // Each body lacks a { followed later by a }: no braces, a } before the {, or a { never closed.
  for (const char* body : {"\"AddonList\" \"a\" \"1\"", "} \"a\" \"1\" {", "{ \"a\" \"1\""}) {
    writeList(body);
    EXPECT_EQ(m.GetList(gamePath).error().message, "addonlist.txt 格式不正确：找不到有效的 {} 块")
        << body;
  }
  writeList("\"AddonList\"\n{\n}\n");
  auto empty = m.GetList(gamePath);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // An empty block is not an error; wrapped in EntryList it serializes to JSON null rather than an
  // empty array.
  EXPECT_TRUE(nlohmann::json(addons::EntryList{*empty}).is_null());
}

TEST_F(Catalogue, CompanionPictures) {
  std::string body = "\"AddonList\"\n{\n";
  for (const char* n : {"map (2).vpk", "solo.vpk", "other (3).vpk", "noext", "inpkg.vpk"})
    body += std::string("\t\"") + n + "\"\t\t\"1\"\n";
  writeList(body + "}\n");
  spit(addons / "map.jpg", "MAPJPG");
  spit(addons / "map (2).png", "MAP2PNG");
  spit(addons / "Solo.JPG", "SOLO");
  spit(addons / "other (1).jpg", "");  // empty: skipped
  spit(addons / "other (5).jpg", "OTHER5");
  spit(addons / "noext.png", "NOEXT");
  spit(addons / "inpkg.jpg", "BESIDE");
  spit(addons / "inpkg.vpk", makeVPK({{"addonimage.jpg", "INSIDE"}}));
  auto rows = m.GetList(gamePath);
  ASSERT_TRUE(rows);
  std::vector<std::string> images;
  for (const Entry& e : *rows) images.push_back(e.Image);
  // Picture choice as traced: one inside the package wins over any beside it (inpkg); next, a
  // picture with the package's exact stem, any letter case (map (2).png, Solo.JPG, noext.png);
  // next, one with the same companion base, skipping empty files, so other (5).jpg is used.
  EXPECT_EQ(images, (std::vector<std::string>{pngURL("MAP2PNG"), jpgURL("SOLO"), jpgURL("OTHER5"),
                                              pngURL("NOEXT"), jpgURL("INSIDE")}));
  // Without map (2).png, map (2).vpk falls back to map.jpg, which shares the base "map".
  fs::remove(addons / "map (2).png");
  EXPECT_EQ(m.GetList(gamePath)->front().Image, jpgURL("MAPJPG"));
}

TEST_F(Catalogue, ProgressCountsEveryPackageOnce) {
  std::string body = "\"AddonList\"\n{\n";
  for (int i = 0; i < 57; ++i) {
    std::string name = "p" + std::to_string(i) + ".vpk";
    if (i % 3) spit(addons / name, makeVPK({{"addoninfo.txt", addonInfo(name)}}));
    body += "\t\"" + name + "\"\t\t\"1\"\n";
  }
  writeList(body + "}\n");
  // The callback is guarded and the counts sorted, so the checks hold for reports from several
  // threads in any order.
  std::mutex mu;
  std::vector<int> currents;
  std::multiset<std::string> names;
  auto rows = m.GetListWithProgress(gamePath, [&](int cur, int total, const std::string& name) {
    std::lock_guard lock(mu);
    EXPECT_EQ(total, 57);
    currents.push_back(cur);
    names.insert(name);
  });
  ASSERT_TRUE(rows);
  std::sort(currents.begin(), currents.end());
  for (int i = 0; i < 57; ++i) EXPECT_EQ(currents[i], i + 1);
  EXPECT_EQ(names.size(), 57u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 57u);
  // Every third package (i % 3 == 0, 19 of 57) was never written, so its title is empty; the
  // others carry their file name as title.
  for (int i = 0; i < 57; ++i) EXPECT_EQ((*rows)[i].Title, i % 3 ? (*rows)[i].Name : "");
}

TEST_F(Catalogue, CacheIsReplacedWhenTimeOrSizeChanges) {
  fs::path pkg = addons / "c.vpk";
  spit(pkg, makeVPK({{"addoninfo.txt", addonInfo("v1")}, {"a.txt", "x"}}));
  // Asks for the title only; parseCount counts real package reads, so a repeat served from the
  // cache leaves it unchanged.
  auto meta = [&] { return m.getVPKMeta(pkg.string(), true, true, false); };
  EXPECT_EQ(meta()->title, "v1");
  EXPECT_EQ(meta()->title, "v1");
  EXPECT_EQ(m.parseCount(), 1);
  // the file list is parsed separately and the title is kept with it
  auto files = m.getVPKMeta(pkg.string(), false, false, true);
  EXPECT_EQ(files->files, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(files->title, "v1");
  EXPECT_EQ(m.parseCount(), 2);
  EXPECT_EQ(meta()->title, "v1");
  EXPECT_EQ(m.parseCount(), 2);

  // same size, new time
  std::string v2 = makeVPK({{"addoninfo.txt", addonInfo("v2")}, {"a.txt", "x"}});
  spit(pkg, v2);
  // v2 has v1's length, so only this modification time marks the change; UTIME_OMIT keeps the
  // access time. v3 gets the same time below, so only its size differs.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 5}};
  utimensat(AT_FDCWD, pkg.c_str(), times, 0);
  EXPECT_EQ(meta()->title, "v2");
  EXPECT_EQ(m.parseCount(), 3);
  // same time, new size
  spit(pkg, makeVPK({{"addoninfo.txt", addonInfo("v3 longer")}, {"a.txt", "x"}}));
  utimensat(AT_FDCWD, pkg.c_str(), times, 0);
  EXPECT_EQ(meta()->title, "v3 longer");
  EXPECT_FALSE(meta()->filesParsed);  // the old file list is dropped with the old file
  EXPECT_EQ(m.parseCount(), 4);

  // ListVPKFiles leaves out the root addoninfo.txt; a package holding nothing else and a missing
  // package give the same error.
  EXPECT_EQ(m.ListVPKFiles(pkg.string()).value(), std::vector<std::string>{"a.txt"});
  spit(addons / "only.vpk", makeVPK({{"addoninfo.txt", addonInfo("x")}}));
  EXPECT_EQ(m.ListVPKFiles((addons / "only.vpk").string()).error().message,
            "VPK 文件中未找到任何文件");
  EXPECT_EQ(m.ListVPKFiles((addons / "none.vpk").string()).error().message,
            "VPK 文件中未找到任何文件");
}

TEST_F(Catalogue, DamagedPackagesGiveWhatCameBefore) {
  std::string good =
      makeVPK({{"addoninfo.txt", addonInfo("T")}, {"b/x.txt", "1"}, {"c/y.txt", "2"}});
  // the tree size claims more than the file holds: nothing
  std::string shortTree = good.substr(0, 20);
  // Twenty bytes hold the header but not the tree it claims, so nothing is listed.
  spit(addons / "short.vpk", shortTree);
  EXPECT_TRUE(addons::parseVPK((addons / "short.vpk").string(), true, true, true).files.empty());
  // a tree whose last record is cut: the files before it are kept
  std::string cut = good;
  // The first 12 bytes are taken as the header, with the tree size read from bytes 8 and 9 as
  // little-endian; only those two low bytes are read and written back.
  uint32_t tree = static_cast<unsigned char>(cut[8]) | (static_cast<unsigned char>(cut[9]) << 8);
  std::string trimmed = cut.substr(0, 12 + tree - 12);  // last record overruns
  // The kept bytes stop 12 short of the tree's end and the header now claims a tree 12 bytes
  // smaller, so header and file agree while the final record runs past the end.
  uint32_t newTree = tree - 12;
  trimmed[8] = static_cast<char>(newTree & 0xFF);
  trimmed[9] = static_cast<char>(newTree >> 8);
  spit(addons / "cut.vpk", trimmed);
  auto meta = addons::parseVPK((addons / "cut.vpk").string(), true, true, true);
  EXPECT_FALSE(meta.files.empty());
  EXPECT_LT(meta.files.size(), 3u);
  // the root addoninfo is never in the file list
  auto full = addons::parseVPK((addons / "short.vpk").string(), false, false, true);
  spit(addons / "good.vpk", good);
  EXPECT_EQ(addons::parseVPK((addons / "good.vpk").string(), false, false, true).files,
            (std::vector<std::string>{"b/x.txt", "c/y.txt"}));
}

TEST_F(Catalogue, ConflictsArePairsSortedByName) {
  spit(addons / "a.vpk", makeVPK({{"addoninfo.txt", "a"},
                                  {"materials/x.vmt", "1"},
                                  {"sound/s.wav", "1"},
                                  {"b/only.txt", "1"}}));
  spit(addons / "b.vpk",
       makeVPK({{"addoninfo.txt", "b"}, {"materials/x.vmt", "2"}, {"sound/s.wav", "2"}}));
  spit(addons / "c.vpk", makeVPK({{"Materials/x.vmt", "3"}, {"sound/s.wav", "3"}}));
  spit(addons / "d.vpk", makeVPK({{"models/m.mdl", "4"}}));
  // The missing package and the duplicate a.vpk leave no trace. Names match case-sensitively, so
  // c's Materials/x.vmt does not clash with materials/x.vmt, and the root addoninfo.txt in a and b
  // is no conflict.
  auto out = m.GetConflicts(gamePath, {"c.vpk", "b.vpk", "a.vpk", "d.vpk", "missing.vpk", "a.vpk"});
  EXPECT_EQ(nlohmann::json(out).dump(), nlohmann::json::parse(R"({
    "a.vpk":[{"name":"b.vpk","files":["materials/x.vmt","sound/s.wav"]},{"name":"c.vpk","files":["sound/s.wav"]}],
    "b.vpk":[{"name":"a.vpk","files":["materials/x.vmt","sound/s.wav"]},{"name":"c.vpk","files":["sound/s.wav"]}],
    "c.vpk":[{"name":"a.vpk","files":["sound/s.wav"]},{"name":"b.vpk","files":["sound/s.wav"]}]})")
                                            .dump());
  // Packages sharing no file give an empty map, and so does an empty game path, with no error.
  EXPECT_TRUE(m.GetConflicts(gamePath, {"a.vpk", "d.vpk"}).empty());
  EXPECT_TRUE(m.GetConflicts("", {"a.vpk"}).empty());
}

TEST_F(Catalogue, DeletingPackagesAndTheirPictures) {
  auto setUp = [&] {
    fs::remove_all(addons);
    for (const char* f : {"a.vpk", "a.jpg", "a (2).jpg", "map.vpk", "map.jpg", "map (2).png",
                          "Map (3).webp", "map (2).vpk", "keep.vpk", "keep.jpg"})
      spit(addons / f, "x");
    fs::create_directories(addons / "folder.vpk");
    spit(root / "outside.vpk", "x");
    spit(game / "left4dead2" / "x.vpk", "x");
  };
  setUp();
  auto r = m.DeleteFiles(gamePath, {"a.vpk", "..\\x.vpk", "../../outside.vpk", "C:\\x.vpk",
                                    "folder.vpk", "gone.vpk", ""});
  ASSERT_TRUE(r);
  // A name already absent counts as deleted; the escaping names, the drive letter, the empty name
  // and the folder are skipped, and what they point at stays.
  EXPECT_EQ(*r, (std::vector<std::string>{"a.vpk", "gone.vpk"}));
  EXPECT_TRUE(fs::exists(addons / "a.jpg"));
  EXPECT_FALSE(fs::exists(addons / "a (2).jpg"));
  EXPECT_TRUE(fs::exists(root / "outside.vpk"));
  EXPECT_TRUE(fs::exists(game / "left4dead2" / "x.vpk"));
  EXPECT_TRUE(fs::is_directory(addons / "folder.vpk"));

  setUp();
  // Each picture whose companion base matches a deleted package goes, in any case or extension
  // (Map (3).webp), unless a remaining package shares that base.
  r = m.DeleteFilesAndImages(gamePath, {"a.vpk", "map.vpk"});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"a.vpk", "map.vpk"}));
  // copies of map's picture go with map.vpk; map.jpg stays for map (2).vpk; a's all go
  EXPECT_EQ(treeOf(addons), (std::vector<std::string>{"folder.vpk", "keep.jpg", "keep.vpk",
                                                      "map (2).vpk", "map.jpg"}));
  // With map (2).vpk gone no package with base "map" is left, so map.jpg goes too.
  r = m.DeleteFilesAndImages(gamePath, {"map (2).vpk"});
  EXPECT_EQ(treeOf(addons), (std::vector<std::string>{"folder.vpk", "keep.jpg", "keep.vpk"}));
  EXPECT_EQ(m.DeleteFiles("", {"a.vpk"}).error().message, "游戏路径未设置");
}

TEST_F(Catalogue, OpeningInTheFileManager) {
  fs::remove_all(addons);
  // OpenFolder creates the missing add-on folder and passes it on as a "folder" request;
  // OpenAddonFile resolves backslash names and passes the file on as an "item".
  ASSERT_TRUE(m.OpenFolder(gamePath));
  EXPECT_TRUE(fs::is_directory(addons));  // created for the file manager
  spit(addons / "workshop" / "9.vpk", "x");
  ASSERT_TRUE(m.OpenAddonFile(gamePath, "workshop\\9.vpk"));
  auto calls = opener->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "folder");
  EXPECT_EQ(calls[0].path, addons.string());
  EXPECT_EQ(calls[1].kind, "item");
  EXPECT_EQ(calls[1].path, (addons / "workshop" / "9.vpk").string());

  EXPECT_EQ(m.OpenFolder("").error().message, "游戏路径未设置");
  EXPECT_EQ(m.OpenAddonFile(gamePath, "").error().message, "模组名称不能为空");
  EXPECT_EQ(m.OpenAddonFile(gamePath, "nope.vpk").error().message,
            "模组文件不存在: " + (addons / "nope.vpk").string());
  // A name leading out of the add-on folder gets the same not-found message as a missing file.
  EXPECT_TRUE(m.OpenAddonFile(gamePath, "../addonlist.txt")
                  .error()
                  .message.starts_with("模组文件不存在: "));
  // The opener's error text is passed through unchanged, and the failed request is still recorded
  // as the third call.
  opener->failWith("no file manager");
  EXPECT_EQ(m.OpenFolder(gamePath).error().message, "no file manager");
  EXPECT_EQ(opener->calls().size(), 3u);
}

}  // namespace
}  // namespace quivlet
