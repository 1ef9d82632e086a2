// SaveSettings on POSIX when the new text cannot be written whole, and the permissions and owner
// of the file it leaves. The failing write comes from a file-size limit (RLIMIT_FSIZE), set in a
// child process: it stands in for an I/O error, a full disk or quota, or a drive taken away
// mid-save. The limit also sends SIGXFSZ, whose default action ends the process: the save must
// not let it end the clock.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "tests/settings/file_calls_posix.h"
#include "tests/settings/settings_file_fixture.h"

namespace vestrano {
namespace {

// The user and group that stand for another user, and a file of root's that no save may reach.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr char kSystemFile[] = "root:x:0:0\n";

// The permission bits of the first file the save changed them on, as they were just before:
// seen through the stand-in for fchmod(2) (file_calls_posix.h), between the new file's creation
// and the moment it takes the old file's bits. -1 until seen.
std::atomic<int> bits_before_fchmod{-1};

int WatchFchmod(FileCall call, int fd) {
  struct stat status {};
  if (call == FileCall::Chmod && bits_before_fchmod.load() < 0 && fstat(fd, &status) == 0) {
    bits_before_fchmod.store(static_cast<int>(status.st_mode & 07777));
  }
  return 0;
}

// Runs `body` in a child process in which no write may reach beyond `limit_bytes` of a file.
// The exit code `body` gave, or nothing when the child did not end normally.
std::optional<int> RunWithFileSizeLimit(rlim_t limit_bytes, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{limit_bytes, limit_bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {};
  return WEXITSTATUS(status);
}

constexpr char kUserFile[] =
    "[system]\r\nlight = 0\r\nPosWindowX = 1700\r\nPosWindowY = 420\r\nOffsetPush = $66C0\r\n";
constexpr char kMovedFile[] =
    "[system]\r\nlight = 0\r\nPosWindowX = 1701\r\nPosWindowY = 420\r\nOffsetPush = $66C0\r\n";

// The same, shorter: LF line ends. A save that must grow the file makes room first.
constexpr char kShortUserFile[] =
    "[system]\nlight = 0\nPosWindowX = 1700\nPosWindowY = 420\nOffsetPush = $66C0\n";

// Each way the save may go: a new file taking the old one's place, or the old file written in
// place, where a rename would leave another name on the old text or no temporary can be made.
struct SaveWay {
  const char* what;
  const char* old_text;
  std::function<void()> arrange;
  std::set<std::string> names_after;
};

TEST_F(SettingsFileTest, SaveThatCannotWriteTheWholeTextLeavesTheOldFileAsItWas) {
  const std::string second_name = "second.ini";
  const SaveWay ways[] = {
      {"a new file in its place", kUserFile, [] {}, {kFileName}},
      {"in place: the file has a second name",
       kUserFile,
       [&] { fs::create_hard_link(kFileName, second_name); },
       {kFileName, second_name}},
      {"in place, growing: the file has a second name",
       kShortUserFile,
       [&] { fs::create_hard_link(kFileName, second_name); },
       {kFileName, second_name}},
      {"in place: a folder holds the temporary's name",
       kUserFile,
       [] { fs::create_directory(SettingsTemporaryName); },
       {kFileName, SettingsTemporaryName}},
  };
  const rlim_t whole = std::string(kMovedFile).size();
  // The limit alone stops the save: at the text's size it goes through.
  const rlim_t limits[] = {0, 10, 20, 40, whole - 1, whole};
  for (const SaveWay& way : ways) {
    for (const rlim_t limit_bytes : limits) {
      SCOPED_TRACE(std::string(way.what) + ", file size limit " + std::to_string(limit_bytes));
      const std::string expected = limit_bytes >= whole ? kMovedFile : way.old_text;
      std::error_code ignored;
      for (const std::string& name : EntryNames()) fs::remove_all(name, ignored);
      WriteBytes(kFileName, way.old_text);
      way.arrange();
      const std::optional<int> outcome = RunWithFileSizeLimit(limit_bytes, [] {
        GaugeState state;
        SettingsFile settings;
        settings.LoadSettings(state);
        state.PosWindowX.Set(1701);  // the window was moved
        return static_cast<int>(settings.SaveSettings(state));
      });
      ASSERT_TRUE(outcome) << "the clock did not end normally";
      EXPECT_EQ(*outcome,
                static_cast<int>(limit_bytes >= whole ? SaveOutcome::Saved : SaveOutcome::Failed));

      EXPECT_EQ(ReadBytes(kFileName), expected);
      EXPECT_EQ(EntryNames(), way.names_after) << "nothing else left beside it";
      GaugeState next_start;
      SettingsFile settings;
      settings.LoadSettings(next_start);
      ExpectSettings(next_start, 0, limit_bytes >= whole ? 1701 : 1700, 420, 0x66C0);
    }
  }
}

// The clock run once on the user's file, its window moved: the file is replaced by the moved one.
void SaveTheWindowMoved() {
  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  state.PosWindowX.Set(1701);
  settings.SaveSettings(state);
  EXPECT_EQ(ReadBytes(kFileName), kMovedFile);
}

TEST_F(SettingsFileTest, ReplacedFileKeepsThePermissionsOfTheOldOne) {
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    WriteBytes(kFileName, kUserFile);
    fs::permissions(kFileName, mode);
    SaveTheWindowMoved();
    EXPECT_EQ(fs::status(kFileName).permissions(), mode);
  }
}

// A reader who opens the new file before it has the old one's bits keeps reading through that
// descriptor whatever is written after: at no moment may it let in anyone the old file keeps out.
TEST_F(SettingsFileTest, NewFileNeverLetsInAnyoneTheOldOneKeepsOut) {
  for (const mode_t mode : {0600u, 0640u, 0620u, 0664u}) {
    SCOPED_TRACE(mode);
    WriteBytes(kFileName, kUserFile);
    ASSERT_EQ(chmod(kFileName, mode), 0);
    const std::optional<int> bits = RunWithFileSizeLimit(RLIM_INFINITY, [] {
      umask(022);
      before_file_call = WatchFchmod;
      GaugeState state;
      SettingsFile settings;
      settings.LoadSettings(state);
      state.PosWindowX.Set(1701);
      if (settings.SaveSettings(state) != SaveOutcome::Saved) return 255;
      return bits_before_fchmod.load() & 0777 & ~0700;  // the group's and others' bits
    });
    ASSERT_TRUE(bits) << "the clock did not end normally";
    ASSERT_NE(*bits, 255) << "not saved";
    EXPECT_EQ(*bits & ~static_cast<int>(mode), 0)
        << "the new file let in " << std::oct << (*bits & ~static_cast<int>(mode));
    EXPECT_EQ(ReadBytes(kFileName), kMovedFile);
    EXPECT_EQ(fs::status(kFileName).permissions(), fs::perms(mode));
  }
}

// The access list of a file (POSIX ACL, as the kernel stores it), empty when it has none.
std::string AccessList(const char* path) {
  std::vector<char> list(4096);
  const ssize_t size = getxattr(path, "system.posix_acl_access", list.data(), list.size());
  return size > 0 ? std::string(list.data(), static_cast<std::size_t>(size)) : std::string();
}

// An access list beside the permission bits: the bits' group part is then the list's mask, not
// what the file's group may do. A new file without the old one's list would lock out the user the
// list names and let the file's group read and write; one with a list the old file had not (from
// the folder's default list) would let in a user the old file kept out.
TEST_F(SettingsFileTest, ReplacedFileKeepsTheAccessListOfTheOldOne) {
  const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 2; ++i) bytes[i] = static_cast<char>(tag >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[2 + i] = static_cast<char>(permissions >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(id >> (8 * i));
    return bytes;
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  // Owner rw, user 12345 rw, the file's group nothing, mask rw, others nothing.
  const std::string list = std::string("\x02\0\0\0", 4) + entry(0x01, 6, kNoId) +
                           entry(0x02, 6, 12345) + entry(0x04, 0, kNoId) + entry(0x10, 6, kNoId) +
                           entry(0x20, 0, kNoId);
  struct Case {
    const char* what;
    const char* list_of;  // the file or the folder (as its default list)
    const char* attribute;
    std::string expected;
    fs::perms mode;
  };
  const Case cases[] = {
      {"the file has a list", kFileName, "system.posix_acl_access", list, fs::perms(0660)},
      {"the folder's default list, not the file's", ".", "system.posix_acl_default", "",
       fs::perms(0640)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(kFileName);
    removexattr(".", "system.posix_acl_default");
    WriteBytes(kFileName, kUserFile);
    fs::permissions(kFileName, fs::perms(0640));
    if (setxattr(c.list_of, c.attribute, list.data(), list.size(), 0) != 0) {
      GTEST_SKIP() << "this file system keeps no access lists";
    }
    ASSERT_EQ(AccessList(kFileName), c.expected);
    SaveTheWindowMoved();
    EXPECT_EQ(AccessList(kFileName), c.expected);
    EXPECT_EQ(fs::status(kFileName).permissions(), c.mode);
  }
  removexattr(".", "system.posix_acl_default");
}

// A save by root (the clock run once under sudo) must not take the file away from its owner.
TEST_F(SettingsFileTest, ReplacedFileKeepsTheOwnerAndGroupOfTheOldOne) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteBytes(kFileName, kUserFile);
  fs::permissions(kFileName, fs::perms(0640));
  ASSERT_EQ(chown(kFileName, kNobody, kNogroup), 0);
  SaveTheWindowMoved();
  struct stat status {};
  ASSERT_EQ(stat(kFileName, &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNogroup);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// The clock run by root here, where a user's link stands on the way to `system_file` (holding
// `text`): it reads the defaults, and its save neither follows the link nor removes it.
void RunByRootThroughAUsersLink(const char* system_file, const char* text) {
  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  EXPECT_EQ(state.BacklightSwitch.Get(), 1);
  EXPECT_EQ(state.PosWindowX.Get(), 0);
  EXPECT_EQ(state.PosWindowY.Get(), 0);
  EXPECT_EQ(state.PushOffset.Get(), 0x9000);
  state.PosWindowX.Set(1701);
  EXPECT_EQ(settings.SaveSettings(state), SaveOutcome::KeptUnread);
  EXPECT_EQ(ReadBytes(system_file), text);
  EXPECT_TRUE(fs::is_symlink(kFileName)) << "the link stays";
}

// Root's file `name` in the folder "system", and the folder "home", the other user's.
void MakeRootsFileAndUsersHome(const char* name) {
  fs::create_directory("system");
  fs::create_directory("home");
  WriteBytes(fs::path("system") / name, kSystemFile);
  ASSERT_EQ(chown("home", kNobody, kNogroup), 0);
}

// A link of the other user's at `link`, leading to `target`.
void MakeUsersLink(const char* target, const char* link) {
  fs::create_symlink(target, link);
  ASSERT_EQ(lchown(link, kNobody, kNogroup), 0);
}

// The clock run once under sudo in a user's folder: a link the user put there must not lead
// root's save to a file the user may not write.
TEST_F(SettingsFileTest, SaveByRootDoesNotFollowAUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  ASSERT_NO_FATAL_FAILURE(MakeRootsFileAndUsersHome("passwd"));
  ASSERT_NO_FATAL_FAILURE(MakeUsersLink("../system/passwd", "home/Korbelin.ini"));
  fs::current_path("home");
  RunByRootThroughAUsersLink("../system/passwd", kSystemFile);
}

// The same with the user's link in place of a folder on the way to a file of root's name.
TEST_F(SettingsFileTest, SaveByRootDoesNotFollowAUsersFolderLink) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  ASSERT_NO_FATAL_FAILURE(MakeRootsFileAndUsersHome("Korbelin.ini"));
  fs::create_directory("home/clock");
  ASSERT_NO_FATAL_FAILURE(MakeUsersLink("../system", "home/settings"));
  fs::create_symlink("../settings/Korbelin.ini", "home/clock/Korbelin.ini");  // root's own
  fs::current_path("home/clock");
  RunByRootThroughAUsersLink("../../system/Korbelin.ini", kSystemFile);
}

// The team folder where another member swaps a link of theirs in at the name of the user's, just
// before the save reads the link's text: after its look at the link's owner, which found the
// user's. -1 when nothing is to be swapped.
std::atomic<int> swap_in_folder{-1};
std::atomic<int> link_reads_before_swap{0};

int SwapAtTheLinkRead(FileCall call, int) {
  if (call != FileCall::ReadLink || swap_in_folder.load() < 0) return 0;
  if (link_reads_before_swap.fetch_sub(1) == 0) {
    renameat(swap_in_folder.load(), "theirs", swap_in_folder.load(), "Korbelin.ini");
    swap_in_folder = -1;
  }
  return 0;
}

// A user's link leads through a folder a group may write to the user's own link there; another
// member who swaps a link of theirs in at that name while the save follows it must not decide
// which file is written.
TEST_F(SettingsFileTest, ALinkSwappedInWhileTheSaveFollowsItIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  constexpr uid_t kMember = 4242;
  constexpr char kPrivate[] = "private text\n";
  const fs::path top = fs::current_path();
  fs::permissions(top, fs::perms(0755));
  for (const char* folder : {"clock", "team", "private"}) fs::create_directory(folder);
  ASSERT_EQ(chown("clock", kNobody, kNogroup), 0);
  ASSERT_EQ(chown("private", kNobody, kNogroup), 0);
  fs::permissions("private", fs::perms(0700));
  ASSERT_EQ(chown("team", 0, kNogroup), 0);  // root's, the group may write it
  fs::permissions("team", fs::perms(0775));
  WriteBytes("team/real.ini", kUserFile);
  ASSERT_EQ(chown("team/real.ini", kNobody, kNogroup), 0);
  WriteBytes("private/notes.ini", kPrivate);
  ASSERT_EQ(chown("private/notes.ini", kNobody, kNogroup), 0);
  fs::permissions("private/notes.ini", fs::perms(0600));
  fs::create_symlink("../team/Korbelin.ini", "clock/Korbelin.ini");
  ASSERT_EQ(lchown("clock/Korbelin.ini", kNobody, kNogroup), 0);
  fs::create_symlink("real.ini", "team/Korbelin.ini");
  ASSERT_EQ(lchown("team/Korbelin.ini", kNobody, kNogroup), 0);
  fs::create_symlink("../private/notes.ini", "team/theirs");
  ASSERT_EQ(lchown("team/theirs", kMember, kNogroup), 0);

  const pid_t child = fork();
  if (child == 0) {
    if (chdir((top / "clock").c_str()) != 0 || setgroups(0, nullptr) != 0 ||
        setgid(kNogroup) != 0 || setuid(kNobody) != 0)
      _exit(100);
    GaugeState state;
    SettingsFile settings;
    settings.LoadSettings(state);
    state.PosWindowX.Set(1701);
    swap_in_folder = open((top / "team").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    link_reads_before_swap = 1;  // the user's link in the clock's folder is read first
    before_file_call = SwapAtTheLinkRead;
    const SaveOutcome outcome = settings.SaveSettings(state);
    _exit(outcome == SaveOutcome::Saved ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 100) << "could not become the user";
  EXPECT_EQ(ReadBytes("private/notes.ini"), kPrivate) << "written through another member's link";
  EXPECT_EQ(fs::read_symlink("team/Korbelin.ini"), "../private/notes.ini") << "no swap was made";
}

}  // namespace
}  // namespace vestrano
