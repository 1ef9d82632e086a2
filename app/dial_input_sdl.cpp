// What the hand does on the dial, over SDL (see dial_input_sdl.h).
#include "app/dial_input_sdl.h"

#include <SDL.h>

#include <optional>

#include "app/window_style.h"

namespace vestrano {
namespace {

// The turns of the sizing gesture a wheel event carries: with Ctrl held and the pointer over the
// dial; 0 otherwise.
int SizingTurns(const SDL_MouseWheelEvent& wheel, bool control_held, bool over_dial) {
  if (!control_held || !over_dial) return 0;
  return wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
}

// Takes the next waiting event into `event` when it is of `type`; false otherwise. Events are
// taken in order only, so that a key's press or release stays between the turns around it.
bool TakeNextOf(SDL_EventType type, SDL_Event& event) {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
      next.type != type)
    return false;
  return SDL_PeepEvents(&event, 1, SDL_GETEVENT, type, type) == 1;
}

// A movement of the mouse or of fingers on a touch screen, which alternate while a finger moves
// (SDL makes mouse events from the finger's). The fingers' own events are never acted on: the
// mouse events made from them carry the presses.
bool IsMovement(Uint32 type) {
  return type == SDL_MOUSEMOTION || type == SDL_FINGERMOTION || type == SDL_MULTIGESTURE;
}

// Takes the next waiting event into `event` when it is a movement; false otherwise.
bool TakeNextMovement(SDL_Event& event) {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
      !IsMovement(next.type))
    return false;
  return SDL_PeepEvents(&event, 1, SDL_GETEVENT, next.type, next.type) == 1;
}

// The character of a digit key 1 to 4, on the main keys or the keypad, pressed without Ctrl,
// Alt or the system key (those belong to the window system's shortcuts); 0 for any other key.
char DigitKey(const SDL_KeyboardEvent& key) {
  if (key.repeat != 0 || (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return 0;
  const SDL_Keycode code = key.keysym.sym;
  if (code >= SDLK_1 && code <= SDLK_4) return static_cast<char>('1' + (code - SDLK_1));
  if (code >= SDLK_KP_1 && code <= SDLK_KP_4) return static_cast<char>('1' + (code - SDLK_KP_1));
  return 0;
}

}  // namespace

void SdlDialInput::CursorDeleter::operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }

SdlDialInput::SdlDialInput(SDL_Window* window) : window_(window) {}

SdlDialInput::~SdlDialInput() = default;

void SdlDialInput::TakePresses() {
  taking_presses_ = true;
  // Beside a simulator the clock seldom has the focus, and SDL drops the click that gives it:
  // the first press of every visit would be lost.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  hand_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND));
}

int SdlDialInput::Take(const SDL_Event& event, int side) {
  // The modifiers as they were when this key was pressed or let go: SDL's own record has
  // already taken every key waiting behind it.
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
    ctrl_from_keys_ = (event.key.keysym.mod & KMOD_CTRL) != 0;
  const int turns = event.type == SDL_MOUSEWHEEL ? TakeWheel(event) : 0;
  if (IsMovement(event.type)) TakeMovements(event, side);
  if (taking_presses_) TakePress(event, side);
  return turns;
}

// This turn of the wheel and every one waiting right behind it, as one change of side.
int SdlDialInput::TakeWheel(const SDL_Event& first) {
  const PointerState pointer = PointerNow(window_);
  const bool control_held = ctrl_from_keys_ || pointer.control_held;
  int turns = SizingTurns(first.wheel, control_held, pointer.over_client);
  SDL_Event more;
  while (TakeNextOf(SDL_MOUSEWHEEL, more))
    turns += SizingTurns(more.wheel, control_held, pointer.over_client);
  return turns;
}

// Only where the pointer is now matters.
void SdlDialInput::TakeMovements(const SDL_Event& first, int side) {
  std::optional<SDL_MouseMotionEvent> last;
  if (first.type == SDL_MOUSEMOTION) last = first.motion;
  SDL_Event more;
  while (TakeNextMovement(more))
    if (more.type == SDL_MOUSEMOTION) last = more.motion;
  if (taking_presses_ && last) ShowCursorFor(last->x, last->y, side);
}

void SdlDialInput::TakePress(const SDL_Event& event, int side) {
  if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT)
    presses_.ButtonDown(event.button.x, event.button.y, side, Clock::now());
  if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT)
    presses_.ButtonUp(Clock::now());
  if (event.type == SDL_KEYDOWN) {
    if (const char digit = DigitKey(event.key)) presses_.Key(digit);
  }
}

// A hand over the buttons, so that the builder finds them; the usual arrow elsewhere.
void SdlDialInput::ShowCursorFor(int x, int y, int side) {
  const bool over_button = ButtonAt(x, y, side) != ButtonNone;
  SDL_Cursor* wanted = over_button && hand_ ? hand_.get() : SDL_GetDefaultCursor();
  if (wanted != SDL_GetCursor()) SDL_SetCursor(wanted);
}

}  // namespace vestrano
