// Parsing and formatting of the settings text. The reader is lenient (any line ending, any case,
// junk after the numbers of the four keys); the writer always produces the same five-line layout,
// followed by the cockpit's keys that are to be kept, in a fixed order.
#include "settings/settings_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "core/gauge_state.h"

namespace vestrano {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kGroupSystem = "system";
constexpr std::string_view kKeyLight = "light";
constexpr std::string_view kKeyPosWindowX = "PosWindowX";
constexpr std::string_view kKeyPosWindowY = "PosWindowY";
constexpr std::string_view kKeyOffsetPush = "OffsetPush";
constexpr std::string_view kKeySize = "Size";
constexpr std::string_view kKeyFrame = "Frame";
constexpr std::string_view kKeyUtc = "Utc";
constexpr std::string_view kKeyClick = "Click";
constexpr std::string_view kKeySimTime = "SimTime";
constexpr std::string_view kDefaultOffsetText = "$9000";
constexpr char kUnmappable = '?';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

std::string_view TrimLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// --- UTF-8 to Latin-1 ---------------------------------------------------------------------------

// Length of a well-formed sequence that begins with `lead`, and the range its second byte must
// lie in (which rules out overlong forms, surrogates and code points beyond U+10FFFF). Zero
// length for a byte that cannot begin a sequence.
struct SequenceShape {
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};

SequenceShape ShapeOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Bytes of the sequence at the start of `text` that are well formed so far (at least 1).
std::size_t WellFormedPrefix(std::string_view text, const SequenceShape& shape) {
  std::size_t taken = 1;
  while (taken < shape.length && taken < text.size()) {
    const auto byte = static_cast<unsigned char>(text[taken]);
    const bool fits =
        taken == 1 ? byte >= shape.second_low && byte <= shape.second_high : IsContinuation(byte);
    if (!fits) break;
    ++taken;
  }
  return taken;
}

// Characters up to U+00FF keep their Latin-1 byte; every other character, and every ill-formed
// piece of a sequence, becomes one "?".
std::string Utf8ToLatin1(std::string_view text) {
  std::string latin1;
  latin1.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      latin1 += text[pos++];
      continue;
    }
    const SequenceShape shape = ShapeOf(lead);
    const std::size_t taken = shape.length == 0 ? 1 : WellFormedPrefix(text.substr(pos), shape);
    if (taken == 2 && shape.length == 2 && lead <= 0xC3) {
      const auto second = static_cast<unsigned char>(text[pos + 1]);
      latin1 += static_cast<char>(((lead & 0x1F) << 6) | (second & 0x3F));
    } else {
      latin1 += kUnmappable;
    }
    pos += taken;
  }
  return latin1;
}

// --- Lines --------------------------------------------------------------------------------------

enum class LineKind { Group, Comment, Key };

struct Line {
  LineKind kind;
  std::string_view name;   // group or key name; empty for a comment
  std::string_view value;  // key value; empty otherwise
};

Line ClassifyLine(std::string_view line) {
  line = TrimLeadingBlanks(line);
  if (!line.empty() && line.front() == ';') return {LineKind::Comment, {}, {}};
  if (!line.empty() && line.front() == '[') {
    const std::string_view inside = line.substr(1);
    return {LineKind::Group, inside.substr(0, inside.find(']')), {}};
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {LineKind::Key, TrimTrailingBlanks(line), {}};
  return {LineKind::Key, TrimTrailingBlanks(line.substr(0, equals)),
          TrimLeadingBlanks(line.substr(equals + 1))};
}

// Every run of CR and LF bytes is one break, so blank lines never appear in the result.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (IsLineBreak(text[pos])) {
      ++pos;
      continue;
    }
    const auto end =
        std::find_if(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), IsLineBreak);
    const auto length = static_cast<std::size_t>(end - text.begin()) - pos;
    lines.push_back(ClassifyLine(text.substr(pos, length)));
    pos += length;
  }
  return lines;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The value of the first `key` line under the first `group` header, if there is one.
std::optional<std::string_view> FindValue(const std::vector<Line>& lines, std::string_view group,
                                          std::string_view key) {
  auto line = std::ranges::find_if(
      lines, [&](const Line& l) { return l.kind == LineKind::Group && SameName(l.name, group); });
  if (line == lines.end()) return std::nullopt;
  for (++line; line != lines.end() && line->kind != LineKind::Group; ++line) {
    if (line->kind == LineKind::Key && SameName(line->name, key)) return line->value;
  }
  return std::nullopt;
}

// --- Numbers ------------------------------------------------------------------------------------

// Value of `c` as a digit of `base` (2, 10 or 16), or -1.
int DigitValue(char c, unsigned base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// Digits of `base` from the start of `text`, accumulated with 64-bit wrap-around; the first other
// character ends the number. No digits give 0.
std::uint64_t AccumulateDigits(std::string_view text, unsigned base) {
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) break;
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

// Removes one leading "+" or "-"; true for "-".
bool TakeSign(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

std::uint64_t ApplySign(std::uint64_t magnitude, bool negative) {
  return negative ? 0 - magnitude : magnitude;
}

std::int32_t Low32Bits(std::uint64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// "light", "PosWindowX", "PosWindowY": optional white space, optional sign, decimal digits.
std::int32_t ReadInteger(std::string_view value) {
  while (!value.empty() &&
         (IsBlank(value.front()) || value.front() == '\v' || value.front() == '\f')) {
    value.remove_prefix(1);
  }
  const bool negative = TakeSign(value);
  return Low32Bits(ApplySign(AccumulateDigits(value, 10), negative));
}

// "OffsetPush": optional sign, then "$" hexadecimal, "%" binary or else decimal.
std::int32_t ConvertOffsetText(std::string_view text) {
  text = TrimLeadingBlanks(TrimTrailingBlanks(text));
  const bool negative = TakeSign(text);
  unsigned base = 10;
  if (!text.empty() && text.front() == '$') base = 16;
  if (!text.empty() && text.front() == '%') base = 2;
  if (base != 10) text.remove_prefix(1);
  return Low32Bits(ApplySign(AccumulateDigits(text, base), negative));
}

// "Size", "Frame", "Utc", "Click": a whole number and nothing else, blanks around it allowed:
// optional spaces and tabs, an optional "+" or "-", one or more decimal digits, optional spaces and
// tabs. Nothing when the text is not of that form ("300px", "1.5", "1 ;", "") or the number lies
// outside [low, high]: the key then takes its default rather than some part of the text.
std::optional<int> ReadWholeNumber(std::string_view text, int low, int high) {
  text = TrimLeadingBlanks(TrimTrailingBlanks(text));
  const bool negative = TakeSign(text);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Leading zeros aside, a number in range has few digits: more would wrap, not be large.
  const std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
  if (digits.size() > 9) return std::nullopt;
  const int magnitude = static_cast<int>(AccumulateDigits(digits, 10));
  const int value = negative ? -magnitude : magnitude;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The value in effect of a key that fits the clock to the cockpit: nothing when the key is
// absent, its default when its value is not a whole number in range.
template <typename Field>
std::optional<Field> ReadFitKey(const std::vector<Line>& lines, std::string_view key, int low,
                                int high, Field fallback) {
  const std::optional<std::string_view> text = FindValue(lines, kGroupSystem, key);
  if (!text) return std::nullopt;
  return static_cast<Field>(ReadWholeNumber(*text, low, high).value_or(fallback));
}

// --- Writing ------------------------------------------------------------------------------------

template <typename Integer>
std::string ToText(Integer value, int base) {
  std::array<char, 32> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, base);
  std::string text(digits.data(), result.ptr);
  std::ranges::transform(text, text.begin(), [](char c) {
    return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return text;
}

void AppendKeyLine(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append(" = ").append(value).append("\r\n");
}

}  // namespace

GaugeSettings ParseSettings(std::string_view file_bytes) {
  std::string converted;
  std::string_view text = file_bytes;
  if (text.starts_with(kByteOrderMark)) {
    converted = Utf8ToLatin1(text.substr(kByteOrderMark.size()));
    text = converted;
  }
  const std::vector<Line> lines = SplitLines(text);

  GaugeSettings settings;
  if (auto light = FindValue(lines, kGroupSystem, kKeyLight)) {
    settings.BacklightSwitch = static_cast<std::int8_t>(ReadInteger(*light));
  }
  if (auto x = FindValue(lines, kGroupSystem, kKeyPosWindowX))
    settings.PosWindowX = ReadInteger(*x);
  if (auto y = FindValue(lines, kGroupSystem, kKeyPosWindowY))
    settings.PosWindowY = ReadInteger(*y);
  settings.PushOffset = ConvertOffsetText(
      FindValue(lines, kGroupSystem, kKeyOffsetPush).value_or(kDefaultOffsetText));
  settings.WindowSide =
      ReadFitKey<std::uint16_t>(lines, kKeySize, WindowSideMin, WindowSideMax, InstrumentSide);
  settings.WindowFrame = ReadFitKey<std::uint8_t>(lines, kKeyFrame, 0, 1, 1);
  settings.UtcTime = ReadFitKey<std::uint8_t>(lines, kKeyUtc, 0, 1, 0);
  settings.ClickPresses = ReadFitKey<std::uint8_t>(lines, kKeyClick, 0, 1, 1);
  settings.SimTime = ReadFitKey<std::uint8_t>(lines, kKeySimTime, 0, 1, 0);
  return settings;
}

std::string FormatSettings(const GaugeSettings& settings) {
  // Sign-extended to 64 bits, so a negative offset takes sixteen digits and reads back the same.
  const auto offset_bits =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(settings.PushOffset));
  std::string out;
  out.append("[").append(kGroupSystem).append("]\r\n");
  AppendKeyLine(out, kKeyLight, ToText(static_cast<int>(settings.BacklightSwitch), 10));
  AppendKeyLine(out, kKeyPosWindowX, ToText(settings.PosWindowX, 10));
  AppendKeyLine(out, kKeyPosWindowY, ToText(settings.PosWindowY, 10));
  AppendKeyLine(out, kKeyOffsetPush, "$" + ToText(offset_bits, 16));
  if (settings.WindowSide) AppendKeyLine(out, kKeySize, ToText(int{*settings.WindowSide}, 10));
  if (settings.WindowFrame) AppendKeyLine(out, kKeyFrame, ToText(int{*settings.WindowFrame}, 10));
  if (settings.UtcTime) AppendKeyLine(out, kKeyUtc, ToText(int{*settings.UtcTime}, 10));
  if (settings.ClickPresses) AppendKeyLine(out, kKeyClick, ToText(int{*settings.ClickPresses}, 10));
  if (settings.SimTime) AppendKeyLine(out, kKeySimTime, ToText(int{*settings.SimTime}, 10));
  return out;
}

}  // namespace vestrano
