// Reading and writing the settings file's bytes on Windows: ReadFile, WriteFile, SetEndOfFile
// and FlushFileBuffers on a handle, the file pointer set before each read and write.
#include "settings/file_io_win32.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "settings/file_handle_win32.h"
#include "settings/in_place_text.h"

namespace vestrano {
namespace {

// Moves the file pointer to `offset`.
bool SeekTo(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

// Sets the end of the file at `size` bytes, growing it (the disk's space is taken now) or
// cutting it.
bool SetEndAt(HANDLE file, std::uint64_t size) {
  return SeekTo(file, size) && SetEndOfFile(file) != 0;
}

// Writes the new text over the old file itself (`old` its contents) so that its old bytes survive
// any failure, and every key a process ended between two calls would find has its old or its new
// value: the file is first made large enough with line breaks at its end, which the reader skips
// (a full disk or a quota refuses here, before anything is overwritten); then the new text, with
// line breaks over what is left of the old one, is written from the start in one call; then the
// file is cut to the new length and flushed. When any step fails the old bytes are put back the
// same way.
SaveOutcome WriteInPlace(HANDLE file, std::string_view old, std::string_view bytes) {
  const std::size_t covered = std::max(old.size(), bytes.size());
  if (bytes.size() > old.size() && !WriteAt(file, LineBreaks(covered - old.size()), old.size())) {
    SetEndAt(file, old.size());
    return SaveOutcome::Failed;
  }
  if (WriteAt(file, Covering(bytes, covered), 0) && SetEndAt(file, bytes.size()) &&
      FlushFileBuffers(file)) {
    return SaveOutcome::Saved;
  }
  WriteAt(file, Covering(old, covered), 0);  // best effort
  SetEndAt(file, old.size());
  FlushFileBuffers(file);
  return SaveOutcome::Failed;
}

// The old file opened to be written in place: shared with readers only, as the held file was, so
// that a program that holds the file for writing, or another clock, keeps this out too, and no
// one writes it between its reading and its writing. Through a link, the file it leads to.
SaveOutcome OpenInPlace(const char* path, std::unique_ptr<FileHandle>& file) {
  file = std::make_unique<FileHandle>(
      OpenWith(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  if (*file) return SaveOutcome::Saved;
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? SaveOutcome::InUse
                                                                           : SaveOutcome::Failed;
}

}  // namespace

HANDLE OpenWith(const char* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Writes `bytes` at `offset` in one call (more only when the system takes part of it).
bool WriteAt(HANDLE file, std::string_view bytes, std::uint64_t offset) {
  if (!SeekTo(file, offset)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD wanted =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kMaxChunkBytes));
    DWORD put = 0;
    if (!WriteFile(file, bytes.data() + done, wanted, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// The whole contents of an open file, or nothing when it cannot be read.
std::optional<std::string> ReadAll(HANDLE file) {
  if (!SeekTo(file, 0)) return std::nullopt;
  std::string contents;
  char piece[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, piece, sizeof piece, &got, nullptr)) return std::nullopt;
    if (got == 0) return contents;
    contents.append(piece, got);
  }
}

// Reads the old file and writes it in place with the text made of it.
SaveOutcome ReadAndWriteInPlace(const char* path, const TextFromFile& text) {
  std::unique_ptr<FileHandle> file;
  if (const SaveOutcome opened = OpenInPlace(path, file); opened != SaveOutcome::Saved) {
    return opened;
  }
  const std::optional<std::string> old = ReadAll(file->get());
  if (!old) return SaveOutcome::KeptUnread;
  return WriteInPlace(file->get(), *old, text(*old));
}

}  // namespace vestrano
