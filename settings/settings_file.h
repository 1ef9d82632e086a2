// LoadSettings / SaveSettings: "Korbelin.ini" in the current working directory.
// The file is opened by LoadSettings and stays open, so other programs cannot write it while
// the clock runs, until SaveSettings closes it and writes it anew. Main thread only.
#pragma once

#include <memory>

#include "app/gauge_state.h"
#include "settings/settings_text.h"

namespace vestrano {

class HeldFile;

// The settings an opened file gives: its whole contents parsed; the defaults when there is no
// file (nullptr), or when the file cannot be held in memory or read, whatever the failure (larger
// than a string can hold, out of memory, a read error). Main thread only.
GaugeSettings ReadSettingsFile(HeldFile* file);

class SettingsFile {
 public:
  SettingsFile();
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Sets BacklightSwitch, PosWindowX, PosWindowY and PushOffset; defaults for whatever the file
  // does not supply. Never fails.
  void LoadSettings(GaugeState& state);

  // Closes the file held since LoadSettings and writes the four settings into a new file.
  // Silent on every failure; an existing file that cannot be replaced stays as it was.
  void SaveSettings(const GaugeState& state);

 private:
  std::unique_ptr<HeldFile> held_;  // from LoadSettings until SaveSettings
};

}  // namespace vestrano
