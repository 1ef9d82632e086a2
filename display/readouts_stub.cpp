// Placeholder until the readouts land: every digit blank.
#include "display/readouts.h"

namespace vestrano {

LocalDateTime SystemLocalTime::Now() const { return {}; }
void LayOutReadouts(Readouts& readouts) {
  for (auto* row : {&readouts.UpperRow, &readouts.LowerRow})
    for (DigitSlot& slot : *row) slot.digit = DigitBlank;
}
void FillReadouts(const GaugeState&, const LocalTimeSource&, Readouts&) {}

}  // namespace vestrano
