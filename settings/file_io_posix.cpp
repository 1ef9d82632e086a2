// Reading and writing an open settings file on POSIX with pread(2), pwrite(2), ftruncate(2) and
// fsync(2); a read or write a signal interrupts is taken again.
#include "settings/file_io_posix.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

#include "settings/in_place_text.h"

namespace vestrano {

// The whole contents of an open file, or nothing when it cannot be read.
std::optional<std::string> ReadAll(int fd) {
  std::string contents;
  std::array<char, 4096> piece;
  for (;;) {
    const ssize_t got = pread(fd, piece.data(), piece.size(), static_cast<off_t>(contents.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return contents;
    contents.append(piece.data(), static_cast<std::size_t>(got));
  }
}

// Writes `bytes` at `offset` in one call (more only when the system takes part of it).
bool WriteAt(int fd, std::string_view bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Writes the new text over the old file itself (`old` its contents) so that its old bytes survive
// any failure, and every key a process ended between two calls would find has its old or its new
// value: the file is first made large enough with line breaks at its end, which the reader skips
// (a full disk or a quota refuses here, before anything is overwritten); then the new text, with
// line breaks over what is left of the old one, is written from the start in one call; then the
// file is cut to the new length and flushed. When any step fails the old bytes are put back the
// same way.
SaveOutcome WriteInPlace(int fd, std::string_view old, std::string_view bytes) {
  const std::size_t covered = std::max(old.size(), bytes.size());
  const auto old_size = static_cast<off_t>(old.size());
  if (bytes.size() > old.size() && !WriteAt(fd, LineBreaks(covered - old.size()), old.size())) {
    [[maybe_unused]] const int ignored = ftruncate(fd, old_size);
    return SaveOutcome::Failed;
  }
  if (WriteAt(fd, Covering(bytes, covered), 0) &&
      ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0) {
    return SaveOutcome::Saved;
  }
  // Best effort: what a size limit refused to write was never overwritten either.
  WriteAt(fd, Covering(old, covered), 0);
  [[maybe_unused]] const int cut = ftruncate(fd, old_size);
  fsync(fd);
  return SaveOutcome::Failed;
}

}  // namespace vestrano
