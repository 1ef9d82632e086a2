// The kept frame of the SDL2 sprite layer (see kept_frame_sdl.h).
//
// The kept frame is copied over the whole back buffer without blending. At the instrument's side
// the copy is unfiltered, so it shows exactly the pixels drawn into it. Enlarged, it is sampled
// bilinearly. Reduced, it is halved first, as often as the window's side allows, into render
// targets of their own: a bilinear sample at the centre of each 2 x 2 block is their exact
// average, so no pixel of the dial is skipped. Where a side no longer halves exactly and is still
// more than twice the window's, it is first reduced, by less than two, to the window's side times
// a power of two, which then halves exactly down to the window's. Every bilinear step is thus by
// two at most, where every pixel still counts; a larger step would skip rows and columns of the
// dial. The halvings are made once per drawing of the kept frame. The copy fills the same square
// at the top left that the draws on the back buffer fit, the smaller side of the window's client
// area, so that a client area that is not square shows the dial unstretched, the rest in the kept
// frame's clear colour. Its pixels are lost when SDL reports that the render targets or the device
// were reset; it is then made again, and every stamp handed out before no longer matches. When the
// driver refuses it as a target, the frame is drawn on the back buffer, scaled there to the
// window's side, and the next frame asks again.
#include "display/kept_frame_sdl.h"

#include <SDL.h>

#include <algorithm>

#include "core/gauge_state.h"

namespace vestrano {

void SdlTextureDeleter::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }

// While the back buffer is the target, draws in the instrument's pixels land scaled to the
// window's smaller side (the client area's), at its top left. Render targets have a scale of
// their own (1), which SDL keeps apart. The viewport is set here too: SDL widens it only when
// the window's resize reaches its event queue, after the frames drawn at once at the new size.
// A frame drawn at a new size is presented once more at the next frame: Mesa's software OpenGL
// takes a window's new size only at the swap after it, so the first frame may still have the
// old one.
void BackBufferFit::Apply() {
  if (SDL_GetRenderTarget(renderer_) != nullptr) return;
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
  if (std::min(width, height) <= 0 || (width == fitted_width_ && height == fitted_height_)) return;
  if (fitted_width_ != 0) repaint_.store(true);
  const int side = std::min(width, height);
  // The face lies one pixel lower than the instrument's top, so its last row would spill out of
  // the square into the rest of a client area that is not square. The limit is set in the
  // output's pixels, at scale 1: SDL multiplies a limit by the scale in force, a float, and
  // rounds down, and the instrument's side times its scale falls just short of the window's
  // side at about half of all sides, which would leave the square's last row and column undrawn.
  SDL_RenderSetScale(renderer_, 1.0f, 1.0f);
  const SDL_Rect square{0, 0, side, side};
  SDL_RenderSetClipRect(renderer_, width == height ? nullptr : &square);
  const float scale = float(side) / InstrumentSide;
  SDL_RenderSetScale(renderer_, scale, scale);
  SDL_RenderSetViewport(renderer_, nullptr);
  fitted_width_ = width;
  fitted_height_ = height;
}

std::uint64_t SdlKeptFrame::Begin() {
  SDL_Texture* kept = Texture();
  if (kept == nullptr) return 0;
  if (SDL_SetRenderTarget(renderer_, kept) != 0) {
    DrawOnTheWindowAgain();
    return 0;
  }
  stamp_ = ++last_stamp_;
  return stamp_;
}

// A copy that the driver's reset emptied is drawn over by the full drawing that follows a
// refusal, so nothing of it is presented.
bool SdlKeptFrame::Show(std::uint64_t stamp) {
  if (stamp == 0 || stamp != stamp_ || !kept_) return false;
  return Copy() && FlushKeepingTargets();
}

void SdlKeptFrame::Lose() {
  kept_.reset();
  stamp_ = 0;
  halvings_.clear();
  halved_stamp_ = 0;
}

// A render target of the given side, unblended and bilinearly sampled.
SdlTexturePtr SdlKeptFrame::MakeTarget(int side) const {
  SdlTexturePtr target(
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, side, side));
  if (target) {
    SDL_SetTextureBlendMode(target.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target.get(), SDL_ScaleModeLinear);
  }
  return target;
}

// The kept frame's texture, made when missing; null when the renderer cannot draw into one.
SDL_Texture* SdlKeptFrame::Texture() {
  if (kept_ || !SDL_RenderTargetSupported(renderer_)) return kept_.get();
  kept_ = MakeTarget(InstrumentSide);
  return kept_.get();
}

// The halvings a window of `side` needs: down to the last side at least as large as the
// window's, while the side halves exactly. A side still more than twice the window's is then
// reduced to the largest of side x 2, side x 4, ... below it, and halved from there down to
// side x 2, which the copy to the window halves once more.
std::vector<int> SdlKeptFrame::HalvingSides(int side) {
  std::vector<int> sides;
  int s = InstrumentSide;
  for (; s % 2 == 0 && s / 2 >= side; s /= 2) sides.push_back(s / 2);
  if (s <= 2 * side) return sides;
  int reduced = 2 * side;
  while (reduced * 2 <= s) reduced *= 2;
  for (; reduced >= 2 * side; reduced /= 2) sides.push_back(reduced);
  return sides;
}

void SdlKeptFrame::FitHalvings(int side) {
  const std::vector<int> sides = HalvingSides(side);
  bool same = sides.size() == halvings_.size();
  for (std::size_t i = 0; same && i < sides.size(); ++i) same = halvings_[i].side == sides[i];
  if (same) return;
  halvings_.clear();
  halved_stamp_ = 0;
  for (int s : sides) halvings_.push_back(Halving{s, MakeTarget(s)});
}

// The smallest picture of the kept frame's drawing that is still at least the window's side:
// the kept frame itself, or its last halving. Null when a halving cannot be drawn.
SDL_Texture* SdlKeptFrame::Reduced(int side) {
  FitHalvings(side);
  if (halvings_.empty()) return kept_.get();
  if (halved_stamp_ != stamp_) {
    SDL_Texture* from = kept_.get();
    SDL_SetTextureScaleMode(from, SDL_ScaleModeLinear);
    for (Halving& halving : halvings_) {
      if (!halving.texture || SDL_SetRenderTarget(renderer_, halving.texture.get()) != 0 ||
          SDL_RenderCopy(renderer_, from, nullptr, nullptr) != 0) {
        halvings_.clear();
        DrawOnTheWindowAgain();
        return nullptr;
      }
      from = halving.texture.get();
    }
    if (!ReturnToTheWindow()) return nullptr;
    halved_stamp_ = stamp_;
  }
  return halvings_.back().texture.get();
}

// Copies the kept frame's drawing into the square the draws fit, the window's smaller side;
// the rest of a client area that is not square gets the kept frame's clear colour, as a
// drawing on the back buffer would.
bool SdlKeptFrame::Copy() {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
  const int side = std::min(width, height);
  if (side <= 0) return false;
  if (!BindTheWindowAnewAfterAResize(width, height)) return false;
  SDL_Texture* picture = side < InstrumentSide ? Reduced(side) : kept_.get();
  if (picture == nullptr) return false;
  int picture_side = 0;
  SDL_QueryTexture(picture, nullptr, nullptr, &picture_side, nullptr);
  SDL_SetTextureScaleMode(picture,
                          picture_side == side ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  fit_.Apply();
  if (width != height) {
    SDL_SetRenderDrawColor(renderer_, clear_.r, clear_.g, clear_.b, 255);
    SDL_RenderClear(renderer_);
  }
  // In the instrument's pixels: the scale in force makes it the window's side.
  const SDL_Rect square{0, 0, InstrumentSide, InstrumentSide};
  return SDL_RenderCopy(renderer_, picture, nullptr, &square) == 0;
}

// Mesa's software OpenGL (llvmpipe, as under Xvfb) takes a window's new size only at the swap
// after the first frame drawn at it, while SDL places its draws by the new size from that first
// frame on. At the next frame the driver's buffer has the new height, but a drawing into it
// that nothing bound anew is still placed by the old height's bottom-left origin: a dial shrunk
// from 447 to 429 came out 18 rows lower, its bottom cut off, for one frame. Setting the kept
// frame as the target and the window back binds the window's buffer again and makes SDL set its
// viewport again; the copies of the first two frames at a new size do so, which covers the
// frame at which the driver takes the size. False when the driver refused either change: the
// frame is then drawn on the back buffer.
bool SdlKeptFrame::BindTheWindowAnewAfterAResize(int width, int height) {
  if (width != copied_width_ || height != copied_height_) {
    copied_width_ = width;
    copied_height_ = height;
    rebinds_left_ = 2;
  }
  if (rebinds_left_ == 0) return true;
  --rebinds_left_;
  if (SDL_SetRenderTarget(renderer_, kept_.get()) != 0) {
    DrawOnTheWindowAgain();
    return false;
  }
  return ReturnToTheWindow();
}

// Sends the queued draws to the driver. Direct3D 9 resets its device for a new window size at
// this point, after the copy of the kept frame was queued, and the reset empties every render
// target: the copy would then show an empty kept frame. True when the targets survived.
bool SdlKeptFrame::FlushKeepingTargets() const {
  SDL_RenderFlush(renderer_);
  return !textures_lost_.load();
}

// After a render target was refused. SDL records the texture as the target before the
// driver refuses it and keeps it so (the OpenGL renderer also leaves the texture's incomplete
// framebuffer bound): every later draw would go into a target that takes none, and every later
// SDL_SetRenderTarget to the same texture would succeed without asking the driver again.
// Setting the window back restores SDL's viewport and the driver's own target. The kept frame
// may hold part of a drawing now, so no stamp names it any more; the next Begin asks the driver
// again.
void SdlKeptFrame::DrawOnTheWindowAgain() {
  SDL_SetRenderTarget(renderer_, nullptr);
  stamp_ = 0;
}

// Sets the window back as the target after drawing into the kept frame or a halving; false
// when the driver refused. SDL records the window as the target before it asks the driver, so
// asking for the window again would do nothing, and the driver would go on drawing into the
// texture: the copy of the kept frame and the next frame would land in it. Going through the
// kept frame makes SDL ask the driver for the window once more. SDL then restores the scale and
// viewport it saved when the kept frame was set, and those were saved while the refused
// texture's own were in force (scale 1, the texture's side): the draws are fitted to the window
// again. The texture's side stays SDL's logical size as well, which SDL would fit to the window
// at each resize, scaling the draws by the window's side over the texture's where a resize and
// its way back fall between two frames: it is cleared. The kept frame may hold part of a drawing
// now, so no stamp names it any more.
bool SdlKeptFrame::ReturnToTheWindow() {
  if (SDL_SetRenderTarget(renderer_, nullptr) == 0) return true;
  stamp_ = 0;
  SDL_SetRenderTarget(renderer_, kept_.get());  // recorded by SDL even when refused
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderSetLogicalSize(renderer_, 0, 0);
  fit_.Forget();
  fit_.Apply();
  return false;
}

}  // namespace vestrano
