#include "link/link_passes.h"

#include <array>
#include <cstddef>

#include "link/link_records.h"

namespace vestrano {

bool LinkConnectorPass(GaugeState& state, GuardedLink& link) {
  LinkLock lock(link.mutex);
  if (link.closed_for_good) return false;
  state.ButtonLatch.Set(0);
  if (state.LinkFlag.Get() == 0) {
    LinkResult result{};
    state.LinkFlag.Set(link.connection.LinkOpen(AnySimulator, result) ? 1 : 0);
  }
  return true;
}

bool LinkPollerPass(GaugeState& state, GuardedLink& link) {
  // Only this worker clears the flag, so it is still set once the lock is held.
  if (state.LinkFlag.Get() == 0) return true;
  LinkLock lock(link.mutex);
  if (link.closed_for_good) return false;

  // The fields are shared words: the exchange delivers into local bytes, published only when the
  // exchange succeeded. They start as the last values known, so a read the server's walk did not
  // reach (a success all the same) changes nothing: the lights word keeps what it held (this
  // worker is its only writer), and the push-button byte counts as unchanged.
  std::array<std::byte, LightsBytes> lights{};
  StoreWord16(lights, 0, state.LightsWord.Get());
  PressRoad& road = link.press_road;
  std::array<std::byte, ButtonBytes> button{static_cast<std::byte>(road.ByteAssumed())};
  const auto push_offset = static_cast<std::uint32_t>(state.PushOffset.Get());
  LinkResult result{};
  link.connection.LinkRead(LightsOffset, LightsBytes, lights, result);
  link.connection.LinkRead(push_offset, ButtonBytes, button, result);
  if (road.BeforeExchange(state)) {
    // Behind the read, so that read finds what this 0 erases.
    const std::array<std::byte, ButtonBytes> zero{};
    link.connection.LinkWrite(push_offset, zero, result);
  }
  // Last in the batch, so that the batch without it is the one a clock without SimTime sends.
  // Before its first delivery on this link the bytes start at zero, a year no calendar has.
  const bool read_sim_time = state.SimTimeSetting.Get() == 1;
  std::array<std::byte, SimTimeBytes> sim_time{};
  if (read_sim_time) {
    if (state.SimTimeKnown.Get() == 1) EncodeSimTime(sim_time, HeldSimTime(state));
    link.connection.LinkRead(SimTimeOffset, SimTimeBytes, sim_time, result);
  }

  if (link.connection.LinkProcess(result)) {
    state.LightsWord.Set(LoadWord16(lights, 0));
    road.AfterExchange(state, std::to_integer<std::uint8_t>(button[0]));
    if (read_sim_time) PublishSimTime(DecodeSimTime(sim_time), state);
  } else {
    link.connection.LinkClose();
    road.LinkLost(state);
    state.SimTimeKnown.Set(0);
    state.LinkFlag.Set(0);
  }
  return true;
}

void PublishSimTime(const SimTimeReading& reading, GaugeState& state) {
  state.SimLocalTime.Set(
      static_cast<std::uint16_t>(reading.local_hour << 8 | reading.local_minute));
  state.SimZuluTime.Set(static_cast<std::uint16_t>(reading.zulu_hour << 8 | reading.zulu_minute));
  state.SimSecond.Set(reading.second);
  state.SimDate.Set(static_cast<std::uint32_t>(reading.year) << 16 | reading.day_of_year);
  state.SimZoneOffset.Set(reading.zone_offset_minutes);
  state.SimTimeKnown.Set(1);
}

SimTimeReading HeldSimTime(const GaugeState& state) {
  const std::uint16_t local = state.SimLocalTime.Get();
  const std::uint16_t zulu = state.SimZuluTime.Get();
  const std::uint32_t date = state.SimDate.Get();
  return {static_cast<std::uint8_t>(local >> 8),
          static_cast<std::uint8_t>(local),
          state.SimSecond.Get(),
          static_cast<std::uint8_t>(zulu >> 8),
          static_cast<std::uint8_t>(zulu),
          static_cast<std::uint16_t>(date),
          static_cast<std::uint16_t>(date >> 16),
          state.SimZoneOffset.Get()};
}

bool CloseLinkForGood(GaugeState& state, GuardedLink& link, std::chrono::milliseconds limit) {
  if (!link.mutex.TryLockFor(limit)) return false;
  link.connection.LinkClose();
  link.closed_for_good = true;
  state.SimTimeKnown.Set(0);
  state.LinkFlag.Set(0);
  link.mutex.Unlock();
  return true;
}

}  // namespace vestrano
