// Start-up cost of the artwork: decoding all seventeen built-in pictures (six PNG, eleven TIFF),
// which the program does once before its first frame.
#include <benchmark/benchmark.h>

#include "assets/embedded_assets.h"
#include "display/picture_decoder.h"

namespace vestrano {
namespace {

void DecodeAllPictures(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < assets::PictureCount; ++i)
      benchmark::DoNotOptimize(DecodePicture(assets::Picture(i)));
  }
}
BENCHMARK(DecodeAllPictures)->Unit(benchmark::kMillisecond);

void DecodeOnePicture(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(DecodePicture(assets::Picture(index)));
}
// The dial face (a 438 x 438 PNG) and one digit cell (a 58 x 92 LZW TIFF).
BENCHMARK(DecodeOnePicture)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vestrano

BENCHMARK_MAIN();
