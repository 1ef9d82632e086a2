/*
 * Checks the settings text in three ways: ParseSettings on hand-written texts, FormatSettings on
 * hand-built GaugeSettings, and the two chained together. Most tests are a table of cases run by
 * one loop, with small helpers that build the expected settings. Settings are compared through the
 * line of text that Describe makes of them. The tables hold two different rules: the four plain
 * keys take whatever number a value starts with and wrap it, while the optional keys fall back to
 * a default unless the whole value is a number in range.
 */
#include "settings/settings_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vestrano {
namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// The file written with every setting at its default.
constexpr char kDefaultFile[] =
    "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n";

// Keeps a missing key apart from a key that reads as 0: an empty optional becomes "absent", a held
// 0 becomes "0".
template <typename T>
std::string Describe(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "absent";
}

// Serves as the equality test for settings, and a failed check prints the values. A field left out
// here could differ without the comparisons noticing, so a new field of GaugeSettings has to be
// added.
std::string Describe(const GaugeSettings& s) {
  return "light " + std::to_string(s.BacklightSwitch) + ", x " + std::to_string(s.PosWindowX) +
         ", y " + std::to_string(s.PosWindowY) + ", offset " + std::to_string(s.PushOffset) +
         ", size " + Describe(s.WindowSide) + ", frame " + Describe(s.WindowFrame) + ", utc " +
         Describe(s.UtcTime) + ", click " + Describe(s.ClickPresses) + ", simtime " +
         Describe(s.SimTime);
}

struct ParseCase {
  const char* what;
  std::string text;
  GaugeSettings expected;
};

// Expected when no key of the system group is read. Its written form is kDefaultFile, so light is
// 1, both positions are 0, the offset is 0x9000 and the optional keys are absent.
const GaugeSettings kDefaults{};

// The arguments must stay in the order in which GaugeSettings declares its members. The five empty
// braces leave the optional keys absent, as for a file that does not have them.
GaugeSettings With(std::int8_t light, std::int32_t x, std::int32_t y, std::int32_t offset) {
  return {light, x, y, offset, {}, {}, {}, {}, {}};
}
// These three change one field and spell out the defaults of the others, so a new default has to
// be entered here too. Light(0) differs from the default 1, which proves that the light line was
// read.
GaugeSettings Light(std::int8_t light) { return With(light, 0, 0, 0x9000); }
GaugeSettings X(std::int32_t x) { return With(1, x, 0, 0x9000); }
GaugeSettings Offset(std::int32_t offset) { return With(1, 0, 0, offset); }

const std::string kBom = "\xEF\xBB\xBF";

// A plain number is read up to the first character that does not fit, so 12abc gives 12 and a word
// gives 0, not the default. OffsetPush also takes $ for hexadecimal and % for binary: $10 gives 16
// there, but PosWindowX = $10 gives 0. A missing key keeps its default.
TEST(ParseSettings, ReadsTheValuesOfATable) {
  // Large numbers are cut to their low bits, not clamped. 18446744073709551617 is 2^64 + 1 and
  // reads as 1; light = 4294967298 is 2^32 + 2 and reads as 2; light = 255 has the low byte 0xFF,
  // which is -1 as a signed byte. In the row with a cut UTF-8 sequence, the light = 0 on the next
  // line proves that the broken bytes do not swallow the line break.
  const std::vector<ParseCase> cases = {
      // Line structure.
      {"empty file", "", kDefaults},
      {"mark only", kBom, kDefaults},
      {"CR LF",
       "[system]\r\nlight = 0\r\nPosWindowX = 120\r\nPosWindowY = -40\r\nOffsetPush = $66C0\r\n",
       With(0, 120, -40, 0x66C0)},
      {"LF only", "[system]\nlight = 0\nPosWindowX = 120\nPosWindowY = -40\nOffsetPush = $66C0\n",
       With(0, 120, -40, 0x66C0)},
      {"CR only", "[system]\rlight = 0\rPosWindowX = 120\rPosWindowY = -40\rOffsetPush = $66C0",
       With(0, 120, -40, 0x66C0)},
      {"blank lines and mixed breaks", "\r\n\n\r[system]\n\r\n\r\rlight = 0\r\r\nPosWindowY = 7",
       With(0, 0, 7, 0x9000)},
      {"byte-order mark", kBom + "[system]\r\nlight = 0\r\nOffsetPush = %101\r\n",
       With(0, 0, 0, 5)},
      {"mark then Latin-1 and wider characters in other lines",
       kBom + "; caf\xC3\xA9 \xE2\x82\xAC\n[system]\nPosWindowX = 3\n", X(3)},
      {"mark and a cut UTF-8 sequence just before a break",
       kBom + "[system]\nPosWindowX = 5\xE2\x82\nlight = 0\xC3", With(0, 5, 0, 0x9000)},
      {"two bytes of a mark are just bytes", "\xEF\xBB\n[system]\nlight = 0", Light(0)},
      {"leading blanks before header and key", " \t [system]\n\t  light = 0", Light(0)},
      {"blanks around the equals sign", "[system]\nPosWindowX \t=\t 42", X(42)},
      {"comment lines are passed over", "[system]\n;light = 0\n  ; PosWindowX = 5\n", kDefaults},
      {"a semicolon after the equals sign is part of the value", "[system]\nOffsetPush = ;$10",
       Offset(0)},
      {"further equals signs belong to the value", "[system]\nOffsetPush = $10=5", Offset(16)},
      {"a line without '=' before light (LF)", "[system]\nnothing here\nlight = 0\n", Light(0)},
      {"a line without '=' before light (CR LF)", "[system]\r\nnothing\r\nlight = 0\r\n", Light(0)},
      {"a key without '=' has an empty value", "[system]\nlight\n", Light(0)},
      {"line of blanks only", "[system]\n   \t\nlight = 0", Light(0)},

      // Groups and keys.
      {"names in capitals", "[SYSTEM]\nLIGHT = 0\nposwindowx = 9\nOFFSETPUSH = $10",
       With(0, 9, 0, 16)},
      {"space after '[' makes another group", "[ system]\nlight = 0\n", kDefaults},
      {"space before ']' makes another group", "[system ]\nlight = 0\n", kDefaults},
      {"header without ']'", "[system\nlight = 0\n", Light(0)},
      {"text after ']' is ignored", "[system] ; main\nlight = 0\n", Light(0)},
      {"two system groups: only the first",
       "[system]\nlight = 0\n[system]\nlight = 5\nPosWindowX = 9\n", Light(0)},
      {"first key wins", "[system]\nPosWindowX = 5\nPosWindowX = 7\n", X(5)},
      {"keys before any group are not read", "light = 0\nPosWindowX = 9\n[system]\n", kDefaults},
      {"keys of other groups are not read",
       "[other]\nlight = 0\n[system]\nPosWindowX = 1\n[more]\nPosWindowY = 2\n", X(1)},
      {"no system group", "[System2]\nlight = 0\n", kDefaults},

      // Integer keys.
      {"1 ;", "[system]\nPosWindowX = 1 ;", X(1)},
      {"12abc", "[system]\nPosWindowX = 12abc", X(12)},
      {"1.9", "[system]\nPosWindowX = 1.9", X(1)},
      {"sign", "[system]\nPosWindowX = -65535\nPosWindowY = +8", With(1, -65535, 8, 0x9000)},
      {"empty integer values read as 0", "[system]\nlight =\nPosWindowX =   \n", Light(0)},
      {"a word reads as 0", "[system]\nlight = on", Light(0)},
      {"hexadecimal forms read as 0", "[system]\nlight = 0x10\nPosWindowX = $10", Light(0)},
      {"sign then blank reads as 0", "[system]\nPosWindowX = - 5", X(0)},
      {"light 255", "[system]\nlight = 255", Light(-1)},
      {"light 256", "[system]\nlight = 256", Light(0)},
      {"light 257", "[system]\nlight = 257", Light(1)},
      {"light -1", "[system]\nlight = -1", Light(-1)},
      {"32-bit limits", "[system]\nPosWindowX = 2147483647\nPosWindowY = -2147483648",
       With(1, kMax32, kMin32, 0x9000)},
      {"beyond 32 bits wraps", "[system]\nPosWindowX = 2147483648\nPosWindowY = -2147483649",
       With(1, kMin32, kMax32, 0x9000)},
      {"beyond 64 bits wraps", "[system]\nPosWindowX = 18446744073709551617", X(1)},
      {"light beyond 32 bits keeps the low 8 bits of the low 32", "[system]\nlight = 4294967298",
       Light(2)},

      // OffsetPush.
      {"$00ff", "[system]\nOffsetPush = $00ff", Offset(255)},
      {"$00FF", "[system]\nOffsetPush = $00FF", Offset(255)},
      {"decimal 255", "[system]\nOffsetPush = 255", Offset(255)},
      {"%101", "[system]\nOffsetPush = %101", Offset(5)},
      {"-$10", "[system]\nOffsetPush = -$10", Offset(-16)},
      {"+$10", "[system]\nOffsetPush = +$10", Offset(16)},
      {"0x9000", "[system]\nOffsetPush = 0x9000", Offset(0)},
      {"empty offset is 0, not the default", "[system]\nOffsetPush =", Offset(0)},
      {"a word", "[system]\nOffsetPush = high", Offset(0)},
      {"$ alone", "[system]\nOffsetPush = $", Offset(0)},
      {"digits stop at the first non-digit", "[system]\nOffsetPush = %1021", Offset(2)},
      {"trailing text", "[system]\nOffsetPush = $9000 push", Offset(0x9000)},
      {"blanks around", "[system]\nOffsetPush = \t $66C0 \t", Offset(0x66C0)},
      {"sign then blank", "[system]\nOffsetPush = - $10", Offset(0)},
      {"low 32 bits of a wider value", "[system]\nOffsetPush = $123456789", Offset(0x23456789)},
      {"sixteen digits written for a negative value", "[system]\nOffsetPush = $FFFFFFFFFFFFFFF0",
       Offset(-16)},
      {"64-bit wrap", "[system]\nOffsetPush = $10000000000000010", Offset(16)},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(Describe(ParseSettings(c.text)), Describe(c.expected)) << c.what;
  }
}

struct FormatCase {
  GaugeSettings settings;
  std::string bytes;
};

// The optional keys are absent here, so the header and the four plain keys are all that is
// written. A negative offset goes out as 64-bit two's complement: -16 gives $FFFFFFFFFFFFFFF0 and
// kMin32 gives $FFFFFFFF80000000. Hexadecimal digits are capitals without leading zeros, so 0 is
// $0.
TEST(FormatSettings, WritesExactlyFiveCrLfLines) {
  const std::vector<FormatCase> cases = {
      {kDefaults, kDefaultFile},
      {With(-1, -65535, kMax32, -16),
       "[system]\r\nlight = -1\r\nPosWindowX = -65535\r\nPosWindowY = 2147483647\r\n"
       "OffsetPush = $FFFFFFFFFFFFFFF0\r\n"},
      {With(0, kMin32, 1, 0),
       "[system]\r\nlight = 0\r\nPosWindowX = -2147483648\r\nPosWindowY = 1\r\n"
       "OffsetPush = $0\r\n"},
      {With(127, 0, 0, kMax32),
       "[system]\r\nlight = 127\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $7FFFFFFF\r\n"},
      {With(-128, 0, 0, kMin32),
       "[system]\r\nlight = -128\r\nPosWindowX = 0\r\nPosWindowY = 0\r\n"
       "OffsetPush = $FFFFFFFF80000000\r\n"},
      {Offset(0xABCDEF),
       "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $ABCDEF\r\n"},
  };
  // Checks the expected text itself: the five lines take 10 + 11 + 16 + 16 + 20 bytes, each with
  // its two-byte line end.
  EXPECT_EQ(std::string(kDefaultFile).size(), 73u);
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatSettings(c.settings), c.bytes) << Describe(c.settings);
  }
}

// What comes out is the value in effect, not the spelling that was read. light = 255 becomes -1
// because only the low byte counts, and OffsetPush = 0x9000 becomes $0 because reading stops at
// the x.
TEST(FormatSettings, RewritesWhatWasReadInTheNormalForm) {
  struct Case {
    std::string read;
    // Ends in CR LF so that the search cannot match a longer number: PosWindowX = 12 alone would
    // also be found in PosWindowX = 120.
    std::string written_line;
  };
  const std::vector<Case> cases = {
      {"light = 255", "light = -1\r\n"},
      {"light = 256", "light = 0\r\n"},
      {"light = 0", "light = 0\r\n"},
      {"OffsetPush = $00ff", "OffsetPush = $FF\r\n"},
      {"OffsetPush = 255", "OffsetPush = $FF\r\n"},
      {"OffsetPush = -$10", "OffsetPush = $FFFFFFFFFFFFFFF0\r\n"},
      {"OffsetPush = 0x9000", "OffsetPush = $0\r\n"},
      {"posWINDOWx = +0012", "PosWindowX = 12\r\n"},
  };
  for (const Case& c : cases) {
    const std::string written = FormatSettings(ParseSettings("[SYSTEM]\n" + c.read + "\n"));
    EXPECT_NE(written.find(c.written_line), std::string::npos) << c.read << " -> " << written;
  }
}

// Runs 5 * 11 * 11 = 605 combinations. The offset kMin32 goes out as $FFFFFFFF80000000 and comes
// back unchanged only because reading keeps the low 32 bits, so the writing and reading rules for
// OffsetPush have to change together.
TEST(SettingsText, EveryValueSurvivesWriteAndRead) {
  const std::int32_t words[] = {kMin32, kMin32 + 1, -65535, -256,       -1,    0,
                                1,      255,        0x9000, kMax32 - 1, kMax32};
  const std::int8_t bytes[] = {-128, -1, 0, 1, 127};
  const std::size_t count = std::size(words);
  for (std::int8_t light : bytes) {
    for (std::size_t i = 0; i < count; ++i) {
      for (std::int32_t offset : words) {
        // y is taken from the other end of the list, so x and y differ except at the middle value
        // 0, and swapped keys would show: for i = 0, x is kMin32 and y is kMax32.
        const GaugeSettings settings = With(light, words[i], words[count - 1 - i], offset);
        EXPECT_EQ(Describe(ParseSettings(FormatSettings(settings))), Describe(settings));
      }
    }
  }
}

// The keys that fit the clock to a cockpit: read when they are there, written back only then,
// after the four keys in the order Size, Frame, Utc, with the value in effect. A value that is
// not a whole number in range counts as the default, which is what is written back.
TEST(SettingsText, CockpitKeysAreReadAndWrittenBackOnlyWhenThere) {
  // An empty member means that the key is absent, not that it has its default: Size = 99 gives a
  // side of 438, while a text without Size gives an empty side.
  struct Fit {
    std::optional<std::uint16_t> side;
    std::optional<std::uint8_t> frame;
    std::optional<std::uint8_t> utc;
  };
  struct Case {
    const char* what;
    std::string keys;     // lines under "[system]", after "light = 0"
    Fit read;             // what the three keys give
    std::string written;  // what follows the four keys in the rewritten file
  };
  // Some rows hold numbers that would pass if they were cut to fewer bits: 18446744073709551916 is
  // 2^64 + 300, yet Size must give 438. 99 and 2001 lie just outside the accepted 100 to 2000.
  // Trailing text spoils the value, unlike for the plain keys, where PosWindowX = 1.9 gives 1. A
  // refused value still counts as present, so its line is written with the default.
  const std::vector<Case> cases = {
      // Absent: nothing is added.
      {"none of them", "", {}, ""},
      {"in another group only", "[panel]\nSize = 300\nFrame = 0\nUtc = 1\n", {}, ""},
      // Present, in any order and case.
      {"all three",
       "Size = 300\nFrame = 0\nUtc = 1\n",
       {300, 0, 1},
       "Size = 300\r\nFrame = 0\r\nUtc = 1\r\n"},
      {"in another order",
       "Utc = 1\nFrame = 0\nSize = 300\n",
       {300, 0, 1},
       "Size = 300\r\nFrame = 0\r\nUtc = 1\r\n"},
      {"names in any case",
       "sIZE=2000\nFRAME = 1\nutc =0\n",
       {2000, 1, 0},
       "Size = 2000\r\nFrame = 1\r\nUtc = 0\r\n"},
      {"Size alone", "Size = 100\n", {100, {}, {}}, "Size = 100\r\n"},
      {"Frame alone", "Frame = 0\n", {{}, 0, {}}, "Frame = 0\r\n"},
      {"Utc alone", "Utc = 1\n", {{}, {}, 1}, "Utc = 1\r\n"},
      {"defaults written as they were",
       "Size = 438\nFrame = 1\nUtc = 0\n",
       {438, 1, 0},
       "Size = 438\r\nFrame = 1\r\nUtc = 0\r\n"},
      {"first key wins", "Utc = 1\nUtc = 0\n", {{}, {}, 1}, "Utc = 1\r\n"},
      // Whole numbers: blanks around, a sign, leading zeros.
      {"blanks around", "Size =\t 0300 \t\nUtc = 1 \n", {300, {}, 1}, "Size = 300\r\nUtc = 1\r\n"},
      {"a plus sign", "Size = +250\nFrame = +0\n", {250, 0, {}}, "Size = 250\r\nFrame = 0\r\n"},
      {"minus zero is zero", "Frame = -0\n", {{}, 0, {}}, "Frame = 0\r\n"},
      // Out of range: the default.
      {"Size below", "Size = 99\n", {438, {}, {}}, "Size = 438\r\n"},
      {"Size above", "Size = 2001\n", {438, {}, {}}, "Size = 438\r\n"},
      {"Size negative", "Size = -300\n", {438, {}, {}}, "Size = 438\r\n"},
      {"Size zero", "Size = 0\n", {438, {}, {}}, "Size = 438\r\n"},
      {"Size that wraps into the range in 64 bits",
       "Size = 18446744073709551916\n",
       {438, {}, {}},
       "Size = 438\r\n"},
      {"Frame 2 and Utc 2", "Frame = 2\nUtc = 2\n", {{}, 1, 0}, "Frame = 1\r\nUtc = 0\r\n"},
      {"Frame -1 and Utc -1", "Frame = -1\nUtc = -1\n", {{}, 1, 0}, "Frame = 1\r\nUtc = 0\r\n"},
      {"Utc 257 (its low byte is 1)", "Utc = 257\n", {{}, {}, 0}, "Utc = 0\r\n"},
      // Not whole numbers: the default.
      {"a unit", "Size = 300px\n", {438, {}, {}}, "Size = 438\r\n"},
      {"a fraction", "Size = 1.5\nUtc = 1.0\n", {438, {}, 0}, "Size = 438\r\nUtc = 0\r\n"},
      {"a comment after the number", "Utc = 1 ; UTC\n", {{}, {}, 0}, "Utc = 0\r\n"},
      {"hexadecimal", "Size = 0x12C\nFrame = $0\n", {438, 1, {}}, "Size = 438\r\nFrame = 1\r\n"},
      {"blank inside", "Size = 3 00\n", {438, {}, {}}, "Size = 438\r\n"},
      {"blank after the sign", "Frame = - 0\n", {{}, 1, {}}, "Frame = 1\r\n"},
      {"sign alone", "Frame = +\n", {{}, 1, {}}, "Frame = 1\r\n"},
      {"a word", "Frame = off\nUtc = yes\n", {{}, 1, 0}, "Frame = 1\r\nUtc = 0\r\n"},
      {"empty values",
       "Size =\nFrame =   \nUtc\n",
       {438, 1, 0},
       "Size = 438\r\nFrame = 1\r\nUtc = 0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "[system]\nlight = 0\n" + c.keys;
    GaugeSettings expected = Light(0);
    expected.WindowSide = c.read.side;
    expected.WindowFrame = c.read.frame;
    expected.UtcTime = c.read.utc;
    const GaugeSettings read = ParseSettings(text);
    EXPECT_EQ(Describe(read), Describe(expected));
    // The whole file is compared, so an optional key that is written though it was absent, or
    // written before OffsetPush, fails as well.
    EXPECT_EQ(FormatSettings(read),
              "[system]\r\nlight = 0\r\nPosWindowX = 0\r\nPosWindowY = 0\r\n"
              "OffsetPush = $9000\r\n" +
                  c.written);
  }
}

// A flag of the settings text: read from the lines `keys`, and written back.
struct FlagCase {
  const char* what;
  std::string keys;  // lines under "[system]", after "light = 0"
  std::optional<std::uint8_t> read;
  std::string written;  // what follows the four keys in the rewritten file
};

// Reads each case's text, and checks the flag at `field` and the text written back from it.
void ExpectFlagReadAndWritten(std::span<const FlagCase> cases,
                              std::optional<std::uint8_t> GaugeSettings::*field) {
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    const GaugeSettings read = ParseSettings("[system]\nlight = 0\n" + c.keys);
    // The member pointer lets one loop serve both Click and SimTime. The other optional keys are
    // checked only through the text written back.
    EXPECT_EQ(Describe(read.*field), Describe(c.read));
    EXPECT_EQ(FormatSettings(read),
              "[system]\r\nlight = 0\r\nPosWindowX = 0\r\nPosWindowY = 0\r\n"
              "OffsetPush = $9000\r\n" +
                  c.written);
  }
}

// Click: whether clicks and keys press the buttons. Read when it is there, 1 unless it says 0,
// written back only then, last, with the value in effect.
TEST(SettingsText, ClickIsReadAndWrittenBackOnlyWhenThere) {
  // Refused values must give 1 and so leave clicks on: 256 would turn them off if it were cut to
  // eight bits. The row with Size and Utc fixes the writing order, as its text has the keys in
  // reverse.
  const FlagCase cases[] = {
      {"absent", "", {}, ""},
      {"in another group only", "[panel]\nClick = 0\n", {}, ""},
      {"off", "Click = 0\n", 0, "Click = 0\r\n"},
      {"on", "Click = 1\n", 1, "Click = 1\r\n"},
      {"any case, blanks, leading zeros", "cLICK =\t 00 \n", 0, "Click = 0\r\n"},
      {"after the other cockpit keys", "Click = 0\nUtc = 1\nSize = 300\n", 0,
       "Size = 300\r\nUtc = 1\r\nClick = 0\r\n"},
      {"first key wins", "Click = 0\nClick = 1\n", 0, "Click = 0\r\n"},
      // Anything but a whole number 0 or 1: the default, 1.
      {"2", "Click = 2\n", 1, "Click = 1\r\n"},
      {"-1", "Click = -1\n", 1, "Click = 1\r\n"},
      {"256 (its low byte is 0)", "Click = 256\n", 1, "Click = 1\r\n"},
      {"a word", "Click = off\n", 1, "Click = 1\r\n"},
      {"a comment after the number", "Click = 0 ; none\n", 1, "Click = 1\r\n"},
      {"empty", "Click =\n", 1, "Click = 1\r\n"},
  };
  ExpectFlagReadAndWritten(cases, &GaugeSettings::ClickPresses);
}

// SimTime: the simulator's time on the clock. Read when it is there, 0 unless it says 1, written
// back only then, after the cockpit's keys, with the value in effect.
TEST(SettingsText, SimTimeIsReadAndWrittenBackOnlyWhenThere) {
  // The mirror of the Click table: the default is 0, so the telling value is 257, which would
  // switch SimTime on if it were cut to eight bits. SimTime is written after Click even where it
  // stands first in the text.
  const FlagCase cases[] = {
      {"absent", "", {}, ""},
      {"in another group only", "[panel]\nSimTime = 1\n", {}, ""},
      {"on", "SimTime = 1\n", 1, "SimTime = 1\r\n"},
      {"off", "SimTime = 0\n", 0, "SimTime = 0\r\n"},
      {"any case, blanks, leading zeros", "SIMTIME =\t 01 \n", 1, "SimTime = 1\r\n"},
      {"after the cockpit keys", "SimTime = 1\nClick = 0\nUtc = 1\n", 1,
       "Utc = 1\r\nClick = 0\r\nSimTime = 1\r\n"},
      {"first key wins", "SimTime = 1\nSimTime = 0\n", 1, "SimTime = 1\r\n"},
      // Anything but a whole number 0 or 1: the default, 0.
      {"2", "SimTime = 2\n", 0, "SimTime = 0\r\n"},
      {"-1", "SimTime = -1\n", 0, "SimTime = 0\r\n"},
      {"257 (its low byte is 1)", "SimTime = 257\n", 0, "SimTime = 0\r\n"},
      {"a word", "SimTime = yes\n", 0, "SimTime = 0\r\n"},
      {"a comment after the number", "SimTime = 1 ; sim\n", 0, "SimTime = 0\r\n"},
      {"empty", "SimTime =\n", 0, "SimTime = 0\r\n"},
  };
  ExpectFlagReadAndWritten(cases, &GaugeSettings::SimTime);
}

TEST(SettingsText, CockpitKeysSurviveWriteAndRead) {
  // The list has both ends of the accepted range, and the default 438 with its neighbours. A side
  // of 438 must come back as a present key, not as an absent one.
  for (std::uint16_t side : {100, 101, 150, 437, 438, 439, 876, 1999, 2000}) {
    for (std::uint8_t flag : {0, 1}) {
      GaugeSettings settings = With(-1, -65535, 20, 0x66C0);
      settings.WindowSide = side;
      settings.WindowFrame = flag;
      // The opposite of the frame flag, so mixing up Frame and Utc fails on each pass.
      settings.UtcTime = static_cast<std::uint8_t>(1 - flag);
      EXPECT_EQ(Describe(ParseSettings(FormatSettings(settings))), Describe(settings));
    }
  }
}

}  // namespace
}  // namespace vestrano
