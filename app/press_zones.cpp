// Press zones on the dial, the digit keys and the ET lamp's hold.
#include "app/press_zones.h"

namespace vestrano {
namespace {

constexpr PressZone Zones[] = {DateZone, ChrZone, EtZone};

// Whether the centre of client pixel `pixel`, on a dial `side` pixels across, falls within
// [low, high) of the instrument's coordinates: low <= (pixel + 0.5) * 438 / side < high, in
// integers so that no rounding moves an edge.
bool CentreWithin(int pixel, int side, int low, int high) {
  const std::int64_t centre = (2 * std::int64_t{pixel} + 1) * InstrumentSide;
  return centre >= 2 * std::int64_t{low} * side && centre < 2 * std::int64_t{high} * side;
}

}  // namespace

std::uint8_t ButtonAt(int x, int y, int side) {
  if (side <= 0) return ButtonNone;
  for (const PressZone& zone : Zones) {
    if (CentreWithin(x, side, zone.left, zone.right) &&
        CentreWithin(y, side, zone.top, zone.bottom))
      return zone.button;
  }
  return ButtonNone;
}

std::uint8_t ButtonForKey(char key) {
  switch (key) {
    case '1':
      return ButtonChr;
    case '2':
      return ButtonDate;
    case '3':
      return ButtonEt;
    case '4':
      return ButtonEtReset;
    default:
      return ButtonNone;
  }
}

void DialPresses::ButtonDown(int x, int y, int side, TimePoint now) {
  CheckHold(now);
  const std::uint8_t button = ButtonAt(x, y, side);
  if (button == ButtonEt) {
    et_held_since_ = now;
  } else if (button != ButtonNone) {
    waiting_.push_back(button);
  }
}

void DialPresses::ButtonUp(TimePoint now) {
  CheckHold(now);
  // Still held: let go before the hold made it a reset.
  if (et_held_since_) waiting_.push_back(ButtonEt);
  et_held_since_.reset();
}

void DialPresses::Key(char key) {
  const std::uint8_t button = ButtonForKey(key);
  if (button != ButtonNone) waiting_.push_back(button);
}

std::uint8_t DialPresses::Take(TimePoint now) {
  CheckHold(now);
  if (waiting_.empty()) return ButtonNone;
  const std::uint8_t button = waiting_.front();
  waiting_.pop_front();
  return button;
}

void DialPresses::CheckHold(TimePoint now) {
  if (et_held_since_ && now - *et_held_since_ >= EtResetHold) {
    waiting_.push_back(ButtonEtReset);
    et_held_since_.reset();  // the release that follows presses nothing
  }
}

}  // namespace vestrano
