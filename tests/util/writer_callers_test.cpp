// Every caller of the file writer, under every fault the disk can throw at it: a full disk
// in the middle of the bytes, a failed sync, a failed rename. Whatever the caller, the file
// it replaces keeps its old bytes, nothing half-written is left, and the only new files are
// backups holding those old bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>

#include "addon/addonlist/addonlist.h"
#include "api/auth.h"
#include "gamefiles/backgrounds/background.h"
#include "gamefiles/cfg/cfgfile.h"
#include "net/fake_transport.h"
#include "steam/launch_options.h"
#include "updater/updater.h"
#include "util/file_system.h"
#include "util/files.h"
#include "support/files.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

using testing_support::ScratchHome;
using testing_support::spit;

// Each value other than kNone makes one FileSystem call fail; kNone is the control run, in which
// the caller must succeed and really change the file.
enum class Fault { kNone, kFullDisk, kSyncFails, kRenameFails };

const char* faultName(Fault f) {
  switch (f) {
    case Fault::kNone: return "no fault";
    case Fault::kFullDisk: return "full disk";
    case Fault::kSyncFails: return "failed sync";
    case Fault::kRenameFails: return "failed rename";
  }
  return "?";
}

// The fault in effect for every file the writer touches. A full disk lets the first byte
// through and refuses the rest, so a torn file would show.
class FaultyDisk : public util::FileSystem {
 public:
  explicit FaultyDisk(Fault fault) : fault_(fault) {}
  // Under a full disk, the first call asking for at least one byte writes exactly one byte and
  // reports 1. Every later call fails with ENOSPC. Writing kNew therefore leaves one byte on disk
  // followed by an error, so a temporary file left behind would show up in the after-snapshot.
  ssize_t write(int fd, const void* data, size_t size) override {
    if (fault_ != Fault::kFullDisk) return util::FileSystem::write(fd, data, size);
    // Counted only while the chosen fault is active, so the test can tell that the faulty path was
    // reached rather than skipped.
    ++hits;
    if (!wroteOne_ && size > 0) {
      wroteOne_ = true;
      return util::FileSystem::write(fd, data, 1);
    }
    errno = ENOSPC;
    return -1;
  }
  // Every sync fails with EIO while writes still succeed, so a complete but unsynced file must not
  // take the old one's place.
  int fsync(int fd) override {
    if (fault_ != Fault::kSyncFails) return util::FileSystem::fsync(fd);
    ++hits;
    errno = EIO;
    return -1;
  }
  // Every rename fails with EACCES. Callers with renames false never reach this, so the test
  // treats that pairing as having no fault.
  int rename(const char* from, const char* to) override {
    if (fault_ != Fault::kRenameFails) return util::FileSystem::rename(from, to);
    ++hits;
    errno = EACCES;
    return -1;
  }
  int hits = 0;

 private:
  Fault fault_;
  // Kept per disk, and each caller and fault gets a fresh FaultyDisk, so the one allowed byte goes
  // to whichever file is written first in that run.
  bool wroteOne_ = false;
};

// Maps each regular file below dir to its bytes, keyed by path relative to dir; folders themselves
// do not appear.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = *util::read_file(e.path());
  return out;
}

// kOld and kNew differ, so the no-fault run can prove the kept file changed.
const std::string kOld = "the old contents, which must survive\n";
const std::string kNew = "the new contents, several bytes long\n";
// The launch-options caller starts from this text instead of kOld; the test reads the old bytes
// back from disk, so its checks compare against these.
const std::string kLocalConfig =
    "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n"
    "\t\t\t{\n\t\t\t\t\"apps\"\n\t\t\t\t{\n\t\t\t\t\t\"550\"\n\t\t\t\t\t{\n"
    "\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";

struct Caller {
  const char* name;
  // Puts the old state into dir; answers the file that must keep its bytes.
  std::function<fs::path(const fs::path& dir)> setup;
  // Writes kNew (or what the caller makes of it) through the caller.
  std::function<Result<>(const fs::path& dir)> write;
  bool reportsFailure = true;  // false: the caller logs a failure and carries on
  bool renames = true;         // false: the caller creates new files and replaces nothing
};

// Each setup runs before the faulty disk is installed, so only the caller's own write meets the
// fault.
std::vector<Caller> callers() {
  std::vector<Caller> out;
  out.push_back({"write_file_atomic", [](const fs::path& d) {
                   spit(d / "state.json", kOld);
                   return d / "state.json";
                 },
                 [](const fs::path& d) { return util::write_file_atomic(d / "state.json", kNew); }});
  out.push_back({"addonlist.txt replacement",
                 [](const fs::path& d) {
                   spit(d / "addonlist.txt", kOld);
                   return d / "addonlist.txt";
                 },
                 [](const fs::path& d) { return addonlist::replaceAddonList(d / "addonlist.txt", kNew); }});
  out.push_back({"Steam launch options",
                 [](const fs::path& d) {
                   spit(d / "localconfig.vdf", kLocalConfig);
                   return d / "localconfig.vdf";
                 },
                 [](const fs::path& d) { return steam::writeLaunchOptionsTo(d / "localconfig.vdf", "-x"); }});
  // The fake transport answers every request with an empty response, and save() gives back
  // nothing, so this write always returns success. The run is judged only by the file checks.
  out.push_back({"login session", [](const fs::path& d) {
                   spit(d / "session.json", kOld);
                   return d / "session.json";
                 },
                 [](const fs::path& d) -> Result<> {
                   api::AuthOptions o;
                   o.BaseURL = "http://127.0.0.1:9";
                   o.Transport = std::make_shared<net::FakeTransport>(
                       [](const net::HttpRequest&) -> net::HttpResult { return net::HttpResponse{}; });
                   o.JarPath = d / "session.json";
                   api::AuthManager(o).save();
                   return {};
                 },
                 /*reportsFailure=*/false});
  out.push_back({"autoexec.cfg", [](const fs::path& d) {
                   spit(d / "cfg" / "autoexec.cfg", kOld);
                   return d / "cfg" / "autoexec.cfg";
                 },
                 [](const fs::path& d) -> Result<> {
                   auto r = cfgfile::SaveCfgFile(kNew, d.string());
                   if (!r) return std::unexpected(r.error());
                   return {};
                 }});
  out.push_back({"launcher background",
                 [](const fs::path& d) {
                   spit(d / "bg" / "mine.png", kOld);
                   return d / "bg" / "mine.png";
                 },
                 [](const fs::path& d) -> Result<> {
                   // Writes a new file into bg rather than replacing mine.png, so under a rename
                   // fault this caller is expected to succeed and the old image must stay.
                   auto r = backgrounds::writeLauncherBg(d / "bg", {kNew, ".png"},
                                                         std::chrono::system_clock::now());
                   if (!r) return std::unexpected(r.error());
                   return {};
                 },
                 true, /*renames=*/false});
  out.push_back({"self-update download",
                 [](const fs::path& d) {
                   spit(d / "quivlet.new", kOld);
                   return d / "quivlet.new";
                 },
                 [](const fs::path& d) {
                   // Every request gets status 200 with kNew as the body, aimed at quivlet.new,
                   // which setup filled with kOld.
                   net::FakeTransport transport([](const net::HttpRequest&) -> net::HttpResult {
                     net::HttpResponse r;
                     r.status = 200;
                     r.body = kNew;
                     return r;
                   });
                   return updater::downloadFile(transport, "http://127.0.0.1:9/quivlet",
                                       (d / "quivlet.new").string());
                 }});
  return out;
}

TEST(FileWriterCallers, OldFileSurvivesEveryInjectedFault) {
  for (const Caller& c : callers()) {
    for (Fault f : {Fault::kNone, Fault::kFullDisk, Fault::kSyncFails, Fault::kRenameFails}) {
      SCOPED_TRACE(std::string(c.name) + ", " + faultName(f));
      ScratchHome home;
      const fs::path dir = home.root() / "work";
      fs::path kept = c.setup(dir);
      const std::string old = *util::read_file(kept);
      auto before = snapshot(dir);
      FaultyDisk disk(f);
      Result<> r;
      {
        // The braces end the scope before the after-snapshot, so reading the results back does not
        // go through the faulty disk.
        util::ScopedFileSystem scope(disk);
        r = c.write(dir);
      }
      auto after = snapshot(dir);
      // A rename fault against a caller that never renames counts as no fault: for the background
      // caller with kRenameFails this is false, and the run must succeed like kNone.
      bool faultApplies = f != Fault::kNone && (f != Fault::kRenameFails || c.renames);
      if (!faultApplies) {
        ASSERT_TRUE(r) << r.error().message;
        // The background caller leaves mine.png alone even on success, so only renaming callers
        // must change it.
        if (c.renames) {
          EXPECT_NE(*util::read_file(kept), old);  // the write really happened
        }
        continue;
      }
      EXPECT_GT(disk.hits, 0);  // the fault was reached
      if (c.reportsFailure) {
        EXPECT_FALSE(r);
      }
      EXPECT_EQ(*util::read_file(kept), old);
      // after[name] inserts an empty string for a file that vanished, so deleting an old file
      // fails here just as changing it would.
      for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
      // Any file that did not exist before must hold exactly the old bytes. This admits backups
      // but rejects a leftover temporary, such as the single byte a full disk lets through.
      for (const auto& [name, bytes] : after) {
        if (before.contains(name)) continue;
        EXPECT_EQ(bytes, old) << name << " is new and is not a backup of the old file";
      }
    }
  }
}

}  // namespace
}  // namespace quivlet
