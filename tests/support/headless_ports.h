// A screen without a window for the program's own frame-loop ports (app/program_ports.h): no
// event until `closing` is set, then a close request; no drawing. Tests and benchmarks that run
// FramePass against a real peer so drive the wiring the program ships, minus the window.
#pragma once

#include <atomic>

#include "app/program_ports.h"

namespace vestrano::testing {

class HeadlessScreen final : public FrameScreen {
 public:
  std::int32_t NextEvent() override { return closing ? EventCloseRequest : EventNone; }
  WindowPosition OuterPosition() const override { return {}; }
  void ComposeFrame() override {}

  std::atomic<bool> closing = false;
};

}  // namespace vestrano::testing
