// The POSIX stand-in transport: lets the clock and its tests talk to tools/simpeer on Linux.
// Pairs with local_endpoint.h. Supports: server lookup by class (a connectable socket), message
// numbers, a process-local atom table, exclusive POSIX shared memory, sends with a timeout.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "link/link_records.h"
#include "link/link_transport.h"
#include "link/local_endpoint.h"

namespace vestrano {
namespace {

int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Bounds how long a blocking receive on the socket may wait, when that differs from the bound it
// has; false when the system refuses it.
bool SetReceiveTimeout(int fd, std::chrono::milliseconds timeout, std::int64_t& current_us) {
  // A zero timeval would mean "wait for ever": a spent timeout waits one microsecond instead.
  const std::int64_t timeout_us = std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(timeout).count(), 1);
  if (timeout_us == current_us) return true;
  timeval bound{static_cast<time_t>(timeout_us / 1000000),
                static_cast<suseconds_t>(timeout_us % 1000000)};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0) return false;
  current_us = timeout_us;
  return true;
}

// Waits for the answer until the deadline; 0 when it came, an errno otherwise. One blocking
// receive with the socket's own timeout: LinkPoller calls this about a hundred times a second,
// and every millisecond while a press is pending, so there is no separate poll() before it.
int AwaitAnswer(int fd, std::uint32_t timeout_ms, std::int64_t& receive_timeout,
                std::uint32_t& reply) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::chrono::milliseconds left(timeout_ms);
  for (;;) {
    if (!SetReceiveTimeout(fd, left, receive_timeout)) return errno;
    std::array<std::byte, 4> bytes;
    const ssize_t got = recv(fd, bytes.data(), bytes.size(), 0);
    if (got < 0 && errno == EINTR) {
      // The timeout starts again with each receive: what is left of it goes with the next one.
      left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return ETIMEDOUT;
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ETIMEDOUT;
    if (got != static_cast<ssize_t>(bytes.size())) return got < 0 ? errno : ECONNRESET;
    reply = LoadWord32(bytes, 0);
    return 0;
  }
}

class PosixTransport final : public LinkTransport {
 public:
  ~PosixTransport() override {
    for (Server& server : servers_) Disconnect(server);
    for (const auto& [ref, area] : areas_) {
      close(area.fd);
      shm_unlink(area.object_name.c_str());
    }
  }

  ServerWindowRef FindServerWindow(std::string_view window_class) override {
    const std::string path = ServerSocketPath(window_class);
    const int fd = ConnectTo(path);
    if (fd < 0) return 0;
    for (std::size_t i = 0; i < servers_.size(); ++i) {
      if (servers_[i].path == path) {
        Disconnect(servers_[i]);
        servers_[i].fd = fd;
        return i + 1;
      }
    }
    servers_.push_back(Server{path, fd});
    return servers_.size();
  }

  std::uint32_t RegisterMessage(std::string_view text) override { return MessageNumberFor(text); }

  std::uint32_t ProcessId() override { return static_cast<std::uint32_t>(getpid()); }

  std::uint16_t AddAtom(std::string_view name) override {
    if (name.empty() || name.size() > LinkMaxAreaName) return 0;
    for (std::uint32_t atom = 0xC000; atom <= 0xFFFF; ++atom) {
      if (atoms_.emplace(static_cast<std::uint16_t>(atom), std::string(name)).second) {
        return static_cast<std::uint16_t>(atom);
      }
    }
    return 0;
  }

  void DeleteAtom(std::uint16_t atom) override { atoms_.erase(atom); }

  AreaCreation CreateArea(std::string_view name) override {
    const std::string object_name = AreaObjectName(name);
    const int fd = shm_open(object_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {0, errno == EEXIST};
    if (ftruncate(fd, LinkAreaBytes) != 0) {
      close(fd);
      shm_unlink(object_name.c_str());
      return {};
    }
    const AreaMappingRef ref = static_cast<AreaMappingRef>(fd) + 1;
    areas_[ref] = Area{fd, object_name};
    return {ref, false};
  }

  std::byte* MapArea(AreaMappingRef mapping) override {
    const auto it = areas_.find(mapping);
    if (it == areas_.end()) return nullptr;
    void* base = mmap(nullptr, LinkAreaBytes, PROT_READ | PROT_WRITE, MAP_SHARED, it->second.fd, 0);
    return base == MAP_FAILED ? nullptr : static_cast<std::byte*>(base);
  }

  void UnmapArea(std::byte* base) override { munmap(base, LinkAreaBytes); }

  void CloseArea(AreaMappingRef mapping) override {
    const auto it = areas_.find(mapping);
    if (it == areas_.end()) return;
    close(it->second.fd);
    // A Win32 mapping vanishes with its last handle; a POSIX one must be removed by name.
    shm_unlink(it->second.object_name.c_str());
    areas_.erase(it);
  }

  SendOutcome SendToServer(ServerWindowRef window, std::uint32_t message, std::uint16_t atom,
                           std::uint32_t timeout_ms) override {
    const auto atom_it = atoms_.find(atom);
    if (window == 0 || window > servers_.size() || atom_it == atoms_.end()) {
      return {false, 0, EINVAL};
    }
    Server& server = servers_[window - 1];
    if (server.fd < 0) server.fd = ConnectTo(server.path);
    if (server.fd < 0) return {false, 0, static_cast<std::uint32_t>(errno ? errno : ECONNREFUSED)};

    // On the stack: up to a message a millisecond while linked, no allocation each time. AddAtom
    // admits no name longer than LinkMaxAreaName.
    std::array<std::byte, LinkMaxPacket> packet;
    const std::size_t length = 4 + atom_it->second.size();
    StoreWord32(packet, 0, message);
    std::memcpy(packet.data() + 4, atom_it->second.data(), atom_it->second.size());
    if (send(server.fd, packet.data(), length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
      const int error = errno;
      Disconnect(server);
      return {false, 0, static_cast<std::uint32_t>(error)};
    }
    std::uint32_t reply = 0;
    if (const int error = AwaitAnswer(server.fd, timeout_ms, server.receive_timeout_us, reply);
        error != 0) {
      // A late answer must never be taken for the answer to the next message.
      Disconnect(server);
      return {false, 0, static_cast<std::uint32_t>(error)};
    }
    return {true, reply, 0};
  }

  void Pause(std::uint32_t duration_ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms));
  }

 private:
  struct Server {
    std::string path;
    int fd = -1;
    std::int64_t receive_timeout_us = 0;  // the socket's receive bound; 0: none set yet
  };
  struct Area {
    int fd = -1;
    std::string object_name;
  };

  static void Disconnect(Server& server) {
    if (server.fd >= 0) close(server.fd);
    server.fd = -1;
    server.receive_timeout_us = 0;
  }

  std::vector<Server> servers_;
  std::map<std::uint16_t, std::string> atoms_;
  std::map<AreaMappingRef, Area> areas_;
};

}  // namespace

std::unique_ptr<LinkTransport> MakePlatformTransport() {
  return std::make_unique<PosixTransport>();
}

}  // namespace vestrano
