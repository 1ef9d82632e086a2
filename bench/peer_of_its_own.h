// The simpeer a bench measures against: its own, in a new private runtime directory.
#pragma once

#include <cstdio>
#include <memory>

#include "tests/link/peer_process.h"

namespace vestrano::bench {

// A scripted simpeer (`simpeer_path`) in a new private runtime directory, which the link opened
// and the programs started after it reach; nothing, said on standard error, when it did not start.
inline std::unique_ptr<testing::PeerProcess> StartPeerOfItsOwn(const char* simpeer_path) {
  testing::UsePrivateRuntimeDirectory();
  auto peer = testing::PeerProcess::StartReady(simpeer_path, {"--script"});
  if (peer == nullptr) std::fprintf(stderr, "simpeer did not start\n");
  return peer;
}

}  // namespace vestrano::bench
