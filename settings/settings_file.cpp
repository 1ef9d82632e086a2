// LoadSettings / SaveSettings: the settings text (settings_text.h) read from and written to
// "Korbelin.ini" through the platform's file operations (settings_file_platform.h).
#include "settings/settings_file.h"

#include <new>

#include "settings/settings_file_platform.h"
#include "settings/settings_text.h"

namespace vestrano {
namespace {

// A relative name: the file lies in the current working directory, wherever the program is.
constexpr char kFileName[] = "Korbelin.ini";

GaugeSettings ReadHeldFile(HeldFile& file) {
  try {
    const std::optional<std::string> bytes = file.ReadAll();
    return bytes ? ParseSettings(*bytes) : GaugeSettings{};
  } catch (const std::bad_alloc&) {
    return GaugeSettings{};  // a file too large to hold in memory counts as unreadable
  }
}

}  // namespace

SettingsFile::SettingsFile() = default;
SettingsFile::~SettingsFile() = default;

void SettingsFile::LoadSettings(GaugeState& state) {
  held_ = OpenExistingFile(kFileName);
  const GaugeSettings settings = held_ ? ReadHeldFile(*held_) : GaugeSettings{};
  state.BacklightSwitch.Set(settings.BacklightSwitch);
  state.PosWindowX.Set(settings.PosWindowX);
  state.PosWindowY.Set(settings.PosWindowY);
  state.PushOffset.Set(settings.PushOffset);
}

void SettingsFile::SaveSettings(const GaugeState& state) {
  held_.reset();  // nothing is written through the held file; closing it lets the new one in
  GaugeSettings settings;
  settings.BacklightSwitch = state.BacklightSwitch.Get();
  settings.PosWindowX = state.PosWindowX.Get();
  settings.PosWindowY = state.PosWindowY.Get();
  settings.PushOffset = state.PushOffset.Get();
  WriteNewFile(kFileName, FormatSettings(settings));
}

}  // namespace vestrano
