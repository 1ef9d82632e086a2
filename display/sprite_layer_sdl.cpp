// The SDL2 adapter of the sprite layer (see sprite_layer_sdl.h).
//
// The kept frame is a render target texture of the instrument's own side (InstrumentSide), drawn
// at the artwork's pixels whatever the window's side, and copied over the whole back buffer
// without blending. At the instrument's side the copy is unfiltered, so it shows exactly the
// pixels drawn into it. Enlarged, it is sampled bilinearly. Reduced, it is halved first, as often
// as the window's side allows, into render targets of their own: a bilinear sample at the centre
// of each 2 x 2 block is their exact average, so no pixel of the dial is skipped. Where a side
// no longer halves exactly and is still more than twice the window's, it is first reduced, by
// less than two, to the window's side times a power of two, which then halves exactly down to the
// window's. Every bilinear step is thus by two at most, where every pixel still counts; a larger
// step would skip rows and columns of the dial. The halvings are
// made once per drawing of the kept frame. The copy fills the same square at the top left that
// the draws on the back buffer fit, the smaller side of the window's client area, so that a
// client area that is not square shows the dial unstretched, the rest in the kept frame's clear
// colour. Its pixels are lost when SDL reports that the render
// targets or the device were reset; it is then made again, and every stamp handed out before no
// longer matches. When the driver refuses it as a target, the frame is drawn on the back buffer,
// scaled there to the window's side, and the next frame asks again.
//
// Blend modes are SDL custom blend modes composed from exact factor pairs. Only the colour
// channels matter on screen; the alpha factors are chosen so that the back buffer stays opaque:
// normal blends alpha as (ONE, ONE_MINUS_SRC_ALPHA), shadow and backlight keep the
// destination's alpha (ZERO, ONE). A renderer that cannot blend alpha separately from colour
// (some old Direct3D 9 devices) gets the same factors for alpha as for colour, which gives the
// same colours.
#include "display/sprite_layer_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/gauge_state.h"
#include "display/video_driver_sdl.h"

namespace vestrano {
namespace {

#if defined(_WIN32)
constexpr const char* DefaultRenderer = "direct3d";  // Direct3D 9
#else
constexpr const char* DefaultRenderer = "opengl";
#endif

SDL_BlendMode Compose(SDL_BlendFactor src_colour, SDL_BlendFactor dst_colour,
                      SDL_BlendFactor src_alpha, SDL_BlendFactor dst_alpha) {
  return SDL_ComposeCustomBlendMode(src_colour, dst_colour, SDL_BLENDOPERATION_ADD, src_alpha,
                                    dst_alpha, SDL_BLENDOPERATION_ADD);
}

struct BlendFactors {
  SDL_BlendFactor src_colour, dst_colour, src_alpha, dst_alpha;
};

constexpr std::array<BlendFactors, 3> BlendTable = {{
    // Normal
    {SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDFACTOR_ONE,
     SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA},
    // Shadow
    {SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDFACTOR_ZERO,
     SDL_BLENDFACTOR_ONE},
    // Backlight
    {SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ZERO,
     SDL_BLENDFACTOR_ONE},
}};

// The renderer's index among SDL's drivers, or -1 when this build of SDL lacks it.
int RendererIndex(const char* name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, name) == 0) return i;
  }
  return -1;
}

struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};

// One source sprite: its texture and the pixels it is made from.
struct Source {
  DecodedPicture picture;
  TexturePtr texture;
};

}  // namespace

// A reduction of the kept frame to half its side, or half of the previous one.
struct Halving {
  int side = 0;
  TexturePtr texture;
};

struct SdlSpriteLayer::State {
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
  std::array<SDL_BlendMode, 3> blend_modes{};
  BlendMode blend = BlendMode::Normal;
  TextureFilter filter = TextureFilter::Nearest;
  std::vector<Source> sources;
  TexturePtr kept;               // the kept frame, made on first use
  std::uint64_t kept_stamp = 0;  // names what the kept frame holds; 0: nothing usable
  std::uint64_t last_stamp = 0;
  Uint32 window_id = 0;
  std::vector<Halving> halvings;   // for the window's side in effect
  std::uint64_t halved_stamp = 0;  // the drawing of the kept frame they hold; 0: none
  // The back buffer's size that the draws' scale and viewport were set for; 0: set them anew.
  int fitted_width = InstrumentSide, fitted_height = InstrumentSide;
  Rgb kept_clear;  // the colour the kept frame's drawing was cleared with
  // Set by the event watch, which SDL calls as it queues each event (while it pumps events, or
  // resets the device at a present), long before the frame loop takes the event itself: the
  // textures at the next frame, the repaint by the next ComposeFrame.
  std::atomic<bool> textures_lost{false};
  std::atomic<bool> repaint{false};

  // What leaves the window without the picture last presented, or with a part of it missing.
  static bool WindowNeedsPicture(Uint8 window_event) {
    switch (window_event) {
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        return true;
      default:
        return false;
    }
  }

  static int WatchEvents(void* user, SDL_Event* event) {
    auto* state = static_cast<State*>(user);
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET) {
      state->textures_lost.store(true);
      state->repaint.store(true);
    } else if (event->type == SDL_WINDOWEVENT && event->window.windowID == state->window_id &&
               WindowNeedsPicture(event->window.event)) {
      state->repaint.store(true);
    }
    return 1;
  }

  TexturePtr MakeTexture(const DecodedPicture& picture) const {
    TexturePtr texture(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGBA32,
                                         SDL_TEXTUREACCESS_STATIC, picture.width, picture.height));
    if (!texture) return nullptr;
    if (SDL_UpdateTexture(texture.get(), nullptr, picture.rgba.data(), picture.width * 4) != 0)
      return nullptr;
    SDL_SetTextureScaleMode(texture.get(), ScaleMode());
    return texture;
  }

  SDL_ScaleMode ScaleMode() const {
    return filter == TextureFilter::Bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
  }

  void RecreateTexturesIfLost() {
    if (!textures_lost.exchange(false)) return;
    for (Source& source : sources) {
      source.texture.reset();
      source.texture = MakeTexture(source.picture);
    }
    kept.reset();
    kept_stamp = 0;
    halvings.clear();
    halved_stamp = 0;
    fitted_width = 0;  // a new device may start from SDL's own scale and viewport
  }

  // While the back buffer is the target, draws in the instrument's pixels land scaled to the
  // window's smaller side (the client area's), at its top left. Render targets have a scale of
  // their own (1), which SDL keeps apart. The viewport is set here too: SDL widens it only when
  // the window's resize reaches its event queue, after the frames drawn at once at the new size.
  // A frame drawn at a new size is presented once more at the next frame: Mesa's software OpenGL
  // takes a window's new size only at the swap after it, so the first frame may still have the
  // old one.
  // Main thread only.
  void FitDrawsToTheWindow() {
    if (SDL_GetRenderTarget(renderer.get()) != nullptr) return;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer.get(), &width, &height) != 0) return;
    if (std::min(width, height) <= 0 || (width == fitted_width && height == fitted_height)) return;
    if (fitted_width != 0) repaint.store(true);
    const int side = std::min(width, height);
    // The face lies one pixel lower than the instrument's top, so its last row would spill out of
    // the square into the rest of a client area that is not square. The limit is set in the
    // output's pixels, at scale 1: SDL multiplies a limit by the scale in force, a float, and
    // rounds down, and the instrument's side times its scale falls just short of the window's
    // side at about half of all sides, which would leave the square's last row and column undrawn.
    SDL_RenderSetScale(renderer.get(), 1.0f, 1.0f);
    const SDL_Rect square{0, 0, side, side};
    SDL_RenderSetClipRect(renderer.get(), width == height ? nullptr : &square);
    const float scale = float(side) / InstrumentSide;
    SDL_RenderSetScale(renderer.get(), scale, scale);
    SDL_RenderSetViewport(renderer.get(), nullptr);
    fitted_width = width;
    fitted_height = height;
  }

  // A render target of the given side, unblended and bilinearly sampled.
  TexturePtr MakeTarget(int side) const {
    TexturePtr target(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, side, side));
    if (target) {
      SDL_SetTextureBlendMode(target.get(), SDL_BLENDMODE_NONE);
      SDL_SetTextureScaleMode(target.get(), SDL_ScaleModeLinear);
    }
    return target;
  }

  // The halvings a window of `side` needs: down to the last side at least as large as the
  // window's, while the side halves exactly. A side still more than twice the window's is then
  // reduced to the largest of side x 2, side x 4, ... below it, and halved from there down to
  // side x 2, which the copy to the window halves once more.
  // Main thread only.
  static std::vector<int> HalvingSides(int side) {
    std::vector<int> sides;
    int s = InstrumentSide;
    for (; s % 2 == 0 && s / 2 >= side; s /= 2) sides.push_back(s / 2);
    if (s <= 2 * side) return sides;
    int reduced = 2 * side;
    while (reduced * 2 <= s) reduced *= 2;
    for (; reduced >= 2 * side; reduced /= 2) sides.push_back(reduced);
    return sides;
  }

  // Main thread only.
  void FitHalvings(int side) {
    const std::vector<int> sides = HalvingSides(side);
    bool same = sides.size() == halvings.size();
    for (std::size_t i = 0; same && i < sides.size(); ++i) same = halvings[i].side == sides[i];
    if (same) return;
    halvings.clear();
    halved_stamp = 0;
    for (int s : sides) halvings.push_back(Halving{s, MakeTarget(s)});
  }

  // The smallest picture of the kept frame's drawing that is still at least the window's side:
  // the kept frame itself, or its last halving. Null when a halving cannot be drawn.
  SDL_Texture* ReducedKeptFrame(int side) {
    FitHalvings(side);
    if (halvings.empty()) return kept.get();
    if (halved_stamp != kept_stamp) {
      SDL_Texture* from = kept.get();
      SDL_SetTextureScaleMode(from, SDL_ScaleModeLinear);
      for (Halving& halving : halvings) {
        if (!halving.texture || SDL_SetRenderTarget(renderer.get(), halving.texture.get()) != 0 ||
            SDL_RenderCopy(renderer.get(), from, nullptr, nullptr) != 0) {
          halvings.clear();
          DrawOnTheWindowAgain();
          return nullptr;
        }
        from = halving.texture.get();
      }
      if (!ReturnToTheWindow()) return nullptr;
      halved_stamp = kept_stamp;
    }
    return halvings.back().texture.get();
  }

  // Copies the kept frame's drawing into the square the draws fit, the window's smaller side;
  // the rest of a client area that is not square gets the kept frame's clear colour, as a
  // drawing on the back buffer would.
  // Main thread only.
  bool CopyKeptFrame() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer.get(), &width, &height) != 0) return false;
    const int side = std::min(width, height);
    if (side <= 0) return false;
    SDL_Texture* picture = side < InstrumentSide ? ReducedKeptFrame(side) : kept.get();
    if (picture == nullptr) return false;
    int picture_side = 0;
    SDL_QueryTexture(picture, nullptr, nullptr, &picture_side, nullptr);
    SDL_SetTextureScaleMode(picture,
                            picture_side == side ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    FitDrawsToTheWindow();
    if (width != height) {
      SDL_SetRenderDrawColor(renderer.get(), kept_clear.r, kept_clear.g, kept_clear.b, 255);
      SDL_RenderClear(renderer.get());
    }
    // In the instrument's pixels: the scale in force makes it the window's side.
    const SDL_Rect square{0, 0, InstrumentSide, InstrumentSide};
    return SDL_RenderCopy(renderer.get(), picture, nullptr, &square) == 0;
  }

  // Sends the queued draws to the driver. Direct3D 9 resets its device for a new window size at
  // this point, after the copy of the kept frame was queued, and the reset empties every render
  // target: the copy would then show an empty kept frame. True when the targets survived.
  // Main thread only.
  bool FlushKeepingTargets() {
    SDL_RenderFlush(renderer.get());
    return !textures_lost.load();
  }

  // The kept frame's texture, made when missing; null when the renderer cannot draw into one.
  SDL_Texture* KeptTexture() {
    if (kept || !SDL_RenderTargetSupported(renderer.get())) return kept.get();
    kept = MakeTarget(InstrumentSide);
    return kept.get();
  }

  // After a render target was refused. SDL records the texture as the target before the
  // driver refuses it and keeps it so (the OpenGL renderer also leaves the texture's incomplete
  // framebuffer bound): every later draw would go into a target that takes none, and every later
  // SDL_SetRenderTarget to the same texture would succeed without asking the driver again.
  // Setting the window back restores SDL's viewport and the driver's own target. The kept frame
  // may hold part of a drawing now, so no stamp names it any more; the next BeginKeptFrame asks
  // the driver again.
  void DrawOnTheWindowAgain() {
    SDL_SetRenderTarget(renderer.get(), nullptr);
    kept_stamp = 0;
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
  // Main thread only.
  bool ReturnToTheWindow() {
    if (SDL_SetRenderTarget(renderer.get(), nullptr) == 0) return true;
    kept_stamp = 0;
    SDL_SetRenderTarget(renderer.get(), kept.get());  // recorded by SDL even when refused
    SDL_SetRenderTarget(renderer.get(), nullptr);
    SDL_RenderSetLogicalSize(renderer.get(), 0, 0);
    fitted_width = 0;
    FitDrawsToTheWindow();
    return false;
  }

  // Composes each blend mode and checks the renderer accepts it on a real texture.
  void ChooseBlendModes() {
    TexturePtr probe(
        SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1));
    for (std::size_t i = 0; i < BlendTable.size(); ++i) {
      const BlendFactors& f = BlendTable[i];
      blend_modes[i] = Compose(f.src_colour, f.dst_colour, f.src_alpha, f.dst_alpha);
      if (probe && SDL_SetTextureBlendMode(probe.get(), blend_modes[i]) != 0)
        blend_modes[i] = Compose(f.src_colour, f.dst_colour, f.src_colour, f.dst_colour);
    }
  }
};

SdlVideo::SdlVideo() {
  SDL_SetMainReady();  // the program has its own main, not SDL_main
  ready_ = StartVideoOnAScreen(ScreenPatience);
  // Normal priority: an SDL_RENDER_DRIVER in the environment takes precedence.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, DefaultRenderer);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // SDL batches draws only when no renderer is named; the clock names one but never calls the
  // graphics API itself, so batching is safe, and it saves a flush per draw when a frame is
  // composed.
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
}

SdlVideo::~SdlVideo() {
  if (ready_) SDL_Quit();
}

std::unique_ptr<SdlSpriteLayer> SdlSpriteLayer::Open(SDL_Window* window) {
  if (!window) return nullptr;
  const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  // Only the named renderer will do: another would not draw by the same rules.
  const int index = RendererIndex(wanted ? wanted : DefaultRenderer);
  if (index < 0) return nullptr;
  auto state = std::make_unique<State>();
  state->renderer.reset(
      SDL_CreateRenderer(window, index, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
  if (!state->renderer) return nullptr;
  state->ChooseBlendModes();
  state->window_id = SDL_GetWindowID(window);
  SDL_AddEventWatch(&State::WatchEvents, state.get());
  // The back buffer starts black.
  SDL_SetRenderDrawColor(state->renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(state->renderer.get());
  return std::unique_ptr<SdlSpriteLayer>(new SdlSpriteLayer(std::move(state)));
}

SdlSpriteLayer::SdlSpriteLayer(std::unique_ptr<State> state) : state_(std::move(state)) {}

SdlSpriteLayer::~SdlSpriteLayer() {
  SDL_DelEventWatch(&State::WatchEvents, state_.get());
  state_->kept.reset();  // textures go before their renderer
  state_->sources.clear();
}

SourceSprite SdlSpriteLayer::CreateSource(DecodedPicture picture) {
  if (picture.Empty()) return {};
  TexturePtr texture = state_->MakeTexture(picture);
  if (!texture) return {};
  const int id = static_cast<int>(state_->sources.size());
  const SourceSprite sprite{id, picture.width, picture.height};
  state_->sources.push_back(Source{std::move(picture), std::move(texture)});
  return sprite;
}

void SdlSpriteLayer::SetFiltering(TextureFilter filter) {
  state_->filter = filter;
  for (Source& source : state_->sources)
    if (source.texture) SDL_SetTextureScaleMode(source.texture.get(), state_->ScaleMode());
}

void SdlSpriteLayer::Clear(Rgb colour) {
  state_->RecreateTexturesIfLost();
  state_->FitDrawsToTheWindow();
  if (SDL_GetRenderTarget(state_->renderer.get()) != nullptr) state_->kept_clear = colour;
  SDL_SetRenderDrawColor(state_->renderer.get(), colour.r, colour.g, colour.b, 255);
  SDL_RenderClear(state_->renderer.get());
}

// SDL_Renderer needs no explicit begin and end: a frame is the draws between two presents.
void SdlSpriteLayer::BeginSprites() { state_->RecreateTexturesIfLost(); }
void SdlSpriteLayer::EndSprites() {}

void SdlSpriteLayer::SetBlendMode(BlendMode mode) { state_->blend = mode; }

void SdlSpriteLayer::Draw(const WorkingSprite& sprite, int x, int y, std::uint8_t intensity) {
  if (sprite.Empty() || static_cast<std::size_t>(sprite.source.id) >= state_->sources.size())
    return;
  SDL_Texture* texture = state_->sources[sprite.source.id].texture.get();
  if (!texture) return;
  SDL_SetTextureBlendMode(texture, state_->blend_modes[static_cast<std::size_t>(state_->blend)]);
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, intensity);
  const SDL_Rect target{x, y, sprite.Width(), sprite.Height()};
  if (sprite.angle_degrees == 0.0) {
    SDL_RenderCopy(state_->renderer.get(), texture, nullptr, &target);
  } else {
    // SDL turns clockwise for a positive angle, about the target's centre when none is given.
    SDL_RenderCopyEx(state_->renderer.get(), texture, nullptr, &target, sprite.angle_degrees,
                     nullptr, SDL_FLIP_NONE);
  }
}

void SdlSpriteLayer::Present() { SDL_RenderPresent(state_->renderer.get()); }

bool SdlSpriteLayer::TakeRepaintRequest() { return state_->repaint.exchange(false); }

std::uint64_t SdlSpriteLayer::BeginKeptFrame() {
  state_->RecreateTexturesIfLost();
  SDL_Texture* kept = state_->KeptTexture();
  if (kept == nullptr) return 0;
  if (SDL_SetRenderTarget(state_->renderer.get(), kept) != 0) {
    state_->DrawOnTheWindowAgain();
    return 0;
  }
  state_->kept_stamp = ++state_->last_stamp;
  return state_->kept_stamp;
}

void SdlSpriteLayer::EndKeptFrame() { state_->ReturnToTheWindow(); }

// A copy that the driver's reset emptied is drawn over by the full drawing that follows a
// refusal, so nothing of it is presented.
bool SdlSpriteLayer::ShowKeptFrame(std::uint64_t stamp) {
  state_->RecreateTexturesIfLost();
  if (stamp == 0 || stamp != state_->kept_stamp || !state_->kept) return false;
  return state_->CopyKeptFrame() && state_->FlushKeepingTargets();
}

DecodedPicture SdlSpriteLayer::ReadPixels() const {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(state_->renderer.get(), &width, &height) != 0) return {};
  DecodedPicture picture;
  picture.rgba.resize(std::size_t(width) * height * 4);
  // The output named in full: without a rectangle SDL reads its viewport, which a refused change
  // of target can leave larger than the output, past the end of the pixels.
  const SDL_Rect output{0, 0, width, height};
  if (SDL_RenderReadPixels(state_->renderer.get(), &output, SDL_PIXELFORMAT_RGBA32,
                           picture.rgba.data(), width * 4) != 0)
    return {};
  picture.width = width;
  picture.height = height;
  return picture;
}

const char* SdlSpriteLayer::RendererName() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(state_->renderer.get(), &info) != 0) return "";
  return info.name;
}

std::uint32_t SdlSpriteLayer::RendererFlags() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(state_->renderer.get(), &info) != 0) return 0;
  return info.flags;
}

}  // namespace vestrano
