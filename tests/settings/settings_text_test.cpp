#include "settings/settings_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vestrano {
namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// The file written with every setting at its default.
constexpr char kDefaultFile[] =
    "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n";

std::string Describe(const GaugeSettings& s) {
  return "light " + std::to_string(s.BacklightSwitch) + ", x " + std::to_string(s.PosWindowX) +
         ", y " + std::to_string(s.PosWindowY) + ", offset " + std::to_string(s.PushOffset);
}

struct ParseCase {
  const char* what;
  std::string text;
  GaugeSettings expected;
};

const GaugeSettings kDefaults{};

GaugeSettings With(std::int8_t light, std::int32_t x, std::int32_t y, std::int32_t offset) {
  return {light, x, y, offset};
}
GaugeSettings Light(std::int8_t light) { return With(light, 0, 0, 0x9000); }
GaugeSettings X(std::int32_t x) { return With(1, x, 0, 0x9000); }
GaugeSettings Offset(std::int32_t offset) { return With(1, 0, 0, offset); }

const std::string kBom = "\xEF\xBB\xBF";

TEST(ParseSettings, ReadsTheValuesOfATable) {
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
  EXPECT_EQ(std::string(kDefaultFile).size(), 73u);
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatSettings(c.settings), c.bytes) << Describe(c.settings);
  }
}

TEST(FormatSettings, RewritesWhatWasReadInTheNormalForm) {
  struct Case {
    std::string read;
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

TEST(SettingsText, EveryValueSurvivesWriteAndRead) {
  const std::int32_t words[] = {kMin32, kMin32 + 1, -65535, -256,       -1,    0,
                                1,      255,        0x9000, kMax32 - 1, kMax32};
  const std::int8_t bytes[] = {-128, -1, 0, 1, 127};
  const std::size_t count = std::size(words);
  for (std::int8_t light : bytes) {
    for (std::size_t i = 0; i < count; ++i) {
      for (std::int32_t offset : words) {
        const GaugeSettings settings = With(light, words[i], words[count - 1 - i], offset);
        EXPECT_EQ(Describe(ParseSettings(FormatSettings(settings))), Describe(settings));
      }
    }
  }
}

}  // namespace
}  // namespace vestrano
