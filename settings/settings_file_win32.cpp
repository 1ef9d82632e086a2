// Win32 file operations for the settings file: CreateFileA with share modes, and a new file
// flushed with FlushFileBuffers and put in place of the old one in one step by a rename through
// its own handle (the bytes are read and written in file_io_win32.cpp). The share mode of the
// handle held from start-up to exit is what keeps other writers out while the clock runs.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/file_handle_win32.h"
#include "settings/file_io_win32.h"
#include "settings/file_names_win32.h"
#include "settings/replace_retry.h"
#include "settings/save_plan.h"
#include "settings/settings_file_platform.h"

namespace vestrano {
namespace {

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

// What the settings file's name holds before a save.
struct OldFile {
  bool absent = false;
  bool replaceable = false;          // a file, not read-only
  WIN32_FILE_ATTRIBUTE_DATA data{};  // of the name itself: of the link, where it is one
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

// The temporary file, made anew: whatever lies at its name (left by an interrupted save, or
// planted) is deleted first, a link itself and not its target, also a read-only one; then the
// file is created only where nothing is. CREATE_NEW never opens an existing file, so neither a
// link's target nor a file with another owner or access list can become the new file, and
// FILE_FLAG_OPEN_REPARSE_POINT keeps a link made in between from being followed. Shared with no
// one, so that another clock saving at the same moment cannot open it. DELETE lets it be renamed
// and deleted through this handle, also in a folder where the user may create files but not
// delete them (the creator of a file gets the access it asks for); WRITE_DAC lets it take the
// old file's security. Nothing when the name cannot be cleared (a folder holds it, or the
// folder does not allow it).
HANDLE MakeTemporary(const char* path) {
  if (!DeleteFileA(path) && GetLastError() == ERROR_ACCESS_DENIED &&
      SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL)) {
    DeleteFileA(path);
  }
  return CreateFileA(path, GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A rename needs only the right to delete the old file, so a file whose access list does not
// let the user write it would still be replaced. It must open for writing, sharing everything so
// that only its access list can refuse; a program that holds it refuses with a sharing
// violation, which the rename below waits out or the in-place write meets.
SaveOutcome MayWriteOldFile(const char* path) {
  const FileHandle file(OpenWith(
      path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
  if (file || GetLastError() == ERROR_SHARING_VIOLATION) return SaveOutcome::Saved;
  return SaveOutcome::NotWritable;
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

// The settings file as it is now, read by a reader that shares everything (so that only a
// program that keeps readers out refuses it): its contents, nothing when there is none, or the
// outcome of a save that must not go on.
struct FileNow {
  std::optional<std::string> contents;
  SaveOutcome outcome = SaveOutcome::Saved;
};

FileNow ReadFileNow(const char* path) {
  const FileHandle file(OpenWith(
      path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {std::nullopt, IsBusy(error) && error != ERROR_ACCESS_DENIED ? SaveOutcome::InUse
                                                                        : SaveOutcome::KeptUnread};
  }
  FileNow now{ReadAll(file.get())};
  if (!now.contents) now.outcome = SaveOutcome::KeptUnread;
  return now;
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

namespace {

// What the save finds of the old file: whether it may be written, and its contents, read now.
OldFileFact LookAtAndRead(const char* path, const OldFile& old,
                          std::optional<std::string>& contents) {
  if (!old.absent && (!old.replaceable || MayWriteOldFile(path) != SaveOutcome::Saved)) {
    return OldFileFact::NotWritable;
  }
  FileNow now = ReadFileNow(path);
  if (now.outcome == SaveOutcome::InUse) return OldFileFact::InUse;
  if (now.outcome != SaveOutcome::Saved) return OldFileFact::Unreadable;
  contents = std::move(now.contents);
  return contents ? OldFileFact::Readable : OldFileFact::Absent;
}

StepFact Fact(bool done) { return done ? StepFact::Done : StepFact::Failed; }

// A new file on its way to the old one's place.
struct NewFile {
  const char* path;
  const char* temporary_path;
  const OldFile& old;
  std::string_view bytes;
  std::unique_ptr<FileHandle> temporary;

  // Takes the first step not yet tried, and records how it went. The old file's attributes go to
  // the new one after its text: writing would set the archive flag again.
  void TakeNextStep(SaveFacts& facts) {
    if (facts.temporary == StepFact::NotTried) {
      temporary = std::make_unique<FileHandle>(MakeTemporary(temporary_path));
      facts.temporary = Fact(static_cast<bool>(*temporary));
    } else if (facts.written == StepFact::NotTried) {
      facts.written =
          Fact(WriteAt(temporary->get(), bytes, 0) && FlushFileBuffers(temporary->get()));
    } else if (facts.owner_and_mode == StepFact::NotTried) {
      // Best effort: a failure leaves the new file with its folder's defaults, as a plain rename
      // would.
      if (facts.old_file == OldFileFact::Readable) {
        TakeAttributesAndSecurity(temporary->get(), path, old);
      }
      facts.owner_and_mode = StepFact::Done;
    } else if (facts.renamed == StepFact::NotTried) {
      // A rename over the old file happens whole or not at all: when it fails, the old file stays
      // in place. It is refused while another program has the old file open without sharing its
      // deletion (under Wine, while any program has it open): retried for a moment, as scanners
      // and indexers open it briefly; a second clock, which holds it for its whole run, is kept
      // out.
      facts.renamed = Fact(ReplaceRetryingWhileBusy(
          [&] { return RenameThroughHandle(temporary->get(), path); },
          [](std::chrono::milliseconds pause) { Sleep(static_cast<DWORD>(pause.count())); }));
    } else {
      // The file system keeps its own journal of the rename: there is no folder to flush.
      facts.folder_flushed = StepFact::Done;
    }
  }

  // Deletes the temporary, unless it has taken the file's name.
  void RemoveTemporary(const SaveFacts& facts) const {
    if (temporary && *temporary && facts.renamed != StepFact::Done) {
      DeleteThroughHandle(temporary->get());
    }
  }
};

}  // namespace

// Gathers the facts and carries out the save's plan (save_plan.h) step by step.
SaveOutcome WriteNewFile(const char* path, const char* temporary_path, const TextFromFile& text) {
  const OldFile old = LookAtOldFile(path);
  std::optional<std::string> contents;
  SaveFacts facts;
  facts.old_file = LookAtAndRead(path, old, contents);
  if (facts.old_file == OldFileFact::Readable) {
    facts.other_names = HasOtherNames(path);
    facts.name_is_link = NameIsLink(path, old.data.dwFileAttributes);
  }
  const SavePlan first = PlanSave(facts);
  if (first.action == SaveAction::Stop) return first.outcome;
  NewFile new_file{path, temporary_path, old, {}, nullptr};
  std::string bytes;
  if (first.action == SaveAction::NextStep) {
    bytes = text(contents);
    new_file.bytes = bytes;
  }
  for (;;) {
    const SavePlan plan = PlanSave(facts);
    if (plan.action == SaveAction::NextStep) {
      new_file.TakeNextStep(facts);
      continue;
    }
    new_file.RemoveTemporary(facts);
    // Read again and written under a handle that keeps other writers out.
    if (plan.action == SaveAction::WriteInPlace) return ReadAndWriteInPlace(path, text);
    return plan.outcome;
  }
}

}  // namespace vestrano
