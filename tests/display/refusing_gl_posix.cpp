// POSIX side of the refusing OpenGL library (see refusing_gl.h). Built as a shared library that
// links the system's libGL: SDL opens this file as its OpenGL library and looks the GLX entry
// points up in it, which finds the real ones through that link, apart from the two that hand
// out the renderer's OpenGL functions. Those come from here and, for the call that attaches a
// texture to a framebuffer, give a wrapper that attaches nothing while refusing; for the call
// that binds a framebuffer, one that can leave the texture's bound when the window's is asked for.
#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>

#include "tests/display/refusing_gl.h"

namespace {

using GlFunction = void (*)();
using GetProcAddress = GlFunction (*)(const unsigned char*);
// glFramebufferTexture2D(EXT): target, attachment, texture target, texture name, level.
using AttachTexture = void (*)(unsigned, unsigned, unsigned, unsigned, int);
// glBindFramebuffer(EXT): target, framebuffer name (0: the window's).
using BindFramebuffer = void (*)(unsigned, unsigned);

std::atomic<bool> refusing{false};
std::atomic<bool> fetched{false};
AttachTexture real_attach = nullptr;
AttachTexture real_attach_ext = nullptr;
std::atomic<bool> keeping_target{false};
BindFramebuffer real_bind = nullptr;
BindFramebuffer real_bind_ext = nullptr;

// Texture name 0 takes the attachment away, so the framebuffer is incomplete even when the same
// texture was attached to it before.
unsigned Attached(unsigned texture) { return refusing.load() ? 0u : texture; }

void Attach(unsigned target, unsigned attachment, unsigned textarget, unsigned texture, int level) {
  real_attach(target, attachment, textarget, Attached(texture), level);
}

void AttachExt(unsigned target, unsigned attachment, unsigned textarget, unsigned texture,
               int level) {
  real_attach_ext(target, attachment, textarget, Attached(texture), level);
}

void Bind(unsigned target, unsigned framebuffer) {
  if (framebuffer == 0 && keeping_target.load()) return;
  real_bind(target, framebuffer);
}

void BindExt(unsigned target, unsigned framebuffer) {
  if (framebuffer == 0 && keeping_target.load()) return;
  real_bind_ext(target, framebuffer);
}

// The system library's own glXGetProcAddressARB: looked up in libGL's scope, not in ours.
GetProcAddress RealGetProcAddress() {
  static const GetProcAddress real = [] {
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    return gl ? reinterpret_cast<GetProcAddress>(dlsym(gl, "glXGetProcAddressARB")) : nullptr;
  }();
  return real;
}

template <typename Function>
GlFunction Wrap(GlFunction real, Function& slot, Function wrapper) {
  if (real == nullptr) return nullptr;
  slot = reinterpret_cast<Function>(real);
  fetched.store(true);
  return reinterpret_cast<GlFunction>(wrapper);
}

GlFunction Fetch(const unsigned char* name) {
  const GetProcAddress real = RealGetProcAddress();
  if (real == nullptr) return nullptr;
  const char* text = reinterpret_cast<const char*>(name);
  if (std::strcmp(text, "glFramebufferTexture2DEXT") == 0)
    return Wrap(real(name), real_attach_ext, &AttachExt);
  if (std::strcmp(text, "glFramebufferTexture2D") == 0)
    return Wrap(real(name), real_attach, &Attach);
  if (std::strcmp(text, "glBindFramebufferEXT") == 0)
    return Wrap(real(name), real_bind_ext, &BindExt);
  if (std::strcmp(text, "glBindFramebuffer") == 0) return Wrap(real(name), real_bind, &Bind);
  return real(name);
}

}  // namespace

// SDL's X11 OpenGL loader asks for the ARB name first; both are answered the same.
extern "C" __attribute__((visibility("default"))) GlFunction glXGetProcAddressARB(
    const unsigned char* name) {
  return Fetch(name);
}

extern "C" __attribute__((visibility("default"))) GlFunction glXGetProcAddress(
    const unsigned char* name) {
  return Fetch(name);
}

namespace vestrano::testing_screen {

bool LoadRefusingGlInSdl() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&glXGetProcAddressARB), &self) == 0 ||
      self.dli_fname == nullptr)
    return false;
  return setenv("SDL_OPENGL_LIBRARY", self.dli_fname, 1) == 0;
}

void RefuseRenderTargets(bool refuse) { refusing.store(refuse); }

bool RefusingGlInUse() { return fetched.load(); }

void KeepTheTextureBound(bool keep) { keeping_target.store(keep); }

}  // namespace vestrano::testing_screen
