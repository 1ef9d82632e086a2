// LoadSettings and SaveSettings on real files, each test in its own empty working directory.
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "settings/replace_retry.h"
#include "settings/settings_file_platform.h"
#include "tests/settings/settings_file_fixture.h"

namespace vestrano {
namespace {

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndIsCreatedOnlyAtSave) {
  GaugeState state;
  state.PosWindowX.Set(77);
  SettingsFile settings;
  settings.LoadSettings(state);
  ExpectSettings(state, 1, 0, 0, 0x9000);
  EXPECT_FALSE(fs::exists(kFileName));

  settings.SaveSettings(state);
  EXPECT_EQ(ReadBytes(kFileName), kDefaultFile);
}

TEST_F(SettingsFileTest, CraftedFileIsReadAndReplacedByTheFiveLines) {
  WriteBytes(kFileName,
             "\xEF\xBB\xBF; written by hand\n[display]\nlight = 0\n[SYSTEM]\nLight = 255\n"
             "  PosWindowX = 640 ; left\nPosWindowY=-12\nOffsetPush = -$10\nextra = 1\n"
             "[system]\nPosWindowX = 1\n");
  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  ExpectSettings(state, -1, 640, -12, -16);

  state.PosWindowX.Set(-65535);  // the window was moved while the clock ran
  settings.SaveSettings(state);
  EXPECT_EQ(ReadBytes(kFileName),
            "[system]\r\nlight = -1\r\nPosWindowX = -65535\r\nPosWindowY = -12\r\n"
            "OffsetPush = $FFFFFFFFFFFFFFF0\r\n");
}

// The keys that fit the clock to a cockpit reach the state with their defaults when absent, and
// go back into the file only when they were in it, or, for Size, when the size was changed while
// the clock ran.
TEST_F(SettingsFileTest, CockpitKeysReachTheStateAndAreWrittenBackWhenThereOrChanged) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nothing: no file
    int side, frame, utc;             // the state after LoadSettings
    int side_set_while_running;       // 0: left alone
    std::string written;              // after the four keys
  };
  const Case cases[] = {
      {"no file", std::nullopt, 438, 1, 0, 0, ""},
      {"no file, size changed", std::nullopt, 438, 1, 0, 500, "Size = 500\r\n"},
      {"none of the keys", "[system]\nlight = 1\n", 438, 1, 0, 0, ""},
      {"none of the keys, size changed and changed back", "[system]\n", 438, 1, 0, 438, ""},
      {"all three in any case", "[SYSTEM]\nutc = 1\nSIZE = 0300\nframe = 0\n", 300, 0, 1, 0,
       "Size = 300\r\nFrame = 0\r\nUtc = 1\r\n"},
      {"all three, size changed", "[system]\nSize = 300\nFrame = 0\nUtc = 1\n", 300, 0, 1, 306,
       "Size = 306\r\nFrame = 0\r\nUtc = 1\r\n"},
      {"Utc only, size changed", "[system]\nUtc = 1\n", 438, 1, 1, 2000,
       "Size = 2000\r\nUtc = 1\r\n"},
      {"bad values", "[system]\nSize = 300px\nFrame = 2\nUtc = on\n", 438, 1, 0, 0,
       "Size = 438\r\nFrame = 1\r\nUtc = 0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(kFileName, ignored);
    if (c.file) WriteBytes(kFileName, *c.file);
    GaugeState state;
    SettingsFile settings;
    settings.LoadSettings(state);
    EXPECT_EQ(state.WindowSide.Get(), c.side);
    EXPECT_EQ(state.WindowFrame.Get(), c.frame);
    EXPECT_EQ(state.UtcTime.Get(), c.utc);
    if (c.side_set_while_running != 0) {
      state.WindowSide.Set(static_cast<std::uint16_t>(c.side_set_while_running + 10));
      state.WindowSide.Set(static_cast<std::uint16_t>(c.side_set_while_running));
    }
    settings.SaveSettings(state);
    EXPECT_EQ(ReadBytes(kFileName), kDefaultFile + c.written);
  }
}

// A flag of the settings file: what the state holds after loading `file`, and what a save
// writes back.
struct FlagCase {
  const char* what;
  std::optional<std::string> file;  // nothing: no file
  int loaded;                       // the state after LoadSettings
  std::string written;              // after the four keys
};

// Loads each case's file, and checks the flag at `field` and the file saved from the state.
void ExpectFlagLoadedAndSaved(std::span<const FlagCase> cases,
                              SharedField<std::uint8_t> GaugeState::*field) {
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(kFileName, ignored);
    if (c.file) WriteBytes(kFileName, *c.file);
    GaugeState state;
    SettingsFile settings;
    settings.LoadSettings(state);
    EXPECT_EQ((state.*field).Get(), c.loaded);
    settings.SaveSettings(state);
    EXPECT_EQ(ReadBytes(kFileName), kDefaultFile + c.written);
  }
}

// Click reaches the state as 1 unless the file says 0, and goes back into the file only when it
// was there.
TEST_F(SettingsFileTest, ClickReachesTheStateAndIsWrittenBackOnlyWhenThere) {
  const FlagCase cases[] = {
      {"no file", std::nullopt, 1, ""},
      {"not in the file", "[system]\nlight = 1\n", 1, ""},
      {"off", "[system]\nClick = 0\n", 0, "Click = 0\r\n"},
      {"on", "[system]\nclick = 1\n", 1, "Click = 1\r\n"},
      {"a bad value", "[system]\nClick = yes\n", 1, "Click = 1\r\n"},
  };
  ExpectFlagLoadedAndSaved(cases, &GaugeState::ClickPresses);
}

// SimTime reaches the state as 1 only when the file says 1, and goes back into the file only when
// it was there.
TEST_F(SettingsFileTest, SimTimeReachesTheStateAndIsWrittenBackOnlyWhenThere) {
  const FlagCase cases[] = {
      {"no file", std::nullopt, 0, ""},
      {"not in the file", "[system]\nlight = 1\n", 0, ""},
      {"on", "[system]\nSimTime = 1\n", 1, "SimTime = 1\r\n"},
      {"off", "[system]\nsimtime = 0\n", 0, "SimTime = 0\r\n"},
      {"a bad value", "[system]\nSimTime = 2\n", 0, "SimTime = 0\r\n"},
  };
  ExpectFlagLoadedAndSaved(cases, &GaugeState::SimTimeSetting);
}

// Holds even for a privileged user, who could write the file regardless of its permission bits.
TEST_F(SettingsFileTest, ReadOnlyFileIsReadAndLeftUnchanged) {
  const std::string original = "[system]\nlight = 0\nPosWindowX = 5\n; keep me\n";
  WriteBytes(kFileName, original);
  const fs::perms read_only =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(kFileName, read_only);

  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  ExpectSettings(state, 0, 5, 0, 0x9000);
  state.PosWindowX.Set(300);
  EXPECT_EQ(settings.SaveSettings(state), SaveOutcome::NotWritable);

  EXPECT_EQ(ReadBytes(kFileName), original);
  EXPECT_EQ(fs::status(kFileName).permissions(), read_only);
}

// Further clocks started in the same directory read the file but cannot replace it while the
// first one holds it; they hold it only as readers that let the first one's rewrite through.
TEST_F(SettingsFileTest, FileHeldByOneClockIsNotReplacedByAnother) {
  WriteBytes(kFileName, "[system]\nPosWindowX = 5\n");
  GaugeState first_state;
  GaugeState second_state;
  GaugeState third_state;
  SettingsFile first;
  SettingsFile second;
  SettingsFile third;
  first.LoadSettings(first_state);
  second.LoadSettings(second_state);
  third.LoadSettings(third_state);
  ExpectSettings(second_state, 1, 5, 0, 0x9000);
  ExpectSettings(third_state, 1, 5, 0, 0x9000);

  second_state.PosWindowX.Set(222);
  EXPECT_EQ(second.SaveSettings(second_state), SaveOutcome::InUse);
  EXPECT_EQ(ReadBytes(kFileName), "[system]\nPosWindowX = 5\n");

  EXPECT_EQ(EntryNames(), std::set<std::string>{kFileName});

  first_state.PosWindowY.Set(111);
  // While the third clock still holds the file.
  EXPECT_EQ(first.SaveSettings(first_state), SaveOutcome::Saved);
  // On Windows the rename is refused while the third clock has the file open, and the first
  // writes it in place: the third shares writing with it.
  EXPECT_EQ(
      ReadBytes(kFileName),
      "[system]\r\nlight = 1\r\nPosWindowX = 5\r\nPosWindowY = 111\r\nOffsetPush = $9000\r\n");
  EXPECT_EQ(EntryNames(), std::set<std::string>{kFileName});
}

TEST(ReplaceRetryingWhileBusy, RetriesOnlyWhileBusyAndForAboutASecond) {
  using enum ReplaceOutcome;
  struct Case {
    const char* what;
    std::vector<ReplaceOutcome> outcomes;  // the last one repeats
    bool done;
    int tries;
  };
  const Case cases[] = {
      {"done at once", {Done}, true, 1},
      {"busy for a moment, then done", {Busy, Busy, Done}, true, 3},
      {"refused for good: no retry", {Failed}, false, 1},
      {"busy, then refused for good", {Busy, Failed}, false, 2},
      {"busy throughout: given up", {Busy}, false, kReplaceAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int tries = 0;
    std::chrono::milliseconds paused{0};
    const bool done = ReplaceRetryingWhileBusy(
        [&] { return c.outcomes[std::min<std::size_t>(tries++, c.outcomes.size() - 1)]; },
        [&](std::chrono::milliseconds pause) { paused += pause; });
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(paused, (c.tries - 1) * kReplacePause) << "a pause between tries only";
    if (c.tries == kReplaceAttempts) {
      EXPECT_GE(paused, std::chrono::milliseconds(500));
      EXPECT_LE(paused, std::chrono::milliseconds(2000));
    }
  }
}

// A save cut short by a crash or a power cut leaves its temporary file behind; the next save
// neither fails on it nor keeps any of its bytes: it is removed and a new one made.
TEST_F(SettingsFileTest, TemporaryFileLeftByAnInterruptedSaveIsRemovedAndGone) {
  WriteBytes(kFileName, "[system]\nPosWindowX = 5\n");
  WriteBytes(SettingsTemporaryName, std::string(500, 'x') + "\n[system]\nlight = 0\n");
  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  ExpectSettings(state, 1, 5, 0, 0x9000);
  settings.SaveSettings(state);
  EXPECT_EQ(ReadBytes(kFileName),
            "[system]\r\nlight = 1\r\nPosWindowX = 5\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n");
  EXPECT_EQ(EntryNames(), std::set<std::string>{kFileName});
}

// Where no temporary can be made beside the file (here a directory holds its name; for users, a
// folder where they may write the file but not create files), the file is written in place.
// Written in place, the file ends up holding exactly the new text, whether that is longer (the
// file is grown first) or shorter (the file is cut) than the old one.
TEST_F(SettingsFileTest, FileIsWrittenInPlaceWhenNoTemporaryCanBeMade) {
  fs::create_directory(SettingsTemporaryName);
  const std::string shorter = "[system]\nPosWindowX = 5\n";
  const std::string longer = shorter + "; " + std::string(200, 'x') + "\n";
  for (const std::string& old_text : {shorter, longer}) {
    SCOPED_TRACE(old_text.size());
    WriteBytes(kFileName, old_text);
    GaugeState state;
    SettingsFile settings;
    settings.LoadSettings(state);
    state.PosWindowY.Set(111);
    EXPECT_EQ(settings.SaveSettings(state), SaveOutcome::Saved);
    EXPECT_EQ(
        ReadBytes(kFileName),
        "[system]\r\nlight = 1\r\nPosWindowX = 5\r\nPosWindowY = 111\r\nOffsetPush = $9000\r\n");
    EXPECT_TRUE(fs::is_directory(SettingsTemporaryName));
  }
}

TEST_F(SettingsFileTest, DirectoryOfTheSameNameGivesDefaultsAndStays) {
  fs::create_directory(kFileName);
  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  ExpectSettings(state, 1, 0, 0, 0x9000);
  settings.SaveSettings(state);
  EXPECT_TRUE(fs::is_directory(kFileName));
}

// A held file in memory whose size and reads say what a test wants, so that files too large for
// this process, read errors and files changing while they are read can be tried without them.
class FakeHeldFile final : public HeldFile {
 public:
  std::string contents = "[system]\nlight = 0\nPosWindowX = 5\n";
  std::optional<std::uint64_t> size_bytes = contents.size();  // nothing: cannot be told
  std::function<void()> on_read;  // runs first at every read (may throw)
  bool read_fails = false;
  int reads = 0;

  std::optional<std::uint64_t> SizeBytes() override { return size_bytes; }
  std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    ++reads;
    if (on_read) on_read();
    if (read_fails) return std::nullopt;
    if (offset >= contents.size()) return 0;
    const std::size_t count = std::min<std::size_t>(buffer.size(), contents.size() - offset);
    std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
    return count;
  }
};

TEST(ReadSettingsFile, AnyFailureToHoldOrReadTheFileGivesNothing) {
  const std::optional<GaugeSettings> unread;
  GaugeSettings from_text;
  from_text.BacklightSwitch = 0;
  from_text.PosWindowX = 5;
  const std::uint64_t beyond_a_string = std::uint64_t{std::string().max_size()} + 1;
  struct Case {
    const char* what;
    std::function<void(FakeHeldFile&)> arrange;
    std::optional<GaugeSettings> expected;
  };
  const Case cases[] = {
      {"a file that reads normally", [](FakeHeldFile&) {}, from_text},
      {"larger than a string can hold", [&](FakeHeldFile& f) { f.size_bytes = beyond_a_string; },
       unread},
      {"a size beyond every file", [](FakeHeldFile& f) { f.size_bytes = UINT64_MAX; }, unread},
      {"holding it throws std::length_error",
       [](FakeHeldFile& f) { f.on_read = [] { throw std::length_error("basic_string"); }; },
       unread},
      {"holding it throws std::bad_alloc",
       [](FakeHeldFile& f) { f.on_read = [] { throw std::bad_alloc(); }; }, unread},
      {"its size cannot be told", [](FakeHeldFile& f) { f.size_bytes = std::nullopt; }, unread},
      {"a read error", [](FakeHeldFile& f) { f.read_fails = true; }, unread},
      {"it shrank since its size was taken", [](FakeHeldFile& f) { f.size_bytes = 4096; },
       from_text},
      {"it grew since its size was taken", [](FakeHeldFile& f) { f.size_bytes = 9; }, from_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHeldFile file;
    c.arrange(file);
    EXPECT_EQ(ReadSettingsFile(file), c.expected);
    if (!c.expected && file.size_bytes && *file.size_bytes >= beyond_a_string) {
      EXPECT_EQ(file.reads, 0) << "nothing is read of a file that cannot be held";
    }
  }
}

// The file may be edited, made or removed while the clock runs (on POSIX its lock keeps out only
// programs that lock; on Windows a file made after the start is not held). At close the save
// takes the file as it is then, as a start would, and puts over it only what the clock itself
// changed: the window's place and the side. Nothing else of the file as it was at the start
// comes back. What the start read is given by the opener, so that the file itself is free to be
// changed on every system.
TEST_F(SettingsFileTest, EditsMadeWhileTheClockRunsAreKeptAtClose) {
  struct Case {
    const char* what;
    std::optional<std::string> at_start;   // nothing: no file
    std::optional<std::string> edited_to;  // nothing: removed while running
    std::optional<std::pair<int, int>> moved_to;
    int side_set = 0;  // 0: left alone
    std::string written;
  };
  const std::string start =
      "[system]\nlight = 1\nPosWindowX = 10\nPosWindowY = 20\nOffsetPush = $9000\n";
  const Case cases[] = {
      {"OffsetPush, Size and Utc added", start,
       "[system]\nlight = 1\nPosWindowX = 10\nPosWindowY = 20\nOffsetPush = $66C0\nSize = 300\n"
       "Utc = 1\n",
       std::nullopt, 0,
       "[system]\r\nlight = 1\r\nPosWindowX = 10\r\nPosWindowY = 20\r\nOffsetPush = $66C0\r\n"
       "Size = 300\r\nUtc = 1\r\n"},
      {"OffsetPush, Size and Utc added, the window moved", start,
       "[system]\nOffsetPush = $66C0\nSize = 300\nUtc = 1\n", std::pair{-5, 700}, 0,
       "[system]\r\nlight = 1\r\nPosWindowX = -5\r\nPosWindowY = 700\r\nOffsetPush = $66C0\r\n"
       "Size = 300\r\nUtc = 1\r\n"},
      {"the place edited, the window left where it was", start,
       "[system]\nPosWindowX = 1700\nPosWindowY = 420\nlight = 0\n", std::nullopt, 0,
       "[system]\r\nlight = 0\r\nPosWindowX = 1700\r\nPosWindowY = 420\r\nOffsetPush = $9000\r\n"},
      {"the place edited, the window moved along x only: the builder's place", start,
       "[system]\nPosWindowX = 1700\nPosWindowY = 420\n", std::pair{11, 20}, 0,
       "[system]\r\nlight = 1\r\nPosWindowX = 11\r\nPosWindowY = 20\r\nOffsetPush = $9000\r\n"},
      {"Size edited, the side left alone", start + "Size = 300\n",
       "[system]\nSize = 500\nFrame = 0\n", std::nullopt, 0,
       "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n"
       "Size = 500\r\nFrame = 0\r\n"},
      {"Size edited, the side set with the gesture", start + "Size = 300\n",
       "[system]\nSize = 500\nClick = 0\n", std::nullopt, 350,
       "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n"
       "Size = 350\r\nClick = 0\r\n"},
      {"Size removed, the side left alone", start + "Size = 300\n", start, std::nullopt, 0,
       "[system]\r\nlight = 1\r\nPosWindowX = 10\r\nPosWindowY = 20\r\nOffsetPush = $9000\r\n"},
      {"no file at start, one made while running", std::nullopt,
       "; by hand\n[SYSTEM]\nOffsetPush = $66C0\nsize = 300\nutc = 1\n[other]\nx = 1\n",
       std::nullopt, 0,
       "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $66C0\r\n"
       "Size = 300\r\nUtc = 1\r\n"},
      {"no file at start, one made while running, the window moved", std::nullopt,
       "[system]\nlight = 0\nPosWindowX = 1700\n", std::pair{40, 0}, 0,
       "[system]\r\nlight = 0\r\nPosWindowX = 40\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n"},
      {"removed while running, the window moved", start + "light = 0\nUtc = 1\n", std::nullopt,
       std::pair{40, 50}, 0,
       "[system]\r\nlight = 1\r\nPosWindowX = 40\r\nPosWindowY = 50\r\nOffsetPush = $9000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(kFileName, ignored);
    GaugeState state;
    SettingsFile settings([&c](const char*) {
      if (!c.at_start) return ExistingFile{nullptr, true};
      auto file = std::make_unique<FakeHeldFile>();
      file->contents = *c.at_start;
      file->size_bytes = file->contents.size();
      return ExistingFile{std::move(file), false};
    });
    settings.LoadSettings(state);
    if (c.edited_to) {
      WriteBytes(kFileName, *c.edited_to);
    } else {
      fs::remove(kFileName, ignored);
    }
    if (c.moved_to) {
      state.PosWindowX.Set(c.moved_to->first);
      state.PosWindowY.Set(c.moved_to->second);
    }
    if (c.side_set != 0) state.WindowSide.Set(static_cast<std::uint16_t>(c.side_set));
    EXPECT_EQ(settings.SaveSettings(state), SaveOutcome::Saved);
    EXPECT_EQ(ReadBytes(kFileName), c.written);
    EXPECT_EQ(EntryNames(), std::set<std::string>{kFileName});
  }
}

// A clock that could not read an existing file runs on the defaults; writing them at close
// would put them in place of the settings the user still has in that file. A file that read
// fine, or none at all, is written.
TEST_F(SettingsFileTest, FileThatCouldNotBeReadIsNotWrittenBack) {
  constexpr char kUserFile[] =
      "[system]\r\nlight = 0\r\nPosWindowX = 1700\r\nPosWindowY = 420\r\nOffsetPush = $66C0\r\n";
  const auto opened = [](std::function<void(FakeHeldFile&)> arrange) {
    return [arrange] {
      auto file = std::make_unique<FakeHeldFile>();
      arrange(*file);
      return ExistingFile{std::move(file), false};
    };
  };
  struct Case {
    const char* what;
    std::function<ExistingFile()> open;
    bool read;  // the file's settings, or else the defaults, are taken
    const char* file_after_save;
  };
  const auto none = [](bool absent) { return [absent] { return ExistingFile{nullptr, absent}; }; };
  // What a save writes: the file as it is at close (the user's, standing in for one edited or
  // made while the clock ran) with the window's new place.
  constexpr char kUserFileMoved[] =
      "[system]\r\nlight = 0\r\nPosWindowX = 40\r\nPosWindowY = 0\r\nOffsetPush = $66C0\r\n";
  const Case cases[] = {
      {"opened and read", opened([](FakeHeldFile&) {}), true, kUserFileMoved},
      {"not there", none(true), false, kUserFileMoved},
      {"there, but it cannot be opened", none(false), false, kUserFile},
      {"a read error", opened([](FakeHeldFile& f) { f.read_fails = true; }), false, kUserFile},
      {"its size cannot be told", opened([](FakeHeldFile& f) { f.size_bytes = std::nullopt; }),
       false, kUserFile},
      {"too large to hold", opened([](FakeHeldFile& f) { f.size_bytes = UINT64_MAX; }), false,
       kUserFile},
      {"no memory to hold it",
       opened([](FakeHeldFile& f) { f.on_read = [] { throw std::bad_alloc(); }; }), false,
       kUserFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(kFileName, kUserFile);
    GaugeState state;
    SettingsFile settings([&c](const char*) { return c.open(); });
    settings.LoadSettings(state);
    if (c.read) {
      ExpectSettings(state, 0, 5, 0, 0x9000);  // FakeHeldFile's contents
    } else {
      ExpectSettings(state, 1, 0, 0, 0x9000);
    }
    state.PosWindowX.Set(40);  // the window was moved
    EXPECT_EQ(settings.SaveSettings(state),
              c.file_after_save == kUserFile ? SaveOutcome::KeptUnread : SaveOutcome::Saved);
    EXPECT_EQ(ReadBytes(kFileName), c.file_after_save);
  }
}

}  // namespace
}  // namespace vestrano
