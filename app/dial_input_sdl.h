// What the hand does on the dial, as SDL reports it: presses of the clock's buttons (a click or a
// touch on them, the digit keys 1 to 4 while the window has the keyboard), the hand cursor over
// them, and the sizing gesture (Ctrl and the mouse wheel over the dial). Pairs with
// window_sdl.cpp, which hands it each event it takes and gives the window the side the gesture
// asks for. SDL types are only forward-declared here, so that SDL.h stays in the adapter files.
// Every function is main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/press_zones.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Cursor;

namespace vestrano {

class SdlDialInput {
 public:
  // `window` outlives this object.
  explicit SdlDialInput(SDL_Window* window);
  ~SdlDialInput();
  SdlDialInput(const SdlDialInput&) = delete;
  SdlDialInput& operator=(const SdlDialInput&) = delete;

  // From now on clicks, touches and the digit keys press the buttons.
  void TakePresses();
  bool TakingPresses() const { return taking_presses_; }

  // Takes `event`, with the turns of the wheel or the movements waiting right behind it, on a
  // dial of `side`. The turns of the sizing gesture it carries; 0 for none.
  int Take(const SDL_Event& event, int side);

  // The next button pressed since the last call, or ButtonNone; an ET lamp held long enough by
  // now gives the ET reset.
  std::uint8_t NextPress() { return presses_.Take(Clock::now()); }

 private:
  struct CursorDeleter {
    void operator()(SDL_Cursor* cursor) const;
  };

  int TakeWheel(const SDL_Event& first);
  void TakeMovements(const SDL_Event& first, int side);
  void TakePress(const SDL_Event& event, int side);
  void ShowCursorFor(int x, int y, int side);

  SDL_Window* window_;
  bool ctrl_from_keys_ = false;  // Ctrl held, as the last key event taken tells
  bool taking_presses_ = false;
  DialPresses presses_;
  std::unique_ptr<SDL_Cursor, CursorDeleter> hand_;
};

}  // namespace vestrano
