// The clock's two readouts as another X client reads them off the screen, at the instrument's own
// side: each digit told by which of its seven segments are lit.
#pragma once

#include <string>

#include "tests/faults/clock_window.h"

namespace vestrano::testing {

// The four digits of the readout whose cells start at client row `cell_top`: '0'-'9', ' ' for a
// blank cell, '?' for a pattern that is no digit.
std::string ReadReadoutRow(ClockWindow& window, int cell_top);
inline std::string UpperReadout(ClockWindow& window) { return ReadReadoutRow(window, 114); }
inline std::string LowerReadout(ClockWindow& window) { return ReadReadoutRow(window, 238); }

// Whether the upper readout shows the four digits of `text`. The sweep hand at rest points at 12
// over the upper readout and hides the left segments of its third cell ('0' there reads as
// no digit), so those two segments are not compared.
bool UpperReadoutReads(ClockWindow& window, const std::string& text);

}  // namespace vestrano::testing
