// simpeer's entry: the options, then the platform's peer loop.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "tools/simpeer/simpeer.h"

int main(int argc, char** argv) {
  vestrano::PeerOptions options;
  std::string error;
  const std::span<char* const> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  for (const std::string_view arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n", vestrano::PeerBanner().c_str());
      std::fputs(vestrano::PeerUsage().c_str(), stdout);
      return 0;
    }
  }
  if (!vestrano::ParsePeerOptions(args, options, error)) {
    std::fprintf(stderr, "simpeer: %s\n%s", error.c_str(), vestrano::PeerUsage().c_str());
    return 2;
  }
  // A script reads "ready" as the first line, so the banner is for people only.
  if (!options.script) {
    std::printf("%s\n", vestrano::PeerBanner().c_str());
    std::fflush(stdout);
  }
  return vestrano::RunPeer(options);
}
