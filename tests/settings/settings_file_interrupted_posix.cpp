// SaveSettings on POSIX ended between two of its calls, as a kill or a power cut ends it: each
// call that changes a file is seen through the stand-ins of file_calls_posix.h, and a child
// process that saves is killed just before the first, then just before the second, and so on,
// until a save goes through. Whatever call it was killed before, the next start must read every
// key with its old or its new value. And a save whose last flush fails says so.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "settings/settings_file.h"
#include "settings/settings_text.h"
#include "tests/settings/file_calls_posix.h"
#include "tests/settings/settings_file_fixture.h"

namespace vestrano {
namespace {

// The calls that change a file still to be let through before the process is killed.
std::atomic<int> calls_before_kill{-1};

int KillWhenCounted(FileCall, int) {
  if (calls_before_kill.fetch_sub(1) == 0) kill(getpid(), SIGKILL);
  return 0;
}

// Starts a clock in a child process, moves its window and sets its side, and closes it, killed
// before the call numbered `kill_before` (0 the first) that changes a file. True when the child
// was killed; false when the save ended first (it made fewer calls).
bool SaveKilledBefore(int kill_before) {
  const pid_t child = fork();
  if (child == 0) {
    GaugeState state;
    SettingsFile settings;
    settings.LoadSettings(state);
    state.PosWindowX.Set(1701);
    state.WindowSide.Set(350);
    calls_before_kill = kill_before;
    before_file_call = KillWhenCounted;
    const SaveOutcome outcome = settings.SaveSettings(state);
    _exit(outcome == SaveOutcome::Saved ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not go through";
  return false;
}

// Every key the clock reads has its value from `before` or from `after`.
void ExpectEachKeyOldOrNew(const GaugeSettings& read, const GaugeSettings& before,
                           const GaugeSettings& after) {
  const auto one_of = [](const auto& value, const auto& old_value, const auto& new_value) {
    return value == old_value || value == new_value;
  };
  EXPECT_TRUE(one_of(read.BacklightSwitch, before.BacklightSwitch, after.BacklightSwitch));
  EXPECT_TRUE(one_of(read.PosWindowX, before.PosWindowX, after.PosWindowX)) << read.PosWindowX;
  EXPECT_TRUE(one_of(read.PosWindowY, before.PosWindowY, after.PosWindowY));
  EXPECT_TRUE(one_of(read.PushOffset, before.PushOffset, after.PushOffset));
  EXPECT_TRUE(one_of(read.WindowSide, before.WindowSide, after.WindowSide))
      << read.WindowSide.value_or(0);
  EXPECT_TRUE(one_of(read.WindowFrame, before.WindowFrame, after.WindowFrame));
  EXPECT_TRUE(one_of(read.UtcTime, before.UtcTime, after.UtcTime));
  EXPECT_TRUE(one_of(read.ClickPresses, before.ClickPresses, after.ClickPresses));
}

TEST_F(SettingsFileTest, SaveKilledBeforeAnyOfItsCallsLeavesEachKeyOldOrNew) {
  // Shorter than the text written back (LF line ends, no "Frame"): a save in place grows it.
  const std::string shorter =
      "[system]\nlight = 0\nPosWindowX = 1700\nPosWindowY = 420\nOffsetPush = $66C0\nUtc = 1\n"
      "Size = 300";
  // Longer: what is left of it past the new text would lie under the new "[system]" header.
  const std::string longer = "[other]\n; " + std::string(200, 'x') +
                             "\nFrame = 0\nClick = 0\n[system]\nlight = 0\nPosWindowX = 1700\n"
                             "Size = 300\n";
  const std::string second_name = "second.ini";
  struct Way {
    const char* what;
    std::string old_text;
    std::function<void()> arrange;
  };
  const Way ways[] = {
      {"a new file in its place", shorter, [] {}},
      {"in place, growing: the file has a second name", shorter,
       [&] { fs::create_hard_link(kFileName, second_name); }},
      {"in place, shrinking: the file has a second name", longer,
       [&] { fs::create_hard_link(kFileName, second_name); }},
      {"in place, growing: a folder holds the temporary's name", shorter,
       [] { fs::create_directory(SettingsTemporaryName); }},
  };
  for (const Way& way : ways) {
    const GaugeSettings before = ParseSettings(way.old_text);
    GaugeSettings after = before;
    after.PosWindowX = 1701;
    after.WindowSide = 350;
    int kills = 0;
    for (int kill_before = 0;; ++kill_before) {
      SCOPED_TRACE(std::string(way.what) + ", killed before call " + std::to_string(kill_before));
      std::error_code ignored;
      for (const std::string& name : EntryNames()) fs::remove_all(name, ignored);
      WriteBytes(kFileName, way.old_text);
      way.arrange();
      const bool killed = SaveKilledBefore(kill_before);
      const std::string left = ReadBytes(kFileName);
      EXPECT_EQ(left.find('\0'), std::string::npos) << "zero bytes in the file";
      ExpectEachKeyOldOrNew(ParseSettings(left), before, after);
      if (!killed) {
        EXPECT_EQ(ParseSettings(left), after) << "the save that went through";
        break;
      }
      ++kills;
      ASSERT_LT(kills, 100) << "the save never went through";
    }
    EXPECT_GE(kills, 3) << way.what << ": the save was seen making its calls";
  }
}

// An injected failure of the folder's flush after the rename: the rename may not outlive a power
// cut, so the save is not reported as one.
int FailFolderFlush(FileCall call, int fd) {
  struct stat status {};
  if (call == FileCall::Flush && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) return EIO;
  return 0;
}

TEST_F(SettingsFileTest, FailedFlushOfTheFolderIsAFailedSave) {
  for (const bool file_there : {true, false}) {
    SCOPED_TRACE(file_there ? "a file to replace" : "a first file");
    std::error_code ignored;
    fs::remove(kFileName, ignored);
    if (file_there) WriteBytes(kFileName, "[system]\nPosWindowX = 5\n");
    GaugeState state;
    SettingsFile settings;
    settings.LoadSettings(state);
    state.PosWindowX.Set(1701);
    before_file_call = FailFolderFlush;
    const SaveOutcome outcome = settings.SaveSettings(state);
    before_file_call = nullptr;
    EXPECT_EQ(outcome, SaveOutcome::Failed);
    EXPECT_FALSE(SaveOutcomeLine(outcome).empty());
  }
}

}  // namespace
}  // namespace vestrano
