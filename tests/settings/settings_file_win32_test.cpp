// SaveSettings on Windows: what the new file keeps of the old one's attributes.
#include <windows.h>

#include <string>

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

}  // namespace
}  // namespace vestrano
