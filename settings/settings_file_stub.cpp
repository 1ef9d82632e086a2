// Placeholder until the settings file lands: defaults, nothing written.
#include "settings/settings_file.h"

namespace vestrano {

struct SettingsFile::OpenFile {};
SettingsFile::SettingsFile() = default;
SettingsFile::~SettingsFile() = default;
void SettingsFile::LoadSettings(GaugeState& state) {
  state.BacklightSwitch.Set(1);
  state.PushOffset.Set(0x9000);
}
void SettingsFile::SaveSettings(const GaugeState&) {}

}  // namespace vestrano
