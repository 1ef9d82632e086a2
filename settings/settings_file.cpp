// LoadSettings / SaveSettings: the settings text (settings_text.h) read from and written to
// "Korbelin.ini" through the platform's file operations (settings_file_platform.h).
#include "settings/settings_file.h"

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "settings/settings_file_platform.h"

namespace vestrano {
namespace {

// Reads past the size taken at the start come in pieces of this size.
constexpr std::size_t kMoreBytes = 4096;

// The whole contents from offset 0, or nothing when the file is larger than a string can hold or
// a read fails. The size taken at the start is a hint only: a file that shrank or grew since is
// read to its end. Allocation failures escape as exceptions.
std::optional<std::string> HoldWholeFile(HeldFile& file) {
  const std::optional<std::uint64_t> size_bytes = file.SizeBytes();
  std::string contents;
  if (!size_bytes || *size_bytes > contents.max_size()) return std::nullopt;
  contents.resize(static_cast<std::size_t>(*size_bytes));
  std::size_t done = 0;
  while (done < contents.size()) {
    const std::optional<std::size_t> got = file.ReadAt(done, std::span(contents).subspan(done));
    if (!got) return std::nullopt;
    if (*got == 0) {
      contents.resize(done);  // the file shrank
      return contents;
    }
    done += *got;
  }
  std::array<char, kMoreBytes> more;
  for (;;) {
    const std::optional<std::size_t> got = file.ReadAt(contents.size(), more);
    if (!got) return std::nullopt;
    if (*got == 0) return contents;
    contents.append(more.data(), *got);  // the file grew
  }
}

}  // namespace

std::optional<GaugeSettings> ReadSettingsFile(HeldFile& file) {
  try {
    const std::optional<std::string> bytes = HoldWholeFile(file);
    if (!bytes) return std::nullopt;
    return ParseSettings(*bytes);
  } catch (const std::exception&) {
    // std::length_error or std::bad_alloc from a file too large for this process's memory, or
    // any other failure on the way: the file counts as unreadable.
    return std::nullopt;
  }
}

SettingsFile::SettingsFile() : SettingsFile(OpenExistingFile) {}
SettingsFile::SettingsFile(FileOpener open_existing) : open_existing_(std::move(open_existing)) {}
SettingsFile::~SettingsFile() = default;

void SettingsFile::LoadSettings(GaugeState& state) {
  ExistingFile file = open_existing_(SettingsFileName);
  held_ = std::move(file.held);
  const std::optional<GaugeSettings> read = held_ ? ReadSettingsFile(*held_) : std::nullopt;
  may_write_back_ = read.has_value() || file.absent;
  const GaugeSettings settings = read.value_or(GaugeSettings{});
  state.BacklightSwitch.Set(settings.BacklightSwitch);
  state.PosWindowX.Set(settings.PosWindowX);
  state.PosWindowY.Set(settings.PosWindowY);
  state.PushOffset.Set(settings.PushOffset);
  state.WindowSide.Set(settings.WindowSide.value_or(InstrumentSide));
  state.WindowFrame.Set(settings.WindowFrame.value_or(1));
  state.UtcTime.Set(settings.UtcTime.value_or(0));
  state.ClickPresses.Set(settings.ClickPresses.value_or(1));
  state.SimTimeSetting.Set(settings.SimTime.value_or(0));
  loaded_ = settings;
}

std::string_view SaveOutcomeLine(SaveOutcome outcome) {
  switch (outcome) {
    case SaveOutcome::Saved:
      return {};
    case SaveOutcome::KeptUnread:
      return "Korbelin.ini: settings not saved: the file could not be read and is kept";
    case SaveOutcome::NotWritable:
      return "Korbelin.ini: settings not saved: the file or its folder may not be written";
    case SaveOutcome::InUse:
      return "Korbelin.ini: settings not saved: another program holds the file";
    case SaveOutcome::Failed:
      return "Korbelin.ini: settings not saved: writing or flushing to the disk failed";
  }
  return "Korbelin.ini: settings not saved";
}

GaugeSettings SettingsToSave(const GaugeSettings& file_now, const GaugeSettings& loaded,
                             const GaugeState& state) {
  GaugeSettings settings = file_now;
  // The place is one point: a move along one axis still sets both.
  const std::int32_t x = state.PosWindowX.Get();
  const std::int32_t y = state.PosWindowY.Get();
  if (x != loaded.PosWindowX || y != loaded.PosWindowY) {
    settings.PosWindowX = x;
    settings.PosWindowY = y;
  }
  const std::uint16_t side = state.WindowSide.Get();
  if (side != loaded.WindowSide.value_or(InstrumentSide)) settings.WindowSide = side;
  return settings;
}

SaveOutcome SettingsFile::SaveSettings(const GaugeState& state) {
  // Nothing is written through the held file. Closing it first lets the new file take its place:
  // its lock (POSIX) or share mode (Windows) would refuse this very replacement.
  held_.reset();
  if (!may_write_back_) return SaveOutcome::KeptUnread;
  // Read at the save, under the save's own lock: the file may have been edited, or made, while
  // the clock ran.
  return WriteNewFile(
      SettingsFileName, SettingsTemporaryName, [&](std::optional<std::string_view> file_now) {
        const GaugeSettings now = file_now ? ParseSettings(*file_now) : GaugeSettings{};
        return FormatSettings(SettingsToSave(now, loaded_, state));
      });
}

}  // namespace vestrano
