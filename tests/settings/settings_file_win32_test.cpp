// SaveSettings on Windows: what the new file keeps of the old one's attributes, what lies at the
// temporary's name, a file another program opens for a moment, and a file with other names.
#include <windows.h>

#include <chrono>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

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

// The identity of the file a name holds: the volume's serial number and the file's index.
std::pair<DWORD, ULONGLONG> FileIdentity(const char* path) {
  const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!known) return {};
  return {info.dwVolumeSerialNumber,
          (ULONGLONG{info.nFileIndexHigh} << 32) | ULONGLONG{info.nFileIndexLow}};
}

// Scanners, indexers and sync tools open a file that has just changed for a moment, as the
// standard streams do: sharing reading and writing, not deletion. A rename over it is refused
// meanwhile; the save waits for it, so that a new file still takes the old one's place rather
// than the old one being written in place, where a failure could cut it short.
TEST_F(SettingsFileTest, FileOpenBrieflyByAnotherProgramIsStillReplaced) {
  WriteBytes(kFileName, "[system]\nPosWindowX = 5\n");
  const std::pair<DWORD, ULONGLONG> old_file = FileIdentity(kFileName);
  GaugeState state;
  SettingsFile settings;
  settings.LoadSettings(state);
  const HANDLE scanner = CreateFileA(kFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  EXPECT_NE(FileIdentity(kFileName), old_file) << "a new file took its place";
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

// A symbolic link "Korbelin.ini" to "shared\\Korbelin.ini": Windows' own where the system lets
// this user make one; under Wine, whose CreateSymbolicLink makes none, a Unix link, made by ln(1)
// (Wine starts Unix programs too), which Windows programs see as the file itself.
bool MakeSymbolicLink() {
  constexpr DWORD kAllowUnprivilegedCreate = 0x2;
  if (CreateSymbolicLinkA(kFileName, "shared\\Korbelin.ini", kAllowUnprivilegedCreate) &&
      GetFileAttributesA(kFileName) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  char command[] = "Z:\\bin\\ln -s shared/Korbelin.ini Korbelin.ini";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine may report a Unix program ended before it has: the link is waited for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (GetFileAttributesA(kFileName) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A file shared by several folders, through a second hard link or a symbolic link, stays one file:
// written in place, not replaced by a plain file that would leave the other name on the old text.
TEST_F(SettingsFileTest, FileWithASecondNameOrReachedThroughALinkIsWrittenInPlace) {
  struct Case {
    const char* what;
    bool (*link)();  // puts the settings file's name on "shared\\Korbelin.ini"
  };
  const Case cases[] = {
      {"a second hard link",
       [] { return CreateHardLinkA(kFileName, "shared\\Korbelin.ini", nullptr) != 0; }},
      {"a symbolic link", MakeSymbolicLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(kFileName, ignored);
    fs::remove_all("shared", ignored);
    fs::create_directory("shared");
    WriteBytes("shared\\Korbelin.ini", "[system]\nPosWindowX = 5\n");
    ASSERT_TRUE(c.link()) << GetLastError();
    const std::pair<DWORD, ULONGLONG> shared = FileIdentity("shared\\Korbelin.ini");
    LoadMoveAndSave();
    EXPECT_EQ(ReadBytes("shared\\Korbelin.ini"), kMovedFile) << "the other name has the new text";
    EXPECT_EQ(ReadBytes(kFileName), kMovedFile);
    EXPECT_EQ(FileIdentity(kFileName), shared) << "still the one file";
    EXPECT_EQ(FileIdentity("shared\\Korbelin.ini"), shared);
    EXPECT_EQ(EntryNames(), (std::set<std::string>{kFileName, "shared"}));
  }
}

}  // namespace
}  // namespace vestrano
