// Starting the program under test as a child process, and running X tools, for process tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing {

class ChildProcess {
 public:
  // Starts `program` with no arguments in `working_directory`, with `environment` added to the
  // test's own.
  ChildProcess(const std::filesystem::path& program, const std::filesystem::path& working_directory,
               const std::vector<std::pair<std::string, std::string>>& environment = {});
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  int Pid() const { return pid_; }

  // The exit code once the child has ended within `limit`; -N when signal N ended it; nothing
  // when it still runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);

  void Signal(int signal_number);

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

// Runs a shell command and returns what it printed on standard output.
std::string CommandOutput(const std::string& command);

// Polls the X window tree until a window named exactly `title` turns up or `limit` passes; its
// id (0x...), or empty.
std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit);

// xwininfo's value for one label of window `window` (e.g. "Absolute upper-left X"); -99999 when
// it gives none.
int WindowInfo(const std::string& window, const std::string& label);

// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testing
