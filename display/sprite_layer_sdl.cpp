// The SDL2 adapter of the sprite layer (see sprite_layer_sdl.h).
//
// The kept frame, its halvings and its copy to the window are kept_frame_sdl.cpp's.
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
#include <vector>

#include "core/gauge_state.h"
#include "display/kept_frame_sdl.h"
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

struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};

// One source sprite: its texture and the pixels it is made from.
struct Source {
  DecodedPicture picture;
  SdlTexturePtr texture;
};

}  // namespace

struct SdlSpriteLayer::State {
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
  std::array<SDL_BlendMode, 3> blend_modes{};
  BlendMode blend = BlendMode::Normal;
  TextureFilter filter = TextureFilter::Nearest;
  std::vector<Source> sources;
  Uint32 window_id = 0;
  // Set by the event watch, which SDL calls as it queues each event (while it pumps events, or
  // resets the device at a present), long before the frame loop takes the event itself: the
  // textures at the next frame, the repaint by the next ComposeFrame.
  std::atomic<bool> textures_lost{false};
  std::atomic<bool> repaint{false};
  BackBufferFit fit;
  SdlKeptFrame kept;

  explicit State(SDL_Renderer* made)
      : renderer(made), fit(made, repaint), kept(made, fit, textures_lost) {}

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

  SdlTexturePtr MakeTexture(const DecodedPicture& picture) const {
    SdlTexturePtr texture(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGBA32,
                                            SDL_TEXTUREACCESS_STATIC, picture.width,
                                            picture.height));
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
    kept.Lose();
    fit.Forget();  // a new device may start from SDL's own scale and viewport
  }

  // Composes each blend mode and checks the renderer accepts it on a real texture.
  void ChooseBlendModes() {
    SdlTexturePtr probe(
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
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, index, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) return nullptr;
  auto state = std::make_unique<State>(renderer);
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
  state_->kept.Lose();  // textures go before their renderer
  state_->sources.clear();
}

SourceSprite SdlSpriteLayer::CreateSource(DecodedPicture picture) {
  if (picture.Empty()) return {};
  SdlTexturePtr texture = state_->MakeTexture(picture);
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
  state_->fit.Apply();
  if (SDL_GetRenderTarget(state_->renderer.get()) != nullptr) state_->kept.NoteClear(colour);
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
  return state_->kept.Begin();
}

void SdlSpriteLayer::EndKeptFrame() { state_->kept.End(); }

bool SdlSpriteLayer::ShowKeptFrame(std::uint64_t stamp) {
  state_->RecreateTexturesIfLost();
  return state_->kept.Show(stamp);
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
