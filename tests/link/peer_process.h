// Running the simulator peer as another process for the link's process tests: its standard input
// and output are pipes, its runtime directory a private temporary one.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vestrano::testing {

class PeerProcess {
 public:
  // Starts program with args; nullptr when it cannot be started.
  static std::unique_ptr<PeerProcess> Start(const std::string& program,
                                            const std::vector<std::string>& args);
  // Starts program with args and waits for its first line to be "ready", as simpeer's script
  // mode says once it serves; nullptr when it cannot be started or does not say so in time.
  static std::unique_ptr<PeerProcess> StartReady(
      const std::string& program, const std::vector<std::string>& args,
      std::chrono::milliseconds limit = std::chrono::seconds(10));
  ~PeerProcess();  // closes its input, waits a moment, then kills it
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool SendLine(const std::string& line);
  // The next line of its output without the newline, or nothing within the limit.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
  // One command, one answer.
  std::optional<std::string> Ask(const std::string& line);
  // Its exit code once it has ended within the limit, otherwise nothing.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  void Kill();
  // Its process id, for measuring it from outside.
  int Pid() const { return pid_; }

 private:
  PeerProcess() = default;
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
  std::optional<int> exit_code_;
};

// Points XDG_RUNTIME_DIR of this process (and so of the peers it starts) at a new private
// directory and returns it.
std::string UsePrivateRuntimeDirectory();
// Whether a POSIX shared-memory object of that name exists.
bool SharedObjectExists(const std::string& object_name);
// Creates one (someone else's area, as far as the client can tell); false if it could not.
bool CreateSharedObject(const std::string& object_name);
void RemoveSharedObject(const std::string& object_name);
bool PathExists(const std::string& path);
// Removes an empty directory.
void RemoveDirectory(const std::string& path);
unsigned CurrentProcessId();

}  // namespace vestrano::testing
