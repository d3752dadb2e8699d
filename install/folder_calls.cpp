#include "install/folder_calls.h"

#include <cstring>

#ifdef _WIN32
#include <winternl.h>
#endif

#include "base/bounded_text.h"

namespace {

// The widest final path read, in UTF-16 units.
constexpr int kWidePathSize = 1024;

bool StartsWith(const WCHAR* wide, const char* ascii) {
  for (; *ascii; ++wide, ++ascii)
    if (*wide != WCHAR(*ascii)) return false;
  return true;
}

}  // namespace

#ifdef _WIN32

namespace {

// The widest name a folder entry can have, in UTF-16 units.
constexpr int kWideNameSize = 260;

// A bare name in UTF-16; false for a name with a folder part or one that
// does not convert.
bool WideName(const char* name, WCHAR* wide, int capacity, int* length) {
  if (!name[0] || std::strpbrk(name, "\\/:")) return false;
  const int characters = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, capacity);
  if (characters <= 1) return false;
  *length = characters - 1;
  return true;
}

// Taken from ntdll, which every process has loaded before its own code
// runs: the executable imports nothing but kernel32 and the C runtime.
using CreateFileNt = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationNt = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using StatusToError = ULONG(NTAPI*)(NTSTATUS);
using QueryInformationNt = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);

template <typename T>
T NtdllCall(const char* name) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
}

constexpr ULONG kFileInternalInformation = 6;
constexpr ULONG kFileRenameInformation = 10;
constexpr ULONG kCreate = 2;  // FILE_CREATE
constexpr ULONG kOpen = 1;    // FILE_OPEN
constexpr ULONG kDirectoryFile = 0x1;
constexpr ULONG kNonDirectoryFile = 0x40;
constexpr ULONG kSynchronousIo = 0x20;
constexpr ULONG kOpenReparsePoint = 0x200000;

// FILE_RENAME_INFORMATION with room for a bare name.
struct RenameInformation {
  BOOLEAN replaceIfExists;
  HANDLE rootDirectory;
  ULONG fileNameLength;
  WCHAR fileName[kWideNameSize];
};

DWORD ErrorOf(NTSTATUS status) {
  static const auto statusToError = NtdllCall<StatusToError>("RtlNtStatusToDosError");
  const DWORD error = statusToError ? statusToError(status) : ERROR_GEN_FAILURE;
  // One code for a taken name, whichever call found it taken.
  return error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error;
}

}  // namespace

DWORD OpenInFolder(HANDLE folder, const char* name, FolderEntry how, DWORD access, DWORD share, HANDLE* opened,
                   PSECURITY_DESCRIPTOR security) {
  *opened = INVALID_HANDLE_VALUE;
  WCHAR wide[kWideNameSize];
  int length = 0;
  if (!WideName(name, wide, kWideNameSize, &length)) return ERROR_INVALID_NAME;
  static const auto createFile = NtdllCall<CreateFileNt>("NtCreateFile");
  if (!createFile) return ERROR_PROC_NOT_FOUND;
  UNICODE_STRING text;
  text.Buffer = wide;
  text.Length = USHORT(length * sizeof(WCHAR));
  text.MaximumLength = USHORT((length + 1) * sizeof(WCHAR));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, security);
  IO_STATUS_BLOCK status = {};
  HANDLE handle = INVALID_HANDLE_VALUE;
  ULONG options = kSynchronousIo | kOpenReparsePoint;
  if (how == FolderEntry::kCreateFile) options |= kNonDirectoryFile;
  if (how == FolderEntry::kCreateFolder) options |= kDirectoryFile;
  const NTSTATUS result =
      createFile(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr,
                 how == FolderEntry::kCreateFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, share,
                 how == FolderEntry::kOpenExisting ? kOpen : kCreate, options, nullptr, 0);
  if (!NT_SUCCESS(result)) {
    const DWORD error = ErrorOf(result);
    return error == ERROR_PATH_NOT_FOUND && how == FolderEntry::kOpenExisting ? ERROR_FILE_NOT_FOUND : error;
  }
  *opened = handle;
  return 0;
}

DWORD RenameInFolder(HANDLE file, HANDLE folder, const char* name, bool replace) {
  RenameInformation rename = {};
  int length = 0;
  if (!WideName(name, rename.fileName, kWideNameSize, &length)) return ERROR_INVALID_NAME;
  static const auto setInformation = NtdllCall<SetInformationNt>("NtSetInformationFile");
  if (!setInformation) return ERROR_PROC_NOT_FOUND;
  rename.replaceIfExists = replace ? TRUE : FALSE;
  rename.rootDirectory = folder;
  rename.fileNameLength = ULONG(length * sizeof(WCHAR));
  IO_STATUS_BLOCK status = {};
  const NTSTATUS result = setInformation(file, &status, &rename, sizeof rename, kFileRenameInformation);
  return NT_SUCCESS(result) ? 0 : ErrorOf(result);
}

DWORD FileIdOf(HANDLE file, ULONGLONG* id) {
  // The file index alone: GetFileInformationByHandle also asks the volume
  // for its serial number, which costs Wine more than writing a file.
  static const auto query = NtdllCall<QueryInformationNt>("NtQueryInformationFile");
  if (!query) return ERROR_PROC_NOT_FOUND;
  LARGE_INTEGER index = {};
  IO_STATUS_BLOCK status = {};
  const NTSTATUS result = query(file, &status, &index, sizeof index, kFileInternalInformation);
  if (!NT_SUCCESS(result)) return ErrorOf(result);
  *id = ULONGLONG(index.QuadPart);
  return 0;
}

#else

// The native build's platform knows paths only: the entry is reached through
// the folder's path. What it tests is the code around these calls.
namespace {

bool EntryPath(HANDLE folder, const char* name, char* path, size_t capacity) {
  return FinalPathOf(folder, path, capacity) == 0 && AppendText(path, capacity, "\\") &&
         AppendText(path, capacity, name);
}

}  // namespace

DWORD OpenInFolder(HANDLE folder, const char* name, FolderEntry how, DWORD access, DWORD share, HANDLE* opened,
                   PSECURITY_DESCRIPTOR) {
  *opened = INVALID_HANDLE_VALUE;
  char path[kWidePathSize];
  if (!name[0] || std::strpbrk(name, "\\/:")) return ERROR_INVALID_NAME;
  if (!EntryPath(folder, name, path, sizeof path)) return ERROR_FILENAME_EXCED_RANGE;
  if (how == FolderEntry::kCreateFolder) {
    if (!CreateDirectoryA(path, nullptr)) return GetLastError() == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : GetLastError();
    access &= ~DWORD(GENERIC_WRITE);
  }
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (how == FolderEntry::kCreateFile ? 0 : FILE_FLAG_BACKUP_SEMANTICS);
  HANDLE handle = CreateFileA(path, access, share, nullptr, how == FolderEntry::kCreateFile ? CREATE_NEW : OPEN_EXISTING,
                              flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error;
  }
  *opened = handle;
  return 0;
}

DWORD RenameInFolder(HANDLE file, HANDLE folder, const char* name, bool replace) {
  char path[kWidePathSize];
  if (!name[0] || std::strpbrk(name, "\\/:")) return ERROR_INVALID_NAME;
  if (!EntryPath(folder, name, path, sizeof path)) return ERROR_FILENAME_EXCED_RANGE;
  union {
    FILE_RENAME_INFO info;
    BYTE bytes[sizeof(FILE_RENAME_INFO) + kWidePathSize * sizeof(WCHAR)];
  } rename = {};
  const int characters = MultiByteToWideChar(CP_ACP, 0, path, -1, rename.info.FileName, kWidePathSize);
  if (characters <= 0) return GetLastError();
  rename.info.ReplaceIfExists = replace ? TRUE : FALSE;
  rename.info.FileNameLength = DWORD(characters - 1) * sizeof(WCHAR);
  if (SetFileInformationByHandle(file, FileRenameInfo, &rename, sizeof rename)) return 0;
  return GetLastError() == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : GetLastError();
}

DWORD FileIdOf(HANDLE file, ULONGLONG* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return GetLastError();
  *id = (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return 0;
}

#endif

DWORD DisposeOfFile(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) ? 0 : GetLastError();
}

DWORD FileAttributesOf(HANDLE file, DWORD* attributes) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
  *attributes = basic.FileAttributes;
  return 0;
}

DWORD SetFileAttributesOf(HANDLE file, DWORD attributes) {
  // Zero times are left as they are; zero attributes would be too, so a
  // file left with none is given the plain one.
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ? 0 : GetLastError();
}

DWORD FinalPathOf(HANDLE handle, char* path, size_t capacity) {
  WCHAR wide[kWidePathSize];
  const DWORD length = GetFinalPathNameByHandleW(handle, wide, kWidePathSize, FILE_NAME_NORMALIZED);
  if (length == 0) return GetLastError();
  if (length >= DWORD(kWidePathSize)) return ERROR_FILENAME_EXCED_RANGE;
  const WCHAR* plain = wide;
  bool network = false;
  if (StartsWith(wide, "\\\\?\\UNC\\")) {
    plain = wide + 8;
    network = true;
  } else if (StartsWith(wide, "\\\\?\\")) {
    plain = wide + 4;
  }
  char text[kWidePathSize * 3];
  BOOL defaulted = FALSE;
  // No best fit: a full-width letter must not come back as the plain one,
  // which names another entry. UTF-8 spells every name and takes neither
  // the flag nor the question.
  const bool utf8 = GetACP() == CP_UTF8;
  const int bytes = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, plain, -1, text, sizeof text,
                                        nullptr, utf8 ? nullptr : &defaulted);
  if (bytes <= 0) return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
  if (defaulted) return kNameNotSpelled;
  path[0] = '\0';
  if ((network && !AppendText(path, capacity, "\\\\")) || !AppendText(path, capacity, text))
    return ERROR_FILENAME_EXCED_RANGE;
  return 0;
}
