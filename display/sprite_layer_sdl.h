// The SDL2 adapter of the sprite layer: an accelerated SDL_Renderer with vsync on the clock's
// window ("direct3d", i.e. Direct3D 9, on Windows; "opengl" elsewhere).
//
// Pairs with sprite_layer.h. Supports: textures from decoded RGBA pictures, per-draw alpha
// intensity, rotation about the sprite's centre, the three custom blend modes, nearest or
// bilinear filtering, a kept frame in a render target at the instrument's side, shown scaled to
// any side of the window, read-back of the back buffer (tests, screenshots), re-creation of the
// textures when SDL reports that the render targets or the device were reset, and a repaint
// request when that happens or when the window is exposed, shown, restored, resized or moved to
// another display.
// SDL types are only forward-declared here so that SDL.h stays inside the adapter files.
#pragma once

#include <memory>

#include "display/sprite_layer.h"

struct SDL_Window;

namespace vestrano {

// Prepares the sprite layer: starts SDL video on a driver that shows windows, waiting a few
// seconds for one (video_driver_sdl.h), and names the renderer the drawing surface must use (the
// SDL_RENDER_DRIVER environment variable, when set, names another one). Releases SDL video when
// destroyed. Main thread only.
class SdlVideo {
 public:
  SdlVideo();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // Main thread only. False when no screen could be had: no window can be opened then.
  bool Ready() const { return ready_; }

 private:
  bool ready_ = false;
};

class SdlSpriteLayer final : public SpriteLayer {
 public:
  // Main thread only. Opens the drawing surface on `window`: the named renderer, accelerated,
  // presenting on the vertical retrace, blend mode normal, filter nearest. Empty when that
  // renderer is missing or cannot be created.
  static std::unique_ptr<SdlSpriteLayer> Open(SDL_Window* window);
  ~SdlSpriteLayer() override;

  SourceSprite CreateSource(DecodedPicture picture) override;
  void SetFiltering(TextureFilter filter) override;
  void Clear(Rgb colour) override;
  void BeginSprites() override;
  void EndSprites() override;
  void SetBlendMode(BlendMode mode) override;
  void Draw(const WorkingSprite& sprite, int x, int y, std::uint8_t intensity) override;
  void Present() override;
  bool TakeRepaintRequest() override;
  std::uint64_t BeginKeptFrame() override;
  void EndKeptFrame() override;
  bool ShowKeptFrame(std::uint64_t stamp) override;

  // Main thread only. The back buffer as drawn since the last Present (its contents after a
  // Present are undefined), straight RGBA rows top to bottom. Empty on failure.
  DecodedPicture ReadPixels() const;

  // Main thread only. The name of the renderer in use ("opengl", "direct3d", ...).
  const char* RendererName() const;

  // Main thread only. What the renderer in use says it does: SDL_RendererFlags bits (accelerated,
  // presenting on the retrace, ...); 0 when it cannot tell.
  std::uint32_t RendererFlags() const;

  struct State;

 private:
  explicit SdlSpriteLayer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vestrano
