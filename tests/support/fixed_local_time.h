// FixedLocalTime: a local clock that shows whatever the test puts in `now`.
#pragma once

#include "display/readouts.h"

namespace vestrano {

class FixedLocalTime final : public LocalTimeSource {
 public:
  FixedLocalTime() = default;
  explicit FixedLocalTime(LocalDateTime shown) : now(shown) {}
  LocalDateTime Now() const override { return now; }

  LocalDateTime now{};
};

}  // namespace vestrano
