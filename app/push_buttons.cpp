// Placeholder until the push-button step lands.
#include "app/push_buttons.h"

namespace vestrano {

void PushButtonStep(GaugeState&, Chronograph&, ElapsedCounter&) {}

}  // namespace vestrano
