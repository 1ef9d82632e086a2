#include "link/press_road.h"

namespace vestrano {

bool PressRoad::BeforeExchange(GaugeState& state) {
  // Only the frame loop empties ButtonCode, and only by taking what was offered there.
  if (offered_published_ && state.ButtonCode.Get() == 0) Taken();
  // Tested for exactly 1: any other value asks for nothing and is left as it is.
  if (state.AckRequest.Get() == 1) state.AckRequest.Set(0);
  writing_ = taken_ != 0 && byte_ == taken_;
  return writing_;
}

std::uint8_t PressRoad::ByteAssumed() const {
  if (byte_) return *byte_;
  return taken_;  // a new link: as if the code carried out were still there
}

void PressRoad::AfterExchange(GaugeState& state, std::uint8_t byte) {
  if (writing_) {
    const std::uint8_t carried = taken_;
    writing_ = false;
    taken_ = 0;
    byte_ = 0;
    // Nothing is offered while a code waits for its 0, so the mailbox is free for a code the 0
    // erased that was not the one carried out.
    if (byte != 0 && byte != carried) Offer(state, byte, true);
    return;
  }
  byte_ = byte;
  // An offer not yet taken follows the byte: its writer took it back or replaced it.
  if (offered_ != 0 && !offered_acknowledged_ && offered_ != byte) Withdraw(state);
  // An acknowledged code held while the link was down.
  if (offered_ != 0 && !offered_published_) Offer(state, offered_, offered_acknowledged_);
  // Gone from the byte (its writer removed or replaced it): nothing left to acknowledge.
  if (taken_ != 0 && taken_ != byte) taken_ = 0;
  if (taken_ == 0 && offered_ == 0 && byte != 0) Offer(state, byte, false);
}

void PressRoad::LinkLost(GaugeState& state) {
  writing_ = false;
  byte_.reset();
  if (offered_ == 0 || !offered_published_) return;
  if (state.ButtonCode.Exchange(0) == 0) {
    Taken();  // the frame loop took it first
    return;
  }
  offered_published_ = false;
  // An acknowledged code is no longer in the byte: kept, and offered again once the link is
  // back. Any other is still there if its writer keeps it there, and read again then.
  if (!offered_acknowledged_) offered_ = 0;
}

void PressRoad::Offer(GaugeState& state, std::uint8_t code, bool acknowledged) {
  offered_ = code;
  offered_acknowledged_ = acknowledged;
  offered_published_ = true;
  // ButtonCode is 0 here, and only this side stores anything but 0 into it.
  state.ButtonCode.Set(code);
}

void PressRoad::Taken() {
  if (!offered_acknowledged_) taken_ = offered_;
  offered_ = 0;
  offered_acknowledged_ = false;
  offered_published_ = false;
}

void PressRoad::Withdraw(GaugeState& state) {
  if (state.ButtonCode.Exchange(0) == 0) {
    Taken();  // the frame loop took it first
    return;
  }
  offered_ = 0;
  offered_published_ = false;
}

}  // namespace vestrano
