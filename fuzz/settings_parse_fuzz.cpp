// The settings reader over arbitrary file contents: it must never fail, and what it reads must
// survive the rewrite unchanged (the file written at exit reads back as the same four settings,
// and writing those again gives the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const vestrano::GaugeSettings read = vestrano::ParseSettings(file);
  const std::string written = vestrano::FormatSettings(read);
  const vestrano::GaugeSettings read_back = vestrano::ParseSettings(written);
  if (!(read_back == read)) std::abort();
  if (vestrano::FormatSettings(read_back) != written) std::abort();
  return 0;
}
