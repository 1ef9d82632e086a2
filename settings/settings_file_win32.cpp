// Win32 file operations for the settings file: CreateFileA with share modes, ReadFile,
// WriteFile, and FlushFileBuffers with a rename through the new file's own handle to put it in
// place of the old one in one step. The share mode of the handle held from start-up to exit is
// what keeps other writers out while the clock runs.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/replace_retry.h"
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

// What the settings file's name holds before a save.
struct OldFile {
  bool absent = false;
  bool replaceable = false;  // a file, not read-only
  WIN32_FILE_ATTRIBUTE_DATA data{};
};

// Windows itself refuses to replace a read-only file; Wine run by root does not (it keeps the
// attribute as permission bits, which root may ignore), so the attribute is also checked here.
OldFile LookAtOldFile(const char* path) {
  OldFile old;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &old.data)) {
    const DWORD error = GetLastError();
    old.absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return old;
  }
  old.replaceable =
      (old.data.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  return old;
}

// The temporary file, shared with no one, so that another clock saving at the same moment cannot
// open it. DELETE lets it be renamed and deleted through this handle, also in a folder where the
// user may create files but not delete them (the creator of a file gets the access it asks for);
// WRITE_DAC lets it take the old file's security. CREATE_ALWAYS empties one left by an
// interrupted save; one it cannot open (another user's, hidden or read-only) is removed where
// the folder allows and made anew. A directory of that name stays: no temporary then.
HANDLE CreateTemporary(const char* path) {
  constexpr DWORD kAccess = GENERIC_WRITE | DELETE | WRITE_DAC;
  HANDLE file = OpenWith(path, kAccess, 0, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED &&
      SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL) && DeleteFileA(path)) {
    file = OpenWith(path, kAccess, 0, CREATE_NEW);
  }
  return file;
}

// Gives the new file what a replace that preserves them keeps of the old one: its attributes
// (hidden, system, archive, not indexed), its creation time and its access control list. A
// failure leaves the new file with its folder's defaults, as a plain rename would.
void TakeAttributesAndSecurity(HANDLE temporary, const char* path, const OldFile& old) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic{};  // zero times: unchanged
  basic.CreationTime.LowPart = old.data.ftCreationTime.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(old.data.ftCreationTime.dwHighDateTime);
  const DWORD kept = old.data.dwFileAttributes & kKept;
  basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(temporary, FileBasicInfo, &basic, sizeof basic);

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, LocalFree);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return;
  const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED) != 0
                                              ? PROTECTED_DACL_SECURITY_INFORMATION
                                              : UNPROTECTED_DACL_SECURITY_INFORMATION;
  SetSecurityInfo(temporary, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection, nullptr,
                  nullptr, dacl, nullptr);
}

// Another program has the file open for a moment (or holds it: another clock).
bool IsBusy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

// Renames the open file to `path` (a name in the same folder), over a file of that name.
ReplaceOutcome RenameThroughHandle(HANDLE file, const char* path) {
  const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);  // with the NUL
  if (length <= 0) return ReplaceOutcome::Failed;
  const std::size_t name_bytes = static_cast<std::size_t>(length) * sizeof(WCHAR);
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes - sizeof(WCHAR));
  MultiByteToWideChar(CP_ACP, 0, path, -1, info->FileName, length);
  if (SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
    return ReplaceOutcome::Done;
  }
  return IsBusy(GetLastError()) ? ReplaceOutcome::Busy : ReplaceOutcome::Failed;
}

// Marks the open file for deletion when its handle closes.
void DeleteThroughHandle(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Writes the new text over the old file itself, flushed. Used only where no new file can take
// the old one's place: no temporary can be made beside it (an administrator granted the user
// Modify on the file only), or the rename stays refused. The trade-off: a failure or a power cut
// in the middle of this write leaves the file cut short, where the rename leaves either the old
// or the new file whole. Shared with readers only, as the held file was: a program that holds
// the file for writing, or another clock, keeps this out too.
void WriteInPlace(const char* path, std::string_view bytes) {
  const FileHandle file(OpenWith(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  if (file && SetEndOfFile(file.get()) && WriteAll(file.get(), bytes)) {
    FlushFileBuffers(file.get());
  }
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
  const OldFile old = LookAtOldFile(path);
  if (!old.absent && !old.replaceable) return;
  const FileHandle temporary(CreateTemporary(temporary_path));
  if (!temporary) {
    if (!old.absent) WriteInPlace(path, bytes);
    return;
  }
  if (!WriteAll(temporary.get(), bytes) || !FlushFileBuffers(temporary.get())) {
    DeleteThroughHandle(temporary.get());
    return;
  }
  if (!old.absent) TakeAttributesAndSecurity(temporary.get(), path, old);
  // A rename over the old file happens whole or not at all: when it fails, the old file stays in
  // place. It is refused while another program has the old file open without sharing its
  // deletion (under Wine, while any program has it open): retried for a moment, as scanners and
  // indexers open it briefly; a second clock, which holds it for its whole run, is kept out.
  const bool renamed = ReplaceRetryingWhileBusy(
      [&] { return RenameThroughHandle(temporary.get(), path); },
      [](std::chrono::milliseconds pause) { Sleep(static_cast<DWORD>(pause.count())); });
  if (renamed) return;
  DeleteThroughHandle(temporary.get());
  if (!old.absent) WriteInPlace(path, bytes);
}

}  // namespace vestrano
