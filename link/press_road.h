// LinkPoller's account of a press on its way: from the simulator's push-button byte, offered to
// the frame loop in ButtonCode, taken there once, and erased from the byte by the acknowledging
// 0. Kept under LinkMutex across links and poller runs, so a press is carried out once whatever
// the link does meanwhile:
// - ButtonCode holds a code only while the link is up and the frame loop has yet to take it;
//   a take empties it, and LinkPoller takes back an offer when the link fails or the byte no
//   longer holds that code.
// - A code carried out stays to be acknowledged until a read finds it gone from the byte; the 0
//   goes only into an exchange whose previous one found that code there, and never into the first
//   exchange of a link, so when the link comes back with the code still there it is acknowledged,
//   not offered again.
// - The exchange that writes the 0 reads the byte just before it, in the same batch, and the
//   server handles a batch's records in order: what that read finds is what the 0 erased. If it
//   is another code (pressed since the previous exchange), the clock has acknowledged it and
//   offers it, to be carried out behind the latch without another 0.
// What the protocol leaves open, as it offers no write that tests the byte first: a write into the
// byte between the server's handling of the read and the 0 of one batch; a 0 that the server
// wrote in an exchange that still failed (answered but refused), followed by the same code pressed
// again before the link is back, which is taken for the old one and acknowledged; and a 0 whose
// read the server's walk did not reach, which is taken to have erased the code carried out.
#pragma once

#include <cstdint>
#include <optional>

#include "core/gauge_state.h"

namespace vestrano {

// LinkPoller's thread (one at a time), under LinkMutex.
class PressRoad {
 public:
  // Before an exchange: collects a take by the frame loop and consumes AckRequest. Whether the
  // exchange is to write the acknowledging 0 after its read of the byte.
  bool BeforeExchange(GaugeState& state);
  // The byte as last known: what a read the server's walk never reached is taken to have found.
  std::uint8_t ByteAssumed() const;
  // After a successful exchange whose read of the byte found `byte` (before its 0, if it wrote
  // one).
  void AfterExchange(GaugeState& state, std::uint8_t byte);
  // After a failed exchange, with the link closed: nothing offered stays takeable.
  void LinkLost(GaugeState& state);

 private:
  void Offer(GaugeState& state, std::uint8_t code, bool acknowledged);
  void Taken();
  void Withdraw(GaugeState& state);

  std::uint8_t offered_ = 0;           // the code offered to the frame loop; 0 for none
  bool offered_acknowledged_ = false;  // already erased from the byte by a 0 of ours
  bool offered_published_ = false;     // offered_ stands in ButtonCode
  std::uint8_t taken_ = 0;             // carried out, and as far as known still in the byte
  std::optional<std::uint8_t> byte_;   // the byte after the last exchange of this link
  bool writing_ = false;               // the exchange under way writes the 0
};

}  // namespace vestrano
