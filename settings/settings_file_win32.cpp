// Win32 file operations for the settings file: CreateFileA with share modes, ReadFile,
// WriteFile, and FlushFileBuffers with MoveFileExA to put a new file in place of the old one in
// one step. The share mode of the handle held from start-up to exit is what keeps other writers
// out while the clock runs.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "settings/settings_file_platform.h"

namespace vestrano {
namespace {

// Owns one file handle.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (*this) CloseHandle(handle_);
  }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// ReadFile and WriteFile move at most a DWORD at a time.
constexpr DWORD kMaxChunkBytes = 1u << 30;

class Win32HeldFile final : public HeldFile {
 public:
  explicit Win32HeldFile(HANDLE handle) : file_(handle) {}

  std::optional<std::uint64_t> SizeBytes() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.get(), &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
      return std::nullopt;
    }
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN)) return std::nullopt;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kMaxChunkBytes));
    DWORD got = 0;
    if (!ReadFile(file_.get(), buffer.data(), wanted, &got, nullptr)) return std::nullopt;
    return static_cast<std::size_t>(got);
  }

 private:
  FileHandle file_;
};

HANDLE OpenWith(const char* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True when every byte was written.
bool WriteAll(HANDLE file, std::string_view bytes) {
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

// Windows itself refuses to replace a read-only file; Wine run by root does not (it keeps the
// attribute as permission bits, which root may ignore), so the attribute is also checked here.
bool IsReadOnlyFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

ExistingFile OpenExistingFile(const char* path) {
  struct Attempt {
    DWORD access;
    DWORD share;
  };
  constexpr Attempt kAttempts[] = {
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
      {GENERIC_READ, FILE_SHARE_READ},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
  };
  for (const Attempt& attempt : kAttempts) {
    const HANDLE handle = OpenWith(path, attempt.access, attempt.share, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE) return {std::make_unique<Win32HeldFile>(handle), false};
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {nullptr, true};
  }
  return {nullptr, false};
}

void WriteNewFile(const char* path, const char* temporary_path, std::string_view bytes) {
  if (IsReadOnlyFile(path)) return;
  // Shared only with the move below (which opens it for deletion), so that another clock saving
  // at the same moment cannot open it; CREATE_ALWAYS empties one left by an interrupted save.
  const FileHandle temporary(
      OpenWith(temporary_path, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_ALWAYS));
  if (!temporary) return;
  // A rename over the old file happens whole or not at all: when it fails, the old file stays in
  // place. It fails while another program holds the old file open without sharing its deletion
  // (under Wine, while any program holds it open); a second clock that holds it is kept out so.
  if (!WriteAll(temporary.get(), bytes) || !FlushFileBuffers(temporary.get()) ||
      !MoveFileExA(temporary_path, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temporary_path);  // gone when the handle closes
  }
}

}  // namespace vestrano
