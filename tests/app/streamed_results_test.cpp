// Large bridge results are written straight into the answer by JsonOut. For each method
// answered that way, its records must come out as the bytes of the tree the bridge dumped
// before: empty and full lists, optional keys left out or present, other scripts, control
// characters, and file names that are not UTF-8.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "a2s/protocol.h"
#include "addon/bik/bik.h"
#include "addon/catalogue/catalogue.h"
#include "addon/mymaps/mymaps.h"
#include "app/app.h"
#include "app/app_a2s.h"
#include "app/app_addons.h"
#include "app/app_backgrounds.h"
#include "app/app_download.h"
#include "app/app_mymaps.h"
#include "app/app_vpk.h"
#include "bridge/bind.h"
#include "download/task.h"
#include "support/json_bytes.h"

namespace quivlet {
namespace {

using testing_support::streamed_bytes;
using testing_support::tree_bytes;

// True when calling Method on an App with these argument types returns a type that the bind layer
// streams. Each static_assert below then fails to compile if a listed method stops returning such
// a type.
template <auto Method, typename... Args>
constexpr bool streamed_method =
    bridge::bind_detail::streams_result<std::invoke_result_t<decltype(Method), app::App&, Args...>>;

// The bound methods whose results can be large are the streamed ones.
static_assert(streamed_method<&app::GetAddonList, std::string>);
// The progress variant must stream too, so both add-on list entry points send their lists the same
// way.
static_assert(streamed_method<&app::GetAddonListWithProgress, std::string>);
static_assert(streamed_method<&app::DetectBikAddons, std::string>);
static_assert(streamed_method<&app::ScanMyMaps, std::string>);
static_assert(streamed_method<&app::GetDownloads>);
// Servers queried locally can carry long player lists, so this method is held to streaming along
// with the file and task lists.
static_assert(streamed_method<&app::QueryServersLocally, std::string, std::vector<std::string>>);
static_assert(streamed_method<&app::ListVPKFiles, std::string>);

// Text a name on disk or from a game server may hold.
const std::string kControls = "tab\tline\nreturn\rbell\x07nul" + std::string(1, '\0') + "\x1f\x7f";
// Other scripts, double quotes that must be escaped, an emoji outside the basic plane and a
// further multi-byte sequence. Every writer has to escape or pass these through in the same way.
const std::string kOtherScripts = "地图包 \"一\" ü 😀 \xe2\x80\xa8";
// Invalid UTF-8 bytes and a multi-byte sequence cut short. The two writers must treat bytes they
// cannot decode identically.
const std::string kNotUtf8 = "bad\xff\xfe name \xe4\xb8.vpk";  // bytes, a cut sequence

// Each case holds two producers rather than two strings, so both serialisations run inside the
// loop, where a mismatch is reported under the case's label.
struct Case {
  std::string what;
  std::function<std::string()> streamed, tree;
};
// The value is copied into each lambda, so a case keeps its own data after the temporary passed to
// both is destroyed.
template <typename T>
Case both(std::string what, T value) {
  return {std::move(what), [value] { return streamed_bytes(value); },
          [value] { return tree_bytes(value); }};
}

// Four entries: a full one, one with every string empty and the flag false, one with other scripts
// and control characters, and one whose three strings are all invalid UTF-8.
std::vector<addons::Entry> entries() {
  return {{"a.vpk", "A", "data:image/png;base64,AAAA", true},
          {"b.vpk", "", "", false},
          {kOtherScripts + ".vpk", kControls, "", true},
          {kNotUtf8, kNotUtf8, kNotUtf8, false}};
}

// The first package lists two video paths that differ in letter case, the second lists none, and
// the third uses invalid bytes in its name, path and video entry with control characters in its
// title.
std::vector<bik::AddonWithBik> bik_addons() {
  return {{"menu.vpk", "/g/addons/menu.vpk", "Menu", "data:image/jpeg;base64,/9j/",
           {"media/l4d2_background01.bik", "media/L4D2_Background02.BIK"}},
          {"none.vpk", "/g/addons/none.vpk", "", "", {}},
          {kNotUtf8, "/g/addons/" + kNotUtf8, kControls, "", {"media/" + kNotUtf8 + ".bik"}}};
}

// With full false the result is left default-constructed, the scan that found nothing. With full
// true every field is set, and the campaign list pairs a default item with a filled one so empty
// and populated records sit side by side.
mymaps::MyMapsResult my_maps(bool full) {
  mymaps::MyMapsResult r;
  if (!full) return r;
  r.GamePath = "/g/" + kOtherScripts + "/left4dead2.exe";
  r.AddonDir = "/g/left4dead2/addons";
  r.TotalVPKs = 3;
  r.OfficialPaths = 12345;
  r.CampaignCount = 2;
  // The value is far above the 32-bit range, so a writer that narrowed the integer would no longer
  // match the tree's bytes.
  r.ElapsedMS = 987654321012;
  r.Warnings = {"无法读取 " + kNotUtf8, kControls};
  mymaps::MyCampaignItem c;
  c.Identifier = "camp";
  c.DisplayTitle = kOtherScripts;
  c.ScriptPath = "missions/camp.txt";
  c.ScriptPkg = kNotUtf8;
  c.Chapters = {"c1", "c2"};
  c.MissingMaps = {"c3"};
  c.OwnerVPKs = {"camp.vpk"};
  c.RequiredVPKs = {"camp.vpk", "dep.vpk"};
  c.OptionalCnt = 1;
  c.RequiredRefs = 30;
  c.MissingRefs = 7;
  // Seven thirtieths has no exact binary form, so both writers must print the same digits.
  // RecordsKeepTheirKeys pins them as 0.23333333333333334.
  c.MissingRate = 7.0 / 30.0;
  c.Missing = true;
  c.RefCount = 41;
  c.Official = false;
  r.Campaigns = {mymaps::MyCampaignItem{}, c};
  return r;
}

// bare leaves every optional field at its default. done copies full and then changes status,
// progress and error, giving a third set of present and cleared keys.
std::vector<download::Task> tasks() {
  download::Task bare;  // every optional key left out
  bare.ID = "1";
  bare.URL = "http://127.0.0.1/a.vpk";
  bare.Filename = std::string(download::kLoadingName);
  bare.Status = std::string(download::kPending);
  bare.TotalSize = -1;
  download::Task full;  // every optional key present
  full.ID = "12";
  full.URL = "http://127.0.0.1/" + kOtherScripts;
  full.Filename = kNotUtf8;
  full.Status = std::string(download::kFailed);
  // One hundred thirds repeats forever, which checks double formatting on a progress value.
  full.Progress = 100.0 / 3.0;
  // Two to the fortieth, a size that does not fit in 32 bits.
  full.TotalSize = int64_t{1} << 40;
  full.DownloadedSize = 123456789;
  full.Speed = "重试 3/19";
  full.Error = "下载失败：" + kControls;
  full.CreatedAt = 1767225600;
  full.CompletedAt = 1767225601;
  full.DestPath = "/home/u/下载/" + kNotUtf8;
  download::Task done = full;
  done.Status = std::string(download::kComplete);
  done.Progress = 100;
  done.Error.clear();
  return {bare, full, done};
}

// offline sets only an address, and online fills every field. no_players differs from online only
// in having its player list set explicitly to an empty vector.
std::vector<a2s::ServerQueryResult> servers() {
  a2s::ServerQueryResult offline;
  offline.Address = "127.0.0.1:27015";
  a2s::ServerQueryResult online;
  online.Address = "127.0.0.2:27016";
  online.Online = true;
  online.Name = kOtherScripts + kNotUtf8;
  online.Map = "c2m1_highway";
  online.PlayersOnline = 3;
  online.PlayersMax = 8;
  online.Bots = 1;
  online.ServerType = "专用服务器";
  online.Environment = "Linux";
  online.Vac = true;
  online.Version = "2.2.4.3";
  online.GameDesc = "Left 4 Dead 2";
  online.Keywords = "coop," + kControls;
  online.Ping = 35;
  online.PlayerList = std::vector<a2s::A2SPlayer>{
      {"Louis", 12, double(12.5f)}, {kNotUtf8, -3, double(0.1f)}, {"", 0, 0}};
  a2s::ServerQueryResult no_players = online;
  no_players.PlayerList = std::vector<a2s::A2SPlayer>{};  // answered with an empty list
  return {offline, online, no_players};
}

// For each case the streamed bytes must equal the tree's bytes. They must also parse as JSON,
// because equal bytes alone would not catch both writers producing the same invalid output.
TEST(StreamedResults, EveryStreamedMethodAnswersTheBytesOfItsTree) {
  const std::vector<Case> cases = {
      both("add-on list, empty", addons::EntryList{}),
      both("add-on list", addons::EntryList{entries()}),
      both("background video packages, none", util::ListOrNull<bik::AddonWithBik>{}),
      both("background video packages", util::ListOrNull<bik::AddonWithBik>{bik_addons()}),
      both("campaign scan, nothing found", my_maps(false)),
      both("campaign scan", my_maps(true)),
      both("downloads, none", std::vector<download::Task>{}),
      both("downloads", tasks()),
      both("local query", servers()),
      both("local query, one server", servers()[1]),
  };
  for (const Case& c : cases) {
    std::string streamed = c.streamed();
    EXPECT_EQ(streamed, c.tree()) << c.what;
    EXPECT_TRUE(json::accept(streamed)) << c.what;
  }
}

// The keys themselves, as the interface reads them (a misspelt key would be the same in
// both forms above).
TEST(StreamedResults, RecordsKeepTheirKeys) {
  // The filled campaign gets a plain ASCII title and package, so the expected text below needs no
  // escapes.
  mymaps::MyCampaignItem c = my_maps(true).Campaigns[1];
  c.DisplayTitle = "Camp";
  c.ScriptPkg = "camp.vpk";
  // Keys appear in alphabetical order with these exact spellings. Optional-looking fields such as
  // missingMaps and ownerVpks are written even though they hold short lists.
  EXPECT_EQ(streamed_bytes(c),
            R"({"chapters":["c1","c2"],"displayTitle":"Camp","identifier":"camp","missing":true,)"
            R"("missingMaps":["c3"],"missingRate":0.23333333333333334,"missingRefs":7,)"
            R"("official":false,"optionalCnt":1,"ownerVpks":["camp.vpk"],"refCount":41,)"
            R"("requiredRefs":30,"requiredVpks":["camp.vpk","dep.vpk"],)"
            R"("scriptPath":"missions/camp.txt","scriptPkg":"camp.vpk"})");
  // A default result still writes every key, with empty strings, zeros and empty arrays, instead
  // of leaving keys out.
  EXPECT_EQ(streamed_bytes(mymaps::MyMapsResult{}),
            R"({"addonDir":"","campaignCount":0,"campaigns":[],"elapsedMs":0,"gamePath":"",)"
            R"("officialPaths":0,"totalVpks":0,"warnings":[]})");
}

}  // namespace
}  // namespace quivlet
