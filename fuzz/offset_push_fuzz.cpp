// The "OffsetPush" conversion over arbitrary value texts, against a plain model of the rule: trim
// blanks, one optional sign, "$" for hexadecimal or "%" for binary or else decimal, digits of that
// base accumulated in wrapping 64-bit arithmetic up to the first other character, low 32 bits kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings_text.h"

namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

std::int32_t ModelOffset(std::string_view value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  bool negative = false;
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  int base = 10;
  if (!value.empty() && value.front() == '$') {
    base = 16;
    value.remove_prefix(1);
  } else if (!value.empty() && value.front() == '%') {
    base = 2;
    value.remove_prefix(1);
  }
  std::uint64_t number = 0;
  for (const char c : value) {
    const int digit = DigitValue(c, base);
    if (digit < 0) break;
    number = number * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  if (negative) number = 0 - number;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);
  // The value ends with its line.
  value = value.substr(0, value.find_first_of("\r\n"));
  const std::string file = "[system]\r\nOffsetPush =" + std::string(value) + "\r\n";
  const vestrano::GaugeSettings read = vestrano::ParseSettings(file);
  if (read.PushOffset != ModelOffset(value)) std::abort();
  // The written form reads back as the same offset.
  if (vestrano::ParseSettings(vestrano::FormatSettings(read)).PushOffset != read.PushOffset) {
    std::abort();
  }
  return 0;
}
