// GaugeState: the one record of run-time state shared by the main thread and the workers.
//
// Every field is one byte, one 16-bit or one 32-bit word, read and written whole with relaxed
// order: a reader may see a value from before a concurrent update, never a torn one. Nothing here
// needs ordering between fields; the link workers serialise their own work with LinkMutex. A
// field that passes a value from one thread to another (ButtonCode) is changed by exchanges on
// the field alone, which every thread sees in one order.
// One instance is owned by the application and passed by reference; tests build their own.
#pragma once

#include <atomic>
#include <cstdint>

namespace vestrano {

// A field of GaugeState: an atomic word accessed only with relaxed loads and stores.
template <typename T>
class SharedField {
 public:
  static_assert(std::atomic<T>::is_always_lock_free, "a shared field must be lock-free");

  T Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(T value) { value_.store(value, std::memory_order_relaxed); }
  // Stores `desired` only if the field still holds `expected`; whether it did.
  bool CompareExchange(T expected, T desired) {
    return value_.compare_exchange_strong(expected, desired, std::memory_order_relaxed);
  }
  // Stores `desired`; the value it replaced.
  T Exchange(T desired) { return value_.exchange(desired, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_{0};
};

// Lamp flags hold LampLit or LampDark and are toggled by negation; only LampLit is drawn.
inline constexpr std::int8_t LampLit = 1;
inline constexpr std::int8_t LampDark = -1;

enum ChronoStates : std::uint8_t { ChronoIdle = 0, ChronoRunning = 1, ChronoStopped = 2 };
enum EtStates : std::uint8_t { EtIdle = 0, EtRunning = 1, EtStopped = 2 };
enum DisplayModes : std::uint8_t { ModeTime = 0, ModeDate = 1 };

// Window event codes stored in LastEvent (the window system's message numbers).
inline constexpr std::int32_t EventNone = 0;
inline constexpr std::int32_t EventMoved = 3;
inline constexpr std::int32_t EventCloseRequest = 16;
// A move the window system made on its own (a display went away, or the clock kept the dial in
// view): not the builder's, so not recorded. Beyond every message number and SDL event type.
inline constexpr std::int32_t EventMovedBySystem = 0x10003;

// The side of the square the artwork is drawn for, in pixels: the client area's side unless the
// settings ask for another (WindowSide).
inline constexpr std::uint16_t InstrumentSide = 438;
// The sides of the client area that the settings may ask for, screen pixels.
inline constexpr std::uint16_t WindowSideMin = 100;
inline constexpr std::uint16_t WindowSideMax = 2000;

struct GaugeState {
  // Window (main thread only).
  SharedField<std::int32_t> PosWindowX;
  SharedField<std::int32_t> PosWindowY;
  SharedField<std::int32_t> LastEvent;

  // Push-button commands.
  SharedField<std::uint8_t> ButtonCode;
  SharedField<std::uint8_t> ButtonLatch;
  SharedField<std::uint8_t> AckRequest;

  // Chronograph.
  SharedField<std::uint16_t> ChronoAngle;
  SharedField<std::uint16_t> ChronoMinutes;
  SharedField<std::uint8_t> ChronoState;
  SharedField<std::int8_t> ChronoLamp;

  // Elapsed-time counter.
  SharedField<std::int8_t> EtSeconds;
  SharedField<std::uint16_t> EtMinutes;
  SharedField<std::uint8_t> EtState;
  SharedField<std::int8_t> EtLamp;

  // Readouts.
  SharedField<std::uint8_t> DisplayMode;

  // Simulator link.
  SharedField<std::uint8_t> LinkFlag;
  SharedField<std::uint16_t> LightsWord;

  // Settings.
  SharedField<std::int8_t> BacklightSwitch;
  SharedField<std::int32_t> PushOffset;

  // Fitting the cockpit (settings "Size", "Frame", "Utc"). WindowSide is the client area's side
  // in screen pixels, 0 until the settings are loaded (then InstrumentSide unless they ask for
  // another); the main thread changes it while the clock runs. WindowFrame is 1 for a title bar
  // and border, 0 for none. UtcTime 1 shows TIME and DATE in UTC instead of local time.
  SharedField<std::uint16_t> WindowSide;
  SharedField<std::uint8_t> WindowFrame;
  SharedField<std::uint8_t> UtcTime;
  // Setting "Click": 1 when a click on the dial's buttons, or a digit key, presses them; 0 when
  // only the simulator's push-button byte does. Main thread only.
  SharedField<std::uint8_t> ClickPresses;

  // Setting "SimTime": 1 when TIME and DATE show the simulator's time and date, 0 for the
  // computer's. Set at start-up; LinkPoller reads the simulator's time only while it is 1.
  SharedField<std::uint8_t> SimTimeSetting;
  // The simulator's time and date as the last exchange delivered them (LinkPoller writes, the
  // main thread reads). SimTimeKnown is 1 once an exchange on the present link delivered them,
  // and 0 from the moment the link is lost until an exchange on a new link does. Hours and minutes
  // share one word, and so do the day and the year, so that a reader never pairs the hour of one
  // minute with the minute of another: SimLocalTime and SimZuluTime hold hour * 256 + minute,
  // SimDate year * 65536 + day of the year (counted from 1).
  SharedField<std::uint8_t> SimTimeKnown;
  SharedField<std::uint16_t> SimLocalTime;
  SharedField<std::uint16_t> SimZuluTime;
  SharedField<std::uint8_t> SimSecond;
  SharedField<std::uint32_t> SimDate;
  // Minutes local time lies behind zulu time (negative: ahead).
  SharedField<std::int16_t> SimZoneOffset;
};

}  // namespace vestrano
