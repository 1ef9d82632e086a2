// POSIX: no throttling of background processes to opt out of.
#include "core/power_throttling.h"

namespace vestrano {

ThrottlingRequest AskNotToBeThrottled() { return ThrottlingRequest::NotOffered; }

}  // namespace vestrano
