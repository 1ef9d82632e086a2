// Pressing the clock's buttons on the dial itself: where on the dial a click (or a touch, which
// arrives as a click) presses which button, the digit keys, and the hold that turns the ET lamp
// into the ET reset. Pure: the window adapter feeds it events and the time, and the frame loop's
// push-button step takes the presses. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "app/push_buttons.h"
#include "core/time_source.h"

namespace vestrano {

// A button's picture on the dial with a margin around it, in the instrument's 438-pixel
// coordinates: x in [left, right), y in [top, bottom).
struct PressZone {
  int left, top, right, bottom;
  std::uint8_t button;  // the push-button code a press there gives
};

// Around the pictures, so that a finger or a pointer a little beside the lamp still presses it.
inline constexpr int PressMargin = 4;

// The upper readout (TIME or DATE) as the face shows it, and the two 41-pixel lamps.
inline constexpr PressZone DateZone{106 - PressMargin, 119 - PressMargin, 327 + PressMargin,
                                    201 + PressMargin, ButtonDate};
inline constexpr PressZone ChrZone{237 - PressMargin, 353 - PressMargin, 278 + PressMargin,
                                   394 + PressMargin, ButtonChr};
inline constexpr PressZone EtZone{158 - PressMargin, 353 - PressMargin, 199 + PressMargin,
                                  394 + PressMargin, ButtonEt};

// Holding the ET lamp this long resets the counter instead of running or stopping it.
inline constexpr Milliseconds EtResetHold{1000};

// Any thread. The button pressed at client pixel (x, y) of a dial `side` pixels across
// (the instrument scaled to that side); ButtonNone outside every zone.
std::uint8_t ButtonAt(int x, int y, int side);

// Any thread. The button a key gives ('1' CHR, '2' DATE, '3' ET run/stop, '4' ET reset);
// ButtonNone for any other key.
std::uint8_t ButtonForKey(char key);

// The presses made on the dial, in order, each to be carried out once. Main thread only.
class DialPresses {
 public:
  // The main mouse button went down at client pixel (x, y) of a dial `side` pixels across.
  // DATE and CHR are pressed at once; the ET lamp waits for its release or its hold.
  void ButtonDown(int x, int y, int side, TimePoint now);
  // The main mouse button went up, wherever it is: an ET lamp let go before its hold is ET
  // run/stop.
  void ButtonUp(TimePoint now);
  // A key of the keyboard: the digits 1 to 4 press their buttons.
  void Key(char key);
  // The next press to carry out, oldest first, or ButtonNone. An ET lamp held for EtResetHold by
  // `now` is the ET reset, and its release then presses nothing.
  std::uint8_t Take(TimePoint now);

 private:
  void CheckHold(TimePoint now);

  std::deque<std::uint8_t> waiting_;
  std::optional<TimePoint> et_held_since_;  // the ET lamp is held down
};

}  // namespace vestrano
