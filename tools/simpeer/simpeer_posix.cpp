// simpeer on Linux: the simulator peer behind the POSIX stand-in of the link. Listens on the
// class's socket in the runtime directory, answers "FsasmLib:IPC" messages from peers of the same
// user by opening the named shared area and handling its records. Interactive in a terminal
// (raw keys and a status line) or driven line by line with --script.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "link/link_records.h"
#include "link/link_transport.h"
#include "link/local_endpoint.h"
#include "tools/simpeer/simpeer.h"

namespace vestrano {
namespace {

// One thread runs the whole peer: each round of the loop polls the listening socket, standard
// input and the connected clients, then checks for a stop signal and redraws the status line. A
// message names a shared area, which is mapped just long enough for the peer state to handle its
// batch, and the 32-bit answer goes back on the same connection. Keys and script lines change that
// same state between messages, so no lock is needed. Descriptors, the socket's name and the
// terminal mode are each held by an object whose destructor releases them, so leaving the loop
// normally cleans up.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  // The source is left at -1, so a descriptor has one owner and is closed once.
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  // The swap hands the old descriptor to the other object, whose destructor closes it.
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The class's socket, owned for as long as this object lives and removed afterwards.
class ListeningSocket {
 public:
  bool Claim(const std::string& path, std::string& error) {
    sockaddr_un address{};
    // The name needs room for its terminating zero: with a 108-byte sun_path, 107 characters fit
    // and 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
      error = "no usable runtime directory for the socket";
      return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path is refused as not being a
    // socket.
    if (lstat(path.c_str(), &info) == 0) {
      if (!S_ISSOCK(info.st_mode)) {
        error = path + " exists and is not a socket";
        return false;
      }
      // A successful connection proves that a live peer is listening. The name has to be gone
      // before the bind below, which fails on an existing one.
      FileDescriptor probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
      if (connect(probe.get(), raw, sizeof address) == 0) {
        error = "another peer is serving " + path;
        return false;
      }
      unlink(path.c_str());  // left behind by a peer that died
    }
    fd_ = FileDescriptor(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd_.get() < 0 || bind(fd_.get(), raw, sizeof address) != 0 || listen(fd_.get(), 8) != 0) {
      error = "cannot listen on " + path + ": " + std::strerror(errno);
      return false;
    }
    // Set only after success, so a refused claim never removes another peer's socket on
    // destruction.
    path_ = path;
    return true;
  }
  ~ListeningSocket() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  int get() const { return fd_.get(); }

 private:
  FileDescriptor fd_;
  std::string path_;
};

class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    // Keys arrive at once and unechoed. ISIG is left alone, so Ctrl-C can still raise SIGINT for
    // the loop to collect.
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

std::uint32_t ServeBatch(PeerState& peer, std::string_view name) {
  if (!IsAreaName(name)) return 0;
  FileDescriptor fd(shm_open(AreaObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0));
  struct stat info {};
  // Only a whole area of this user's; a shorter object would fault when touched.
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != geteuid() || info.st_size != static_cast<off_t>(LinkAreaBytes)) {
    return 0;
  }
  // MAP_SHARED lets the client see what the batch writes into its area; a private mapping would
  // keep those writes here.
  void* base = mmap(nullptr, LinkAreaBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (base == MAP_FAILED) return 0;
  const std::uint32_t answer =
      peer.HandleBatch(std::span<std::byte>(static_cast<std::byte*>(base), LinkAreaBytes));
  munmap(base, LinkAreaBytes);
  return answer;
}

// One message from a client: false when the connection is to be dropped.
bool ServeClient(PeerState& peer, int fd) {
  // The spare byte exposes oversized packets: one that fills the array is longer than
  // LinkMaxPacket and is answered 0 instead of being handled cut short.
  std::array<std::byte, LinkMaxPacket + 1> packet;
  const ssize_t got = recv(fd, packet.data(), packet.size(), 0);
  if (got <= 0) return false;
  std::uint32_t answer = 0;
  // Four bytes of message number and at least one of name: a 12-byte packet carries an 8-character
  // name. Anything malformed gets the answer 0 but keeps its connection.
  if (got >= 5 && static_cast<std::size_t>(got) <= LinkMaxPacket) {
    if (LoadWord32(packet, 0) == MessageNumberFor("FsasmLib:IPC")) {
      answer = ServeBatch(
          peer, std::string_view(reinterpret_cast<const char*>(packet.data()) + 4, got - 4));
    }
  }
  std::array<std::byte, 4> reply;
  StoreWord32(reply, 0, answer);
  // MSG_NOSIGNAL turns a vanished client into a failed send, which drops it; otherwise SIGPIPE
  // could end the process.
  return send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
}

bool SameUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == geteuid();
}

void Say(const std::string& line) {
  // Flushed per line because stdout to a pipe is block-buffered, and a script waiting for its
  // answer would stall.
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class PeerLoop {
 public:
  PeerLoop(PeerState& peer, int listener) : peer_(peer), listener_(listener) {}

  void Run() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal_number);
    // Blocked signals stay pending until sigtimedwait takes them, so the loop ends normally and
    // the destructors run. The 100 ms poll timeout bounds the wait when nothing else happens.
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    auto second_start = std::chrono::steady_clock::now();
    std::uint64_t messages_then = peer_.Messages();
    std::uint64_t rate = 0;
    while (!quit_) {
      PollOnce();
      const timespec no_wait{0, 0};
      if (sigtimedwait(&stops, nullptr, &no_wait) > 0) quit_ = true;
      const auto now = std::chrono::steady_clock::now();
      if (now - second_start >= std::chrono::seconds(1)) {
        // The count's growth since the last sample, taken once at least a second has passed: from
        // 5000 to 5400 messages shows 400.
        rate = peer_.Messages() - messages_then;
        messages_then = peer_.Messages();
        second_start = now;
      }
      if (!peer_.Options().script) {
        std::fprintf(stdout, "\r%s\x1b[K", peer_.StatusLine(rate).c_str());
        std::fflush(stdout);
      }
    }
    if (!peer_.Options().script) std::fputs("\n", stdout);
  }

 private:
  void PollOnce() {
    std::vector<pollfd> entries;
    entries.push_back({listener_, POLLIN, 0});
    // poll ignores an entry of -1, so closed input stops waking the loop while clients still start
    // at index 2.
    entries.push_back({stdin_open_ ? STDIN_FILENO : -1, POLLIN, 0});
    for (const FileDescriptor& client : clients_) {
      // While hanging, messages wait unread; a client that gives up still shows as hung up.
      entries.push_back({client.get(), static_cast<short>(peer_.Hanging() ? 0 : POLLIN), 0});
    }
    if (poll(entries.data(), entries.size(), 100) <= 0) return;
    if (entries[1].revents != 0) ReadInput();
    std::vector<FileDescriptor> kept;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      const short events = entries[i + 2].revents;
      // Pending input goes first, so a message sent just before a hang-up is still read; the
      // closed connection is dropped in a later round.
      const bool drop = (events & POLLIN) != 0 ? !ServeClient(peer_, clients_[i].get())
                                               : (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      if (!drop) kept.push_back(std::move(clients_[i]));
    }
    clients_ = std::move(kept);
    // Accepting comes last because a client added earlier would have no entry at its index plus 2.
    if ((entries[0].revents & POLLIN) != 0) Accept();
  }

  void Accept() {
    FileDescriptor client(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.get() >= 0 && SameUser(client.get())) clients_.push_back(std::move(client));
  }

  void ReadInput() {
    char chunk[512];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      stdin_open_ = false;
      if (peer_.Options().script) quit_ = true;  // the script has ended
      return;
    }
    for (ssize_t i = 0; i < got && !quit_; ++i) {
      if (!peer_.Options().script) {
        quit_ = !peer_.HandleKey(chunk[i]);
      } else if (chunk[i] == '\n') {
        Say(peer_.RunCommand(pending_line_, quit_));
        pending_line_.clear();
      } else if (pending_line_.size() < 4096) {
        pending_line_ += chunk[i];
      }
    }
  }

  PeerState& peer_;
  int listener_;
  std::vector<FileDescriptor> clients_;
  std::string pending_line_;
  bool stdin_open_ = true;
  bool quit_ = false;
};

}  // namespace

int RunPeer(const PeerOptions& options) {
  ListeningSocket listener;
  std::string error;
  if (!listener.Claim(ServerSocketPath(options.window_class), error)) {
    std::fprintf(stderr, "simpeer: %s\n", error.c_str());
    return 1;
  }
  // Said only once the socket is listening, so a script may connect right away; its connection
  // waits in the backlog until the loop accepts it.
  if (options.script) Say("ready");
  PeerState peer(options);
  std::optional<RawTerminal> terminal;
  if (!options.script) terminal.emplace();
  PeerLoop(peer, listener.get()).Run();
  return 0;
}

}  // namespace vestrano
