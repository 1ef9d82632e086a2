#include "tests/faults/clock_readouts.h"

#include <algorithm>

namespace vestrano::testing {
namespace {

// Sample points on the seven segments of a digit, within its 58 x 92 cell: top, upper right,
// lower right, bottom, lower left, upper left, middle; and the digit each pattern of lit
// segments shows (one letter a segment).
constexpr struct {
  int u, v;
} Segment[7] = {{31, 15}, {43, 29}, {41, 64}, {25, 78}, {13, 64}, {16, 29}, {28, 46}};
constexpr const char* DigitPatterns[10] = {"1111110", "0110000", "1101101", "1111001", "0110011",
                                           "1011011", "1011111", "1110000", "1111111", "1111011"};

// Which segments of a cell are lit, one character a segment as in DigitPatterns.
std::string LitSegments(ClockWindow& window, int cell_top, int cell) {
  std::string lit;
  for (const auto& s : Segment) {
    const Rgb8 p = window.Mean(99 + 58 * cell + s.u - 1, cell_top + s.v - 1, 3, 3);
    lit += std::min({p.r, p.g, p.b}) >= 140 ? '1' : '0';
  }
  return lit;
}

}  // namespace

bool UpperReadoutReads(ClockWindow& window, const std::string& text) {
  if (text.size() != 4) return false;
  for (int cell = 0; cell < 4; ++cell) {
    if (text[cell] < '0' || text[cell] > '9') return false;
    std::string lit = LitSegments(window, 114, cell);
    std::string expected = DigitPatterns[text[cell] - '0'];
    if (cell == 2) {  // the hand's left edge: lower left and upper left not compared
      lit[4] = lit[5] = expected[4] = expected[5] = '-';
    }
    if (lit != expected) return false;
  }
  return true;
}

std::string ReadReadoutRow(ClockWindow& window, int cell_top) {
  std::string row;
  for (int cell = 0; cell < 4; ++cell) {
    const std::string lit = LitSegments(window, cell_top, cell);
    char shown = lit == "0000000" ? ' ' : '?';
    for (int d = 0; d < 10; ++d)
      if (lit == DigitPatterns[d]) shown = static_cast<char>('0' + d);
    row += shown;
  }
  return row;
}

}  // namespace vestrano::testing
