/*
 * Runs a child program with its standard input and output on two pipes and talks to it line by
 * line. Start makes the pipes and the child; SendLine writes to one pipe, and ReadLine collects
 * from the other into buffered_, where bytes after a newline wait for the next call. Wait reaps
 * the child and stores its code in exit_code_, which Wait and Kill look at first, so a reaped
 * process id is not used again. The free functions handle the runtime directory, shared-memory
 * objects and paths.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/link/peer_process.h"

namespace vestrano::testing {

std::unique_ptr<PeerProcess> PeerProcess::Start(const std::string& program,
                                                const std::vector<std::string>& args) {
  int to_child[2];
  int from_child[2];
  // Close-on-exec drops these four descriptors at execv. Without it the child would hold the write
  // end of its own input and never see that input end.
  if (pipe2(to_child, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return nullptr;
  }
  // Built before fork, so the child has nothing to allocate. The pointers lead into program and
  // args.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 do not carry close-on-exec, so descriptors 0 and 1 survive execv.
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    // Reached when execv fails: the parent still gets a process, and Wait reports 127. _exit skips
    // the exit handlers and stream buffers copied from the parent.
    _exit(127);
  }
  close(to_child[0]);
  // While the parent held this write end, ReadLine could not see the child's output end.
  close(from_child[1]);
  if (pid < 0) {
    close(to_child[1]);
    close(from_child[0]);
    return nullptr;
  }
  std::unique_ptr<PeerProcess> process(new PeerProcess());
  process->pid_ = pid;
  process->input_ = to_child[1];
  process->output_ = from_child[0];
  return process;
}

PeerProcess::~PeerProcess() {
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (!Wait(std::chrono::seconds(5))) Kill();
  if (output_ >= 0) close(output_);
}

bool PeerProcess::SendLine(const std::string& line) {
  const std::string text = line + "\n";
  return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::unique_ptr<PeerProcess> PeerProcess::StartReady(const std::string& program,
                                                     const std::vector<std::string>& args,
                                                     std::chrono::milliseconds limit) {
  auto peer = Start(program, args);
  // A timeout or ended output gives nothing, which also differs from "ready"; the destructor then
  // ends the child.
  if (peer == nullptr || peer->ReadLine(limit) != "ready") return nullptr;
  return peer;
}

std::optional<std::string> PeerProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The buffer comes before the clock, so a line already received is returned even with a limit
    // of zero. From "ok\nby" it returns "ok" and keeps "by".
    if (const auto newline = buffered_.find('\n'); newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd entry{output_, POLLIN, 0};
    // Timeout and interruption both go round again; the deadline decides.
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> PeerProcess::Ask(const std::string& line) {
  if (!SendLine(line)) return std::nullopt;
  return ReadLine(std::chrono::seconds(10));
}

std::optional<int> PeerProcess::Wait(std::chrono::milliseconds limit) {
  if (exit_code_) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Death by a signal is told as 128 plus its number: SIGKILL, 9, gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void PeerProcess::Kill() {
  if (exit_code_) return;
  kill(pid_, SIGKILL);
  Wait(std::chrono::seconds(10));
}

std::string UsePrivateRuntimeDirectory() {
  char pattern[] = "/tmp/vestrano-link-test-XXXXXX";
  // mkdtemp fills in the X's in place, hence the writable array.
  const char* directory = mkdtemp(pattern);
  if (directory == nullptr) return {};
  setenv("XDG_RUNTIME_DIR", directory, 1);
  return directory;
}

bool SharedObjectExists(const std::string& object_name) {
  const int fd = shm_open(object_name.c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool CreateSharedObject(const std::string& object_name) {
  // O_EXCL makes an existing name a failure, so true means this call created the object. It
  // outlasts the close, until it is unlinked.
  const int fd = shm_open(object_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void RemoveSharedObject(const std::string& object_name) { shm_unlink(object_name.c_str()); }

bool PathExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

void RemoveDirectory(const std::string& path) { rmdir(path.c_str()); }

unsigned CurrentProcessId() { return static_cast<unsigned>(getpid()); }

}  // namespace vestrano::testing
