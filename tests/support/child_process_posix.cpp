/*
 * Runs programs for process tests with POSIX calls. ChildProcess forks and execs in its
 * constructor, is polled through WaitForExit, and stores the exit status once, which tells the
 * other methods that the process id is no longer theirs to signal. The window helpers run xwininfo
 * through CommandOutput and pick ids and numbers out of its text.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"

namespace testing {

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::filesystem::path& working_directory,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
  const std::string program_text = program.string();
  const std::string directory_text = working_directory.string();
  pid_ = fork();
  if (pid_ == 0) {
    // On failure the child must end with _exit, which skips the test's exit handlers and buffered
    // output. Since the directory changes first, a relative program path is resolved in the new
    // one.
    if (chdir(directory_text.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execl(program_text.c_str(), program_text.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; Started() is still true then, and the failure shows as exit
    // code 127.
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  // Once the status was collected, the system may give the id to another process, so it must not
  // be killed.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Exit code 3 gives 3; an end by SIGKILL, signal 9, gives -9.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void ChildProcess::Signal(int signal_number) {
  if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

std::string CommandOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit) {
  // xwininfo lists every window with its name, also those without a class (SDL's message box),
  // which xdotool's search skips.
  const std::string needle = " \"" + title + "\":";
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    const std::string tree = CommandOutput("xwininfo -root -tree 2>/dev/null");
    const std::size_t at = tree.find(needle);
    if (at != std::string::npos) {
      // Searching back from the title finds the id in front of it: 0x2600001 "Clock": gives
      // 0x2600001.
      const std::size_t start = tree.rfind("0x", at);
      if (start != std::string::npos) return tree.substr(start, at - start);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return {};
}

int WindowInfo(const std::string& window, const std::string& label) {
  const std::string info = CommandOutput("xwininfo -id " + window);
  std::smatch match;
  if (!std::regex_search(info, match, std::regex("\\s" + label + ":\\s+(-?\\d+)"))) return -99999;
  return std::stoi(match[1]);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace testing
