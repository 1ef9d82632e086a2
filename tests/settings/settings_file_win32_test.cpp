// SaveSettings on Windows: what the new file keeps of the old one's attributes, what lies at the
// temporary's name, and a file another program opens for a moment.
#include <windows.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "settings/settings_file.h"
#include "tests/settings/settings_file_fixture.h"

namespace vestrano {
namespace {

constexpr char kMovedFile[] =
    "[system]\r\nlight = 1\r\nPosWindowX = 5\r\nPosWindowY = 111\r\nOffsetPush = $9000\r\n";

void LoadMoveAndSave() {
  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  state.PosWindowY.Set(111);
  settings.SaveSettings(state);
}

// A file the user hid stays hidden; the archive flag that backup tools read stays as it was.
TEST_F(SettingsFileTest, ReplacedFileKeepsTheAttributesOfTheOldOne) {
  for (const DWORD attributes :
       {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE}}) {
    SCOPED_TRACE(attributes);
    WriteBytes(kFileName, "[system]\nPosWindowX = 5\n");
    ASSERT_TRUE(SetFileAttributesA(kFileName, attributes));
    const DWORD before = GetFileAttributesA(kFileName);
    LoadMoveAndSave();
    EXPECT_EQ(ReadBytes(kFileName), kMovedFile);
    EXPECT_EQ(GetFileAttributesA(kFileName), before);
    SetFileAttributesA(kFileName, FILE_ATTRIBUTE_NORMAL);
  }
}

// Scanners, indexers and sync tools open a file that has just changed for a moment, sharing
// only reading; a rename over it is refused meanwhile, and so is a write in place. The save
// waits for it rather than losing the session's settings.
TEST_F(SettingsFileTest, FileOpenBrieflyByAnotherProgramIsStillReplaced) {
  WriteBytes(kFileName, "[system]\nPosWindowX = 5\n");
  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  const HANDLE scanner = CreateFileA(kFileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
  std::thread closes_soon([scanner] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(scanner);
  });
  state.PosWindowY.Set(111);
  const SaveOutcome outcome = settings.SaveSettings(state);
  closes_soon.join();
  EXPECT_EQ(outcome, SaveOutcome::Saved);
  EXPECT_EQ(ReadBytes(kFileName), kMovedFile);
  EXPECT_EQ(EntryNames(), std::set<std::string>{kFileName});
}

// A second name of another file, planted at the temporary's name: the save must neither write
// into that file nor join the settings file to it.
TEST_F(SettingsFileTest, FilePlantedAtTheTemporarysNameIsNeitherWrittenNorKept) {
  WriteBytes(kFileName, "[system]\nPosWindowX = 5\n");
  WriteBytes("victim", "not to be touched");
  ASSERT_TRUE(CreateHardLinkA(SettingsTemporaryName, "victim", nullptr));
  LoadMoveAndSave();
  EXPECT_EQ(ReadBytes("victim"), "not to be touched");
  EXPECT_EQ(ReadBytes(kFileName), kMovedFile);
  EXPECT_EQ(EntryNames(), (std::set<std::string>{kFileName, "victim"}));
  WriteBytes("victim", "changed");
  EXPECT_EQ(ReadBytes(kFileName), kMovedFile) << "the settings file is a file of its own";
}

}  // namespace
}  // namespace vestrano
