/*
 * Tests for util::write_file_atomic and util::AtomicFileWriter, each in a fresh ScratchHome. The
 * tests check one promise from several sides: the bytes go to a sibling named path + ".tmp" and
 * then replace the target whole. On any failure the old content stays and the temporary is gone.
 * Failures come back as a falsy result whose error() carries a message and an ErrorKind.
 * FailingCall, installed through util::ScopedFileSystem for one scope, makes a single step fail,
 * and the system calls come back once that scope ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "util/file_system.h"
#include "util/files.h"
#include "util/test_home.h"

namespace quivlet {
namespace {

using testing_support::ScratchHome;

TEST(WriteFileAtomic, ReplacesWholeFileWithMode0644AndLeavesNoTemporary) {
  ScratchHome home;
  // Neither "a" nor "a/b" exists yet, so the write must create the parents; the mode checked at
  // the end shows they get 0755.
  fs::path p = home.root() / "a/b/history.json";
  ASSERT_TRUE(util::write_file_atomic(p, "first"));
  // Seven bytes with a NUL inside, so a write that stopped at the first NUL would fail the
  // comparison.
  ASSERT_TRUE(util::write_file_atomic(p, std::string("se\0cond", 7)));
  EXPECT_EQ(*util::read_file(p), std::string("se\0cond", 7));
  EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
  struct stat st{};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits and drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(p.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// What is not a file (a device such as /dev/null, a pipe, a folder) is never replaced.
TEST(WriteFileAtomic, LeavesWhatIsNotAFileAlone) {
  ScratchHome home;
  fs::path pipe = home.root() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::path folder = home.root() / "folder";
  fs::create_directories(folder);
  for (const fs::path& p : {pipe, folder}) {
    auto r = util::write_file_atomic(p, "bytes");
    ASSERT_FALSE(r) << p;
    // The test matches only this part of the message, so it holds for both the pipe and the
    // folder.
    EXPECT_NE(r.error().message.find("not a regular file"), std::string::npos) << r.error().message;
    EXPECT_FALSE(fs::is_regular_file(p)) << p;
    EXPECT_FALSE(fs::exists(p.string() + ".tmp")) << p;
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(WriteFileAtomic, FailureKeepsTheOldContent) {
  ScratchHome home;
  fs::path p = home.root() / "keep.txt";
  ASSERT_TRUE(util::write_file_atomic(p, "old"));
  // The temporary name is taken by a folder: the write must fail and keep "old".
  fs::create_directories(p.string() + ".tmp");
  auto r = util::write_file_atomic(p, "new");
  EXPECT_FALSE(r);
  EXPECT_EQ(*util::read_file(p), "old");
  // A parent that is a file cannot hold anything.
  auto r2 = util::write_file_atomic(p / "child", "x");
  EXPECT_FALSE(r2);
  EXPECT_FALSE(util::read_file(home.root() / "missing"));
  auto folder = util::read_file(home.root());  // a folder is not an empty file
  ASSERT_FALSE(folder);
  // A read error reads as "<path>: <system error text>".
  EXPECT_EQ(folder.error().message, home.root().string() + ": Is a directory");
}

TEST(WriteFileAtomic, OptionsEachCallerPicks) {
  ScratchHome home;
  const fs::path p = home.root() / "f.txt";
  struct stat st {};

  // Exclusive: creates the name itself, never over an existing file.
  util::WriteOptions exclusive;
  exclusive.exclusive = true;
  ASSERT_TRUE(util::write_file_atomic(p, "one", exclusive));
  auto taken = util::write_file_atomic(p, "two", exclusive);
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().is(ErrorKind::kExists));
  // The message names the final path, not the ".tmp" one, because an exclusive write opens the
  // target name itself.
  EXPECT_EQ(taken.error().message, "open " + p.string() + ": File exists");
  EXPECT_EQ(*util::read_file(p), "one");

  // A backup of the previous bytes comes first; keep_first_backup keeps the oldest one.
  util::WriteOptions backup;
  backup.backup_suffix = ".bak";
  ASSERT_TRUE(util::write_file_atomic(p, "two", backup));
  EXPECT_EQ(*util::read_file(p.string() + ".bak"), "one");
  // The ".bak" already holds "one", so the next write keeps it even though the replaced content is
  // "two".
  backup.keep_first_backup = true;
  ASSERT_TRUE(util::write_file_atomic(p, "three", backup));
  EXPECT_EQ(*util::read_file(p.string() + ".bak"), "one");
  EXPECT_EQ(*util::read_file(p), "three");
  // No earlier file exists, so no backup file may appear.
  ASSERT_TRUE(util::write_file_atomic(home.root() / "fresh.txt", "x", backup));  // nothing to keep
  EXPECT_FALSE(fs::exists(home.root() / "fresh.txt.bak"));
  fs::remove(p.string() + ".bak");
  fs::create_directories(p.string() + ".bak");  // the backup cannot be written
  // Cleared so that this write tries to write the backup instead of keeping what sits at the
  // ".bak" name.
  backup.keep_first_backup = false;
  auto noBackup = util::write_file_atomic(p, "four", backup);
  ASSERT_FALSE(noBackup);
  EXPECT_TRUE(noBackup.error().is(ErrorKind::kBackupFailed)) << noBackup.error().message;
  // The backup comes before the replace, so a failed backup leaves "three" in place.
  EXPECT_EQ(*util::read_file(p), "three");

  // Mode, also over a stale temporary file that had other bits.
  util::WriteOptions secret;
  secret.mode = 0600;
  secret.exact_mode = true;
  std::ofstream(p.string() + ".tmp") << "stale";
  // The stale temporary gets 0666, yet the committed file must end up at exactly 0600.
  fs::permissions(p.string() + ".tmp", fs::perms(0666));
  ASSERT_TRUE(util::write_file_atomic(p, "private", secret));
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // No-follow: a link under the temporary name is replaced, its target untouched.
  const fs::path outside = home.root() / "outside.txt";
  std::ofstream(outside) << "theirs";
  fs::create_symlink(outside, p.string() + ".tmp");
  util::WriteOptions noFollow;
  noFollow.no_follow = true;
  // With no_follow the link at the ".tmp" name is replaced by a new file, so "theirs" is never
  // written through.
  ASSERT_TRUE(util::write_file_atomic(p, "mine", noFollow));
  EXPECT_EQ(*util::read_file(outside), "theirs");
  EXPECT_EQ(*util::read_file(p), "mine");

  // Without make_parents a missing folder is an error of kind kNotFound.
  util::WriteOptions inPlace;
  inPlace.make_parents = false;
  auto missing = util::write_file_atomic(home.root() / "none" / "f", "x", inPlace);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrorKind::kNotFound));
  // Without make_parents nothing is created, not even the first missing folder.
  EXPECT_FALSE(fs::exists(home.root() / "none"));
}

TEST(WriteFileAtomic, PiecesAndSourcesCommitWholeOrLeaveNothing) {
  ScratchHome home;
  const fs::path p = home.root() / "download.bin";
  ASSERT_TRUE(util::write_file_atomic(p, "old"));
  {
    auto w = util::AtomicFileWriter::open(p);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->append("half"));
    // Dropped before commit: the old file stays, the temporary one goes.
  }
  EXPECT_EQ(*util::read_file(p), "old");
  EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
  auto w = util::AtomicFileWriter::open(p);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->append("ne"));
  ASSERT_TRUE(w->append("w"));
  ASSERT_TRUE(w->commit());
  EXPECT_EQ(*util::read_file(p), "new");
  // After a successful commit the writer refuses a second one.
  EXPECT_FALSE(w->commit());  // once only

  std::string big(300000, 'b');
  size_t at = 0;
  // Hands out at most cap bytes per call; once at reaches 300000, big.size() - at is 0, so the
  // call returns 0.
  util::ByteSource chunks = [&](char* buf, size_t cap) -> Result<size_t> {
    size_t n = std::min(cap, big.size() - at);
    std::copy_n(big.data() + at, n, buf);
    at += n;
    return n;
  };
  ASSERT_TRUE(util::write_file_atomic(p, chunks));
  EXPECT_EQ(*util::read_file(p), big);
  // The source's own error is passed up unchanged, and the earlier 300000 bytes stay.
  util::ByteSource broken = [](char*, size_t) -> Result<size_t> { return fail("source broke"); };
  auto r = util::write_file_atomic(p, broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "source broke");
  EXPECT_EQ(*util::read_file(p), big);
  EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
}

// Fails one kind of call once it is reached; everything else goes to the system.
class FailingCall : public util::FileSystem {
 public:
  enum What { kWrite, kSync, kRename, kClose };
  explicit FailingCall(What what) : what_(what) {}
  ssize_t write(int fd, const void* data, size_t size) override {
    if (what_ != kWrite) return util::FileSystem::write(fd, data, size);
    errno = ENOSPC;
    return -1;
  }
  int fsync(int fd) override {
    if (what_ != kSync) return util::FileSystem::fsync(fd);
    errno = EIO;
    return -1;
  }
  // The descriptor is really closed before the failure is reported, so only the result differs.
  int close(int fd) override {
    int r = util::FileSystem::close(fd);
    if (what_ != kClose) return r;
    errno = EIO;
    return -1;
  }
  int rename(const char* from, const char* to) override {
    if (what_ != kRename) return util::FileSystem::rename(from, to);
    errno = EXDEV;
    return -1;
  }

 private:
  What what_;
};

TEST(WriteFileAtomic, EachFailingStepNamesItselfAndKeepsTheOldFile) {
  ScratchHome home;
  const fs::path p = home.root() / "state.json";
  // The expected messages read "<step> <temporary path>: <system error text>". Only the failed
  // rename has its own kind, kReplaceFailed; the other steps stay kUnspecified.
  struct Case {
    FailingCall::What what;
    std::string message;
    ErrorKind kind;
  } cases[] = {
      {FailingCall::kWrite, "write " + p.string() + ".tmp: No space left on device",
       ErrorKind::kUnspecified},
      {FailingCall::kSync, "sync " + p.string() + ".tmp: Input/output error",
       ErrorKind::kUnspecified},
      {FailingCall::kClose, "close " + p.string() + ".tmp: Input/output error",
       ErrorKind::kUnspecified},
      {FailingCall::kRename, "rename " + p.string() + ".tmp: Invalid cross-device link",
       ErrorKind::kReplaceFailed},
  };
  ASSERT_TRUE(util::write_file_atomic(p, "old"));
  for (const Case& c : cases) {
    FailingCall failing(c.what);
    // Declared outside the inner block so the result outlives the ScopedFileSystem.
    Result<> r;
    {
      // Until this scope ends, file calls go through failing.
      util::ScopedFileSystem scope(failing);
      r = util::write_file_atomic(p, "new");
    }
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().kind, c.kind) << c.message;
    EXPECT_EQ(*util::read_file(p), "old") << c.message;
    EXPECT_FALSE(fs::exists(p.string() + ".tmp")) << c.message;
  }
  ASSERT_TRUE(util::write_file_atomic(p, "new"));  // the system's file system is back
  EXPECT_EQ(*util::read_file(p), "new");
}

}  // namespace
}  // namespace quivlet
