// SaveSettings on POSIX when the new text cannot be written whole, and the permissions and owner
// of the file it leaves. The failing write comes from a file-size limit (RLIMIT_FSIZE), set in a
// child process: it stands in for an I/O error, a full disk or quota, or a drive taken away
// mid-save. The limit also sends SIGXFSZ, whose default action ends the process: the save must
// not let it end the clock.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "settings/settings_file.h"
#include "tests/settings/settings_file_fixture.h"

namespace vestrano {
namespace {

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

// A save by root (the clock run once under sudo) must not take the file away from its owner.
TEST_F(SettingsFileTest, ReplacedFileKeepsTheOwnerAndGroupOfTheOldOne) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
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

}  // namespace
}  // namespace vestrano
