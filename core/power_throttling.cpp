// How the request not to be throttled is made, whatever system takes it (power_throttling.h).
#include "core/power_throttling.h"

namespace vestrano {

ThrottlingRequest AskNotToBeThrottled(const ThrottlingCall& call) {
  const ThrottlingRequest both = call(OptOutExecutionSpeed | OptOutTimerResolution);
  if (both != ThrottlingRequest::Refused) return both;
  // Windows 10 refuses the whole request for the timer-resolution flag, which it does not know
  // (ERROR_INVALID_PARAMETER): the execution speed alone is still worth having there.
  return call(OptOutExecutionSpeed) == ThrottlingRequest::Taken
             ? ThrottlingRequest::ExecutionSpeedOnly
             : ThrottlingRequest::Refused;
}

}  // namespace vestrano
