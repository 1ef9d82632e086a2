// A library preloaded into a program under measurement (LD_PRELOAD) that counts its presents:
// every call of SDL_RenderPresent adds one to an 8-byte counter in the file named by
// VESTRANO_PRESENT_COUNTER, which the benchmark reads from outside. The call is then handed on
// to SDL unchanged. Costs one atomic add per present.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

struct SDL_Renderer;

namespace {

using Present = void (*)(SDL_Renderer*);

std::atomic<std::uint64_t>* MapCounter() {
  const char* path = std::getenv("VESTRANO_PRESENT_COUNTER");
  if (path == nullptr) return nullptr;
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return mapped == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t>*>(mapped);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_RenderPresent(SDL_Renderer* renderer) {
  static const auto real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  static std::atomic<std::uint64_t>* const counter = MapCounter();
  if (counter != nullptr) counter->fetch_add(1, std::memory_order_relaxed);
  if (real != nullptr) real(renderer);
}
