// The kept frame of the SDL2 sprite layer: a render target of the instrument's own side
// (InstrumentSide), drawn at the artwork's pixels whatever the window's side, and copied over the
// window's square. Pairs with sprite_layer_sdl.cpp, which owns the renderer and tells this class
// when SDL reports the render targets lost. Supports: the halvings and the reduction that show it
// smaller without skipping a pixel, the enlarged bilinear copy, remaking it after a loss, and
// drawing on the back buffer when the driver refuses a render target.
// SDL types are only forward-declared here so that SDL.h stays inside the adapter files.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/gauge_state.h"
#include "display/sprite_layer.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace vestrano {

struct SdlTextureDeleter {
  void operator()(SDL_Texture* texture) const;
};
using SdlTexturePtr = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;

// Fits draws in the instrument's pixels to the window's square while the back buffer is the
// target, and asks for a repaint when the window's size changed under a drawing.
class BackBufferFit {
 public:
  // `renderer` and `repaint` outlive this object.
  BackBufferFit(SDL_Renderer* renderer, std::atomic<bool>& repaint)
      : renderer_(renderer), repaint_(repaint) {}

  // Main thread only. Sets the scale, clip and viewport for the window's present size; does
  // nothing while a render target is set or when the size is the one they were set for.
  void Apply();

  // Main thread only. The next Apply sets them anew (a new device, or SDL's own restored).
  void Forget() { fitted_width_ = 0; }

 private:
  SDL_Renderer* renderer_;
  std::atomic<bool>& repaint_;
  // The back buffer's size that the draws' scale and viewport were set for; 0: set them anew.
  int fitted_width_ = InstrumentSide, fitted_height_ = InstrumentSide;
};

class SdlKeptFrame {
 public:
  // `renderer`, `fit` and `textures_lost` outlive this object. `textures_lost` is set by SDL's
  // event watch when the render targets or the device were reset.
  SdlKeptFrame(SDL_Renderer* renderer, BackBufferFit& fit, const std::atomic<bool>& textures_lost)
      : renderer_(renderer), fit_(fit), textures_lost_(textures_lost) {}

  // Main thread only. Sets the kept frame as the target; its stamp, or 0 when the frame must be
  // drawn on the back buffer (no render targets, or the driver refused this one).
  std::uint64_t Begin();

  // Main thread only. Sets the window back as the target after a drawing begun by Begin.
  void End() { ReturnToTheWindow(); }

  // Main thread only. Copies the drawing that `stamp` names into the window's square; false when
  // it no longer holds that drawing or the copy failed, and the frame must be drawn anew.
  bool Show(std::uint64_t stamp);

  // Main thread only. The colour the drawing in the kept frame was cleared with, which a client
  // area that is not square shows beside the square.
  void NoteClear(Rgb colour) { clear_ = colour; }

  // Main thread only. The render targets' pixels were lost: every texture is made again on use,
  // and no stamp handed out before matches any more.
  void Lose();

 private:
  // A reduction of the kept frame to half its side, or half of the previous one.
  struct Halving {
    int side = 0;
    SdlTexturePtr texture;
  };

  static std::vector<int> HalvingSides(int side);
  SdlTexturePtr MakeTarget(int side) const;
  SDL_Texture* Texture();
  void FitHalvings(int side);
  SDL_Texture* Reduced(int side);
  bool Copy();
  bool BindTheWindowAnewAfterAResize(int width, int height);
  bool FlushKeepingTargets() const;
  void DrawOnTheWindowAgain();
  bool ReturnToTheWindow();

  SDL_Renderer* renderer_;
  BackBufferFit& fit_;
  const std::atomic<bool>& textures_lost_;
  SdlTexturePtr kept_;       // made on first use
  std::uint64_t stamp_ = 0;  // names what the kept frame holds; 0: nothing usable
  std::uint64_t last_stamp_ = 0;
  std::vector<Halving> halvings_;   // for the window's side in effect
  std::uint64_t halved_stamp_ = 0;  // the drawing of the kept frame they hold; 0: none
  Rgb clear_;
  // The window's size at the last copy, and how many copies from now on still bind the
  // window's drawing buffer anew before they draw (see BindTheWindowAnewAfterAResize).
  int copied_width_ = 0, copied_height_ = 0;
  int rebinds_left_ = 0;
};

}  // namespace vestrano
