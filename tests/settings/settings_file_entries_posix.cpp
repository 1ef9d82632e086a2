// SaveSettings and LoadSettings run by an unprivileged user on what may lie at the settings
// file's name or its temporary's: special files, links, files and folders the user may not
// touch. The tests themselves run as root, which ignores permissions, so each case is run in a
// child process that has given up root for the user "nobody".
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "settings/settings_text.h"
#include "tests/settings/settings_file_fixture.h"

namespace vestrano {
namespace {

// Runs a table of cases, each in a fresh pair of folders that root arranges. For each, a forked
// child gives up root, loads the settings, waits, then saves; it reports the loaded position and
// the save's outcome through a pipe. Between load and save the parent may change the folders,
// which tests what the save does about entries that were not there at the start. After the child
// has ended, root compares both values with the case and inspects what is on disk. The order
// matters: arrange, load, change, save, check.
constexpr uid_t kUser = 65534;       // nobody
constexpr gid_t kGroup = 65534;      // nogroup
// Owns the links and files that belong to neither root nor kUser. No account with this number is
// needed, as root can give a file to any id.
constexpr uid_t kOtherUser = 12345;  // someone else on the machine
// A start that hangs (a FIFO opened for reading waits for a writer) ends the child by SIGALRM.
constexpr unsigned kChildLimitSeconds = 20;

// The bytes matter as well as the values: cases where nothing may be written compare the file with
// this text exactly.
constexpr char kUserFile[] =
    "[system]\r\nlight = 0\r\nPosWindowX = 1700\r\nPosWindowY = 420\r\nOffsetPush = $66C0\r\n";
// Must equal PosWindowX in kUserFile, so that a loaded 1700 proves the file was read.
constexpr std::int32_t kUserX = 1700;
// What a start gives when it read no file; it has to differ from kUserX for the two to be told
// apart.
constexpr std::int32_t kDefaultX = 0;
// Differs from both 1700 and 0, so finding 1701 in a file can only come from the save.
constexpr std::int32_t kMovedX = 1701;

// lchown changes a link itself and not the file it points to, so links can be given to the user
// too. A failed ASSERT leaves only this function; the caller goes on with the failure recorded.
void Own(const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), kUser, kGroup), 0) << path; }

// The window position a file holds, as the clock reads it.
std::int32_t SavedX(const fs::path& path) { return ParseSettings(ReadBytes(path)).PosWindowX; }

// Comparing the whole set of names also catches a temporary left behind. The iterator leaves out
// "." and "..", so an empty folder gives an empty set.
std::set<std::string> NamesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// As the user, in `directory`, with the usual umask 022: starts a clock (LoadSettings), lets
// `while_running` (run here, by root) change the folders while the clock runs, then moves its
// window to kMovedX and closes it (SaveSettings). The window position LoadSettings gave and what
// SaveSettings said, or nothing when the child did not end normally (it hung, crashed, or could
// not become the user).
struct ClockRun {
  std::int32_t loaded_x;
  SaveOutcome outcome;
};

// Parent and child keep in step through two pipes: the child sends the loaded position, the parent
// runs `while_running` and sends one byte, and the child then saves and sends the outcome. A
// failure at any point, a failed fork included, ends in nullopt.
std::optional<ClockRun> RunClockAsUser(const fs::path& directory,
                                       const std::function<void()>& while_running) {
  std::array<int, 2> to_parent{};
  std::array<int, 2> to_child{};
  if (pipe(to_parent.data()) != 0) return std::nullopt;
  if (pipe(to_child.data()) != 0) {
    close(to_parent[0]);
    close(to_parent[1]);
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child == 0) {
    // Each side closes the ends it does not use. Were the child to keep the write end of
    // `to_child`, its own read below would never see the end of the pipe if the parent stopped
    // early.
    close(to_parent[0]);
    close(to_child[1]);
    // SIGALRM's default action kills the child, so the parent finds it not exited normally. The
    // limit also covers the wait for the go byte, so `while_running` has to be quick.
    alarm(kChildLimitSeconds);
    // Fixed here so that the modes of new files do not depend on who runs the tests: 0666 under
    // 022 becomes 0644, which a case below expects.
    umask(022);
    // The order is needed: groups can be changed only while still root, so setuid comes last.
    // Called by root it sets the real, effective and saved ids, which leaves no way back. Dropping
    // the supplementary groups leaves kGroup as the only group the user is in.
    if (chdir(directory.c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(kGroup) != 0 ||
        setuid(kUser) != 0) {
      // _exit and not exit: the child is a copy of the test program and must not run its exit
      // handlers or flush its copied output buffers.
      _exit(2);
    }
    GaugeState state;
    // One object does both the load and the save, as in a running clock. The cases depend on it: a
    // link that could not be followed at the start gives KeptUnread at the save, even if its
    // target has turned up since.
    SettingsFile settings;
    settings.LoadSettings(state);
    const std::int32_t loaded = state.PosWindowX.Get();
    if (write(to_parent[1], &loaded, sizeof loaded) != sizeof loaded) _exit(3);
    char go = 0;
    // Blocks until the parent has changed the folders. A parent that gave up has closed its end,
    // so the read gives 0 and the child leaves without saving.
    if (read(to_child[0], &go, 1) != 1) _exit(4);
    state.PosWindowX.Set(kMovedX);
    const SaveOutcome outcome = settings.SaveSettings(state);
    if (write(to_parent[1], &outcome, sizeof outcome) != sizeof outcome) _exit(5);
    _exit(0);
  }
  // Without this the parent would itself hold a write end, and its reads would wait forever on a
  // child that died before sending anything.
  close(to_parent[1]);
  close(to_child[0]);
  std::int32_t loaded = 0;
  // After a failed fork `child` is -1 and nothing is read. A child that died or was killed by the
  // alarm closes its pipe, which makes the read come up short.
  const bool got = child > 0 && read(to_parent[0], &loaded, sizeof loaded) == sizeof loaded;
  // Runs only once the loaded position has arrived, so the change falls after LoadSettings has
  // returned and before SaveSettings starts.
  if (got && while_running) while_running();
  const char go = 1;
  const bool went = got && write(to_child[1], &go, 1) == 1;
  SaveOutcome outcome{};
  const bool told = went && read(to_parent[0], &outcome, sizeof outcome) == sizeof outcome;
  close(to_parent[0]);
  // Has to come before waitpid: a child still waiting for its go byte sees the end of the pipe and
  // exits at once.
  close(to_child[1]);
  int status = 0;
  // The `child > 0` test keeps waitpid from being called with -1, which would wait for any child.
  // A death by signal fails WIFEXITED, and the codes 2 to 5 fail the comparison with 0.
  const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
  if (!told || !ended) return std::nullopt;
  return ClockRun{loaded, outcome};
}

// Whose the clock's folder is: the user's own; root's, which the user may not write; root's and
// open to everyone (mode 1777, as /tmp), where each may remove only their own entries; or root's
// and writable by a group the user is in (mode 0775, a team's folder), where every member may
// put entries.
enum class Folder { Users, NotWritable, Shared, Group };

using Arrangement = std::function<void(const fs::path& clock, const fs::path& other)>;

// Each case: the clock's folder `clock` and a folder `other` of the user's beside it, arranged
// by root; what LoadSettings must give; what SaveSettings must say, and what must hold after
// it; and what root changes while the clock runs, if anything.
struct EntryCase {
  const char* what;
  Folder folder;
  // Run by root once the folders have their owners and modes, so it may override them, as the case
  // with mode 0300 does.
  Arrangement arrange;
  std::int32_t loaded_x;
  SaveOutcome outcome;
  // Run by root after the child has ended, so it can read and list what the user cannot.
  Arrangement check;
  // Empty in cases where nothing changes between load and save.
  Arrangement while_running = {};
};

// All cases share one test body, and a failed case does not stop those after it. The helpers come
// first, as lambdas of the Arrangement shape, so that a row can name one directly as its arrange,
// check or while_running.
TEST_F(SettingsFileTest, SpecialEntriesAndPermissionsForAnUnprivilegedUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the cases as another user";
  const fs::path ini = kFileName;
  const fs::path tmp = SettingsTemporaryName;
  // Writes to whichever folder is passed first, so user_file(other, other) puts the file in
  // `other`.
  const auto user_file = [&](const fs::path& clock, const fs::path&) {
    WriteBytes(clock / ini, kUserFile);
    Own(clock / ini);
  };
  // symlink_status does not follow links, so a link at the name fails the first check. The single
  // expected name also means that the temporary, whether left over or planted, is gone.
  const auto saved = [&](const fs::path& clock, const fs::path&) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(clock / ini)));
    EXPECT_EQ(SavedX(clock / ini), kMovedX);
    EXPECT_EQ(NamesIn(clock), std::set<std::string>{kFileName});
  };
  const auto unchanged = [&](const fs::path& clock, const fs::path&) {
    EXPECT_EQ(ReadBytes(clock / ini), kUserFile);
    EXPECT_EQ(NamesIn(clock), std::set<std::string>{kFileName});
  };
  // The file stays root's, in a folder that is the user's. With 0600 the user cannot read it, so
  // the load gives 0 and the save KeptUnread; with 0644 the load gives 1700 and the save
  // NotWritable. Owning the folder, the user could replace the file by a rename, and these cases
  // require that this is not done.
  const auto root_file = [&](fs::perms mode) {
    // `mode` is captured by value because the returned lambda outlives this call; the other
    // captures refer to locals of the test, which last until its end.
    return [&, mode](const fs::path& clock, const fs::path&) {
      WriteBytes(clock / ini, kUserFile);
      fs::permissions(clock / ini, mode);
    };
  };
  // The user owns this file and could change its mode, yet must leave it as it is. With 0200 it
  // could even be written, but as it was never read its settings would be lost.
  const auto user_file_with = [&](fs::perms mode) {
    return [&, mode](const fs::path& clock, const fs::path& other) {
      user_file(clock, other);
      fs::permissions(clock / ini, mode);
    };
  };

  const auto link_to_other = [&](uid_t owner) {
    return [&, owner](const fs::path& clock, const fs::path&) {
      // A relative target is resolved from the folder that holds the link: from base/clock,
      // "../other" is base/other.
      fs::create_symlink(fs::path("..") / "other" / ini, clock / ini);
      // The owner of the link decides these cases. In shared and group folders, links of the user
      // or of root, who owns the folder, are followed, and those of kOtherUser are not.
      ASSERT_EQ(lchown((clock / ini).c_str(), owner, kGroup), 0);
    };
  };
  // Checks `other` for new names as well, since a save that followed the link could leave a
  // temporary there.
  const auto other_untouched = [&](const fs::path& clock, const fs::path& other) {
    EXPECT_EQ(ReadBytes(other / ini), kUserFile) << "the file the link points to is untouched";
    EXPECT_TRUE(fs::is_symlink(clock / ini)) << "the link stays";
    EXPECT_EQ(NamesIn(other), std::set<std::string>{kFileName});
  };
  const auto saved_through_link = [&](const fs::path& clock, const fs::path& other) {
    EXPECT_EQ(SavedX(other / ini), kMovedX) << "the save went through the link";
    EXPECT_TRUE(fs::is_symlink(clock / ini)) << "the link stays";
    EXPECT_EQ(NamesIn(other), std::set<std::string>{kFileName});
  };
  // A team's folder in `other`: root's, writable by the user's group.
  const auto team_folder = [](const fs::path& other) {
    const fs::path team = other / "team";
    fs::create_directory(team);
    // EXPECT and not ASSERT, because this lambda returns a value and ASSERT needs a function
    // returning void.
    EXPECT_EQ(chown(team.c_str(), 0, kGroup), 0);
    // Set explicitly because create_directory is subject to root's umask, which may take away the
    // group's write permission.
    fs::permissions(team, fs::perms(0775));
    return team;
  };
  // Descriptors root holds open while the clock runs, closed after each case.
  std::vector<int> held;

  // The expected values go together: KeptUnread always comes with the default position, as the
  // start found something it could not read. NotWritable comes either with a file that was read
  // (1700) or with a link that appeared after a start without a file (0).
  const EntryCase cases[] = {
      {"a FIFO of that name: the start must not wait on it", Folder::Users,
       [&](const fs::path& clock, const fs::path&) {
         ASSERT_EQ(mkfifo((clock / ini).c_str(), 0666), 0);
         // With the FIFO his own, the user is allowed to open it, so a plain open for reading
         // would really wait and not just be refused.
         Own(clock / ini);
       },
       kDefaultX, SaveOutcome::KeptUnread,
       [&](const fs::path& clock, const fs::path&) {
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(clock / ini)));
         EXPECT_EQ(NamesIn(clock), std::set<std::string>{kFileName});
       }},
      {"a directory of that name", Folder::Users,
       [&](const fs::path& clock, const fs::path&) {
         fs::create_directory(clock / ini);
         Own(clock / ini);
       },
       kDefaultX, SaveOutcome::KeptUnread,
       [&](const fs::path& clock, const fs::path&) {
         EXPECT_TRUE(fs::is_directory(fs::symlink_status(clock / ini)));
         EXPECT_EQ(NamesIn(clock), std::set<std::string>{kFileName});
       }},
      {"a symbolic link to a file shared with another folder", Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(other, other);
         fs::create_symlink(fs::path("..") / "other" / ini, clock / ini);
         Own(clock / ini);
       },
       kUserX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path& other) {
         EXPECT_EQ(SavedX(other / ini), kMovedX) << "the save went through the link";
         // ASSERT, because read_symlink throws when the entry is not a link.
         ASSERT_TRUE(fs::is_symlink(clock / ini)) << "the link stays";
         EXPECT_EQ(fs::read_symlink(clock / ini), fs::path("..") / "other" / ini);
         EXPECT_EQ(NamesIn(clock), std::set<std::string>{kFileName});
         EXPECT_EQ(NamesIn(other), std::set<std::string>{kFileName});
       }},
      {"a symbolic link to a file not there (a shared folder not mounted)", Folder::Users,
       [&](const fs::path& clock, const fs::path&) {
         fs::create_symlink(fs::path("..") / "other" / ini, clock / ini);
         Own(clock / ini);
       },
       kDefaultX, SaveOutcome::KeptUnread,
       [&](const fs::path& clock, const fs::path& other) {
         EXPECT_TRUE(fs::is_symlink(clock / ini)) << "the link stays";
         EXPECT_TRUE(NamesIn(other).empty()) << "nothing is created where it points";
         EXPECT_EQ(NamesIn(clock), std::set<std::string>{kFileName});
       }},
      {"a file with a second hard link", Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(clock, other);
         // A rename over the first name would leave second.ini with the old contents, so this save
         // has to write into the existing file.
         fs::create_hard_link(clock / ini, other / "second.ini");
       },
       kUserX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path& other) {
         saved(clock, other);
         // Compares device and inode, so equal contents in two separate files would not pass.
         EXPECT_TRUE(fs::equivalent(clock / ini, other / "second.ini")) << "still one file";
         EXPECT_EQ(SavedX(other / "second.ini"), kMovedX);
       }},
      {"a planted link as the temporary, to a file of the user's", Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(clock, other);
         WriteBytes(other / "victim", "not to be touched");
         // The file is the user's, so permissions would not stop a write through the planted link;
         // only the save's own care keeps it intact.
         Own(other / "victim");
         fs::create_symlink(fs::path("..") / "other" / "victim", clock / tmp);
         Own(clock / tmp);
       },
       kUserX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path& other) {
         saved(clock, other);
         EXPECT_EQ(ReadBytes(other / "victim"), "not to be touched");
       }},
      {"a temporary left by another user, which this one cannot open", Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(clock, other);
         WriteBytes(clock / tmp, "left by root");
         // The user cannot open this file but can remove it, since that takes write permission on
         // the folder and not on the file. The check expects it gone.
         fs::permissions(clock / tmp, fs::perms(0600));
       },
       kUserX, SaveOutcome::Saved, saved},
      {"a writable file in a folder the user may not create files in", Folder::NotWritable,
       user_file, kUserX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path& other) {
         saved(clock, other);
         struct stat status {};
         ASSERT_EQ(stat((clock / ini).c_str(), &status), 0);
         EXPECT_EQ(status.st_uid, kUser) << "written in place, still the user's";
       }},
      {"a file in a folder the user may write and enter but not list", Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(clock, other);
         // Without read permission the user cannot open the folder itself for reading, yet the
         // save must still end as Saved.
         fs::permissions(clock, fs::perms(0300));
       },
       kUserX, SaveOutcome::Saved, saved},
      {"a file the user may neither read nor write", Folder::Users, root_file(fs::perms(0600)),
       kDefaultX, SaveOutcome::KeptUnread, unchanged},
      {"a file the user may read but not write", Folder::Users, root_file(fs::perms(0644)), kUserX,
       SaveOutcome::NotWritable, unchanged},
      {"a file of the user's without any permission", Folder::Users,
       user_file_with(fs::perms::none), kDefaultX, SaveOutcome::KeptUnread, unchanged},
      {"a file of the user's it may write but not read", Folder::Users,
       user_file_with(fs::perms(0200)), kDefaultX, SaveOutcome::KeptUnread, unchanged},
      {"a link to nothing at start, whose target turns up while the clock runs", Folder::Users,
       link_to_other(kUser), kDefaultX, SaveOutcome::KeptUnread, other_untouched,
       [&](const fs::path&, const fs::path& other) { user_file(other, other); }},
      {"another user's link planted while the clock runs, in a folder open to everyone",
       Folder::Shared, [&](const fs::path&, const fs::path& other) { user_file(other, other); },
       kDefaultX, SaveOutcome::NotWritable, other_untouched, link_to_other(kOtherUser)},
      {"another user's link there at start, in a folder open to everyone", Folder::Shared,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(other, other);
         // Compare the case before: the same link gives KeptUnread when it is there at the start,
         // and NotWritable when it appears later.
         link_to_other(kOtherUser)(clock, other);
       },
       kDefaultX, SaveOutcome::KeptUnread, other_untouched},
      {"the user's own link, in a folder open to everyone", Folder::Shared,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(other, other);
         link_to_other(kUser)(clock, other);
       },
       kUserX, SaveOutcome::Saved, saved_through_link},
      {"the folder owner's link, in a folder open to everyone", Folder::Shared,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(other, other);
         link_to_other(0)(clock, other);
       },
       kUserX, SaveOutcome::Saved, saved_through_link},
      {"another user's link, in a folder a group the user is in may write", Folder::Group,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(other, other);
         link_to_other(kOtherUser)(clock, other);
       },
       kDefaultX, SaveOutcome::KeptUnread, other_untouched},
      {"another user's link planted while the clock runs, in a folder of the user's group",
       Folder::Group, [&](const fs::path&, const fs::path& other) { user_file(other, other); },
       kDefaultX, SaveOutcome::NotWritable, other_untouched, link_to_other(kOtherUser)},
      {"the folder owner's link, in a folder of the user's group", Folder::Group,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(other, other);
         link_to_other(0)(clock, other);
       },
       kUserX, SaveOutcome::Saved, saved_through_link},
      {"the user's link to another user's link in a team folder, which points elsewhere",
       Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         // other/team is a team's folder (root's, writable by the user's group); in it another
         // member's link leads to a file of the user's that is no settings file.
         const fs::path team = team_folder(other);
         WriteBytes(other / "notes.txt", "not to be touched");
         Own(other / "notes.txt");
         // Resolved from `team`, this leads to other/notes.txt.
         fs::create_symlink(fs::path("..") / "notes.txt", team / ini);
         ASSERT_EQ(lchown((team / ini).c_str(), kOtherUser, kGroup), 0);
         // The chain is clock, then team, then notes.txt. The first link is the user's own in the
         // user's own folder, so checking that one alone would let the save reach notes.txt.
         fs::create_symlink(fs::path("..") / "other" / "team" / ini, clock / ini);
         Own(clock / ini);
       },
       kDefaultX, SaveOutcome::KeptUnread,
       [&](const fs::path& clock, const fs::path& other) {
         EXPECT_EQ(ReadBytes(other / "notes.txt"), "not to be touched");
         EXPECT_TRUE(fs::is_symlink(clock / ini)) << "the link stays";
         EXPECT_EQ(NamesIn(other), (std::set<std::string>{"notes.txt", "team"}));
       }},
      {"the user's link through a folder another member put in a team folder as a link",
       Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         // other/team is a team's folder; another member has put a link in place of the folder
         // "shared" in it, leading to a private folder of the user's that holds a file of the
         // same name.
         const fs::path team = team_folder(other);
         fs::create_directory(other / "private");
         Own(other / "private");
         user_file(other / "private", other);
         fs::create_symlink(fs::path("..") / "private", team / "shared");
         ASSERT_EQ(lchown((team / "shared").c_str(), kOtherUser, kGroup), 0);
         // Here the last part of the path is an ordinary file of the user's; the foreign link is
         // the folder "shared" in the middle, so every part of the path has to be looked at.
         fs::create_symlink(fs::path("..") / "other" / "team" / "shared" / ini, clock / ini);
         Own(clock / ini);
       },
       kDefaultX, SaveOutcome::KeptUnread,
       [&](const fs::path& clock, const fs::path& other) {
         EXPECT_EQ(ReadBytes(other / "private" / ini), kUserFile);
         EXPECT_EQ(NamesIn(other / "private"), std::set<std::string>{kFileName});
         EXPECT_TRUE(fs::is_symlink(clock / ini)) << "the link stays";
       }},
      {"the user's link through a folder link of the user's", Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         fs::create_directory(other / "real");
         Own(other / "real");
         user_file(other / "real", other);
         // The counterpart of the case before: again a folder in the path is a link, but it is the
         // user's and lies in the user's folder, so it is followed.
         fs::create_symlink("real", other / "current");
         Own(other / "current");
         fs::create_symlink(fs::path("..") / "other" / "current" / ini, clock / ini);
         Own(clock / ini);
       },
       kUserX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path& other) {
         EXPECT_EQ(SavedX(other / "real" / ini), kMovedX) << "the save went through both links";
         EXPECT_EQ(NamesIn(other / "real"), std::set<std::string>{kFileName});
         EXPECT_TRUE(fs::is_symlink(clock / ini));
         EXPECT_TRUE(fs::is_symlink(other / "current"));
       }},
      {"the user's link to a link of the user's, to the file", Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(other, other);
         fs::create_symlink(ini, other / "current.ini");
         Own(other / "current.ini");
         fs::create_symlink(fs::path("..") / "other" / "current.ini", clock / ini);
         Own(clock / ini);
       },
       kUserX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path& other) {
         EXPECT_EQ(SavedX(other / ini), kMovedX) << "the save went through both links";
         EXPECT_TRUE(fs::is_symlink(clock / ini));
         EXPECT_TRUE(fs::is_symlink(other / "current.ini"));
       }},
      {"another user's group-writable file, saved by a member of the group", Folder::Users,
       [&](const fs::path& clock, const fs::path&) {
         WriteBytes(clock / ini, kUserFile);
         // The child runs with kGroup as its group, so the group bits of 0664 are what let it read
         // and write this file.
         ASSERT_EQ(chown((clock / ini).c_str(), kOtherUser, kGroup), 0);
         fs::permissions(clock / ini, fs::perms(0664));
       },
       kUserX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path& other) {
         saved(clock, other);
         struct stat status {};
         ASSERT_EQ(stat((clock / ini).c_str(), &status), 0);
         // An unprivileged process cannot give a new file to another user, so a replacement would
         // belong to kUser. The kept owner shows that the old file was written in place.
         EXPECT_EQ(status.st_uid, kOtherUser) << "the owner stays";
         EXPECT_EQ(status.st_gid, kGroup);
         // The mask drops the file type, leaving the permission bits and the set-id and sticky
         // bits.
         EXPECT_EQ(status.st_mode & 07777, 0664u);
       }},
      {"a temporary of the user's that another program holds a shared lock on", Folder::Users,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(clock, other);
         WriteBytes(clock / tmp, "left by an interrupted save");
         Own(clock / tmp);
         const int fd = open((clock / tmp).c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         // Stored before the lock is tried, so the descriptor is closed after the case even if the
         // next ASSERT fails.
         held.push_back(fd);
         ASSERT_EQ(flock(fd, LOCK_SH), 0);
       },
       kUserX, SaveOutcome::Saved, saved},
      {"no settings file, and a temporary of the user's left with mode 0600", Folder::Users,
       [&](const fs::path& clock, const fs::path&) {
         WriteBytes(clock / tmp, "left by an interrupted save");
         Own(clock / tmp);
         // The mode differs from the 0644 expected afterwards, so a save that simply reused this
         // file without resetting its mode would be noticed.
         fs::permissions(clock / tmp, fs::perms(0600));
       },
       kDefaultX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path& other) {
         saved(clock, other);
         EXPECT_EQ(fs::status(clock / ini).permissions(), fs::perms(0644)) << "as the umask says";
       }},
      {"another user's temporary, in a folder open to everyone", Folder::Shared,
       [&](const fs::path& clock, const fs::path& other) {
         user_file(clock, other);
         WriteBytes(clock / tmp, "not the user's");
         ASSERT_EQ(chown((clock / tmp).c_str(), kOtherUser, kGroup), 0);
         // The user can neither open this file nor, in a sticky folder that is root's, remove it.
         // The temporary's name stays taken, and the save has to manage without it.
         fs::permissions(clock / tmp, fs::perms(0600));
       },
       kUserX, SaveOutcome::Saved,
       [&](const fs::path& clock, const fs::path&) {
         // `saved` cannot be used here, because the other user's temporary rightly remains as a
         // second name in the folder.
         EXPECT_EQ(SavedX(clock / ini), kMovedX) << "written in place";
         EXPECT_EQ(ReadBytes(clock / tmp), "not the user's");
       }},
  };
  // Lets kUser pass through the test's folder, whatever mode it was created with.
  fs::permissions(directory_, fs::perms(0755));
  int number = 0;
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folders, starting with case-1, so nothing left by one can affect the
    // next.
    const fs::path base = directory_ / ("case-" + std::to_string(++number));
    const fs::path clock = base / "clock";
    const fs::path other = base / "other";
    fs::create_directories(clock);
    fs::create_directories(other);
    // Still root's with mode 0755, which is already what Folder::NotWritable means; the other
    // kinds are changed from here.
    fs::permissions(clock, fs::perms(0755));
    fs::permissions(other, fs::perms(0755));
    if (c.folder == Folder::Users) Own(clock);
    if (c.folder == Folder::Shared) fs::permissions(clock, fs::perms(01777));
    if (c.folder == Folder::Group) {
      ASSERT_EQ(chown(clock.c_str(), 0, kGroup), 0);
      fs::permissions(clock, fs::perms(0775));
    }
    // The user's in every case, so a link into `other` is never refused merely for lack of
    // permission on that folder.
    Own(other);
    // An ASSERT that fails in here leaves only the arranging lambda; the clock is still run, on a
    // half-arranged folder.
    c.arrange(clock, other);
    const std::optional<ClockRun> run = RunClockAsUser(clock, [&] {
      // The test is needed because calling an empty std::function throws, and the lambda around it
      // is itself never empty.
      if (c.while_running) c.while_running(clock, other);
    });
    // Only now, after the child has ended: closing the descriptor releases the lock the case
    // depends on.
    for (const int fd : held) close(fd);
    held.clear();
    if (!run) {
      ADD_FAILURE() << "the clock did not end normally";
      // Without a result there is nothing to compare, and the check on disk is skipped too.
      continue;
    }
    EXPECT_EQ(run->loaded_x, c.loaded_x);
    EXPECT_EQ(run->outcome, c.outcome);
    c.check(clock, other);
  }
}

}  // namespace
}  // namespace vestrano
