// LoadSettings / SaveSettings: "Korbelin.ini" in the current working directory.
// The file is opened by LoadSettings and stays open, so other programs cannot write it while
// the clock runs, until SaveSettings closes it and puts a new one in its place. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/gauge_state.h"
#include "settings/settings_file_platform.h"
#include "settings/settings_text.h"

namespace vestrano {

// A relative name: the file lies in the current working directory, wherever the program is.
inline constexpr char SettingsFileName[] = "Korbelin.ini";
// Beside it: where a save writes the new text before it takes the settings file's name.
inline constexpr char SettingsTemporaryName[] = "Korbelin.ini.tmp";

// The settings an opened file gives: its whole contents parsed; nothing when the file cannot be
// held in memory or read, whatever the failure (larger than a string can hold, out of memory, a
// read error). Main thread only.
std::optional<GaugeSettings> ReadSettingsFile(HeldFile& file);

// The settings a save writes: those the file holds at the save (`file_now`, taken as LoadSettings
// takes them), with only what the clock itself changed while it ran put over them: the window's
// place, when the builder moved it away from the one `loaded` gave, and the side, when the sizing
// gesture set another than `loaded` gave. Everything else is the file's, so that what was edited
// in it while the clock ran is kept.
GaugeSettings SettingsToSave(const GaugeSettings& file_now, const GaugeSettings& loaded,
                             const GaugeState& state);

// One line for standard error saying why the settings were not saved (without its line end);
// empty for a save that went through.
std::string_view SaveOutcomeLine(SaveOutcome outcome);

class SettingsFile {
 public:
  // How LoadSettings opens the file: the platform's OpenExistingFile, or in tests a stand-in
  // whose file fails as the test wants.
  using FileOpener = std::function<ExistingFile(const char* path)>;

  SettingsFile();
  explicit SettingsFile(FileOpener open_existing);
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Sets BacklightSwitch, PosWindowX, PosWindowY, PushOffset, WindowSide, WindowFrame, UtcTime,
  // ClickPresses and SimTimeSetting; defaults for whatever the file does not supply, and all defaults when there
  // is no file or it cannot be read. Never fails.
  void LoadSettings(GaugeState& state);

  // Closes the file held since LoadSettings, reads the file as it is now (one that appeared while
  // the clock ran included) and puts in its place a new file holding its settings with the
  // clock's own changes over them (SettingsToSave): the four settings, and Size, Frame, Utc and
  // Click, each when the file has it now; Size also when the clock changed it. Only when
  // LoadSettings read the file or found none: a file it could not read still holds the user's
  // settings. An existing file that is not to be, or cannot be, read or replaced, or that a failed
  // write could not replace whole, stays as it was. Says what became of the save; tells no one.
  SaveOutcome SaveSettings(const GaugeState& state);

 private:
  FileOpener open_existing_;
  std::unique_ptr<HeldFile> held_;  // from LoadSettings until SaveSettings
  bool may_write_back_ = false;     // LoadSettings read the file or found none
  GaugeSettings loaded_;            // what LoadSettings took from the file
};

}  // namespace vestrano
