// Drive C: on a host folder. Paths are normalised the way the platform's
// ANSI file calls do it (either slash, "." and "..", trailing dots and
// blanks, the length limits of a MAX_PATH buffer) and names are matched
// without regard to case. Other drives and network paths do not exist.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/native/native_internal.h"
#include "platform/native/native_sandbox.h"

namespace {

constexpr size_t kAnsiPathLimit = MAX_PATH - 1;  // longer texts do not convert
constexpr size_t kFolderPathLimit = MAX_PATH - 2;  // room for a backslash and the NUL

// What a HANDLE from CreateFileA points to: allocated with new, entered in State().files and
// deleted by CloseHandle. The handle value is the pointer itself, and FileOf only accepts pointers
// found in that set.
struct OpenFile {
  int fd;
  // Set when the file is opened and changed only by a rename through SetFileInformationByHandle.
  // SharingConflict and HeldAgainstDelete compare this string, so the case-insensitive lookup in
  // HostOf has to give one spelling for one file.
  std::string host;  // as opened; HostNow says where it is now
  // Access and share flags as passed to CreateFileA. They are kept for the sharing checks and for
  // the access tests in WriteFile, ReadFile, FlushFileBuffers and SetFileInformationByHandle.
  DWORD access;
  DWORD share;
  bool folder;
  // Set or cleared through FileDispositionInfo and acted on only in CloseHandle.
  bool deleteOnClose;
};

// Read-only, as the attribute is kept here: the owner may not write.
bool ReadOnly(int fd) {
  // SetFileAttributesA and SetFileInformationByHandle map read-only to mode 0400 and writable to
  // 0600, so the owner's write bit carries the attribute. A failing fstat reads as not read-only.
  struct stat st;
  return fstat(fd, &st) == 0 && !(st.st_mode & S_IWUSR);
}

// Access rights as the sharing rules see them: reading, writing, deleting.
bool Reads(DWORD access) { return access & (GENERIC_READ | FILE_LIST_DIRECTORY); }
// Only these two rights count as writing. DELETE is tested on its own in SharingConflict, and
// rights such as FILE_WRITE_ATTRIBUTES count as neither reading nor writing.
bool Writes(DWORD access) { return access & (GENERIC_WRITE | FILE_ADD_FILE); }

struct Sandbox {
  std::string root;  // host folder holding the drive
  std::string drive;  // root + "/c"
  std::vector<std::string> current;  // components of the current folder below C:\ .
  std::vector<std::string> changes;
  std::set<OpenFile*> files;
};

// Built on the first call, since root is empty only then. The parent folder comes from an
// environment variable, then TMPDIR, then /tmp. The process aborts if the temporary folder cannot
// be made.
Sandbox& State() {
  static Sandbox sandbox;
  if (sandbox.root.empty()) {
    const char* parent = std::getenv("QUENWOLD_SANDBOX_PARENT");
    if (!parent || !*parent) parent = std::getenv("TMPDIR");
    std::string pattern = std::string(parent && *parent ? parent : "/tmp") + "/quenwold-drive.XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable char buffer and not the
    // string's const data.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) std::abort();
    sandbox.root = buffer.data();
    sandbox.drive = sandbox.root + "/c";
    mkdir(sandbox.drive.c_str(), 0700);
    // Calls State() again at exit; root is already set by then, so the folder is not made anew.
    // remove_all deletes the whole root, drive included.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(State().root, ignored);
    });
  }
  return sandbox;
}

// Bytes below 32 and <>:"|?* are refused. Slashes are split off before this test, so a colon
// anywhere but in the drive prefix makes the name invalid.
bool IsInvalidNameChar(unsigned char c) { return c < 32 || std::strchr("<>:\"|?*", c) != nullptr; }

// The components of an absolute path on C:, or an error code.
DWORD Normalise(const char* path, std::vector<std::string>* parts) {
  if (!path) return ERROR_INVALID_PARAMETER;
  const size_t length = std::strlen(path);
  // An empty text fails with ERROR_PATH_NOT_FOUND. The length limit is checked on the raw text,
  // before any ".." or doubled separator shortens it.
  if (length == 0) return ERROR_PATH_NOT_FOUND;
  if (length > kAnsiPathLimit) return ERROR_FILENAME_EXCED_RANGE;
  std::string text(path);
  for (char& c : text)
    if (c == '/') c = '\\';
  // Two leading separators begin a network or device path, such as \\server\share or \\?\C:\x;
  // both are refused here.
  if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') return ERROR_BAD_PATHNAME;

  Sandbox& sandbox = State();
  size_t rest = 0;
  // The drive letter is compared after upper-casing, so "c:" is accepted and "D:" is not found.
  // "C:" without a backslash after it continues from the current folder: with current {a}, "C:b"
  // gives {a, b}.
  if (text.size() >= 2 && text[1] == ':') {
    if (native::Upper1252(static_cast<unsigned char>(text[0])) != 'C') return ERROR_PATH_NOT_FOUND;
    rest = 2;
    if (text.size() > 2 && text[2] == '\\')
      parts->clear();
    else
      *parts = sandbox.current;
  } else if (text[0] == '\\') {
    // A leading backslash starts at the root of C:.
    parts->clear();
  } else {
    *parts = sandbox.current;
  }

  // Decides below whether the final name gets the full trimming of dots and blanks.
  const bool endsWithSeparator = text.back() == '\\';
  size_t start = rest;
  // Using <= lets the loop read the name after the last backslash. When the text ends in a
  // backslash, the last pass sees an empty name and skips it.
  while (start <= text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    std::string segment = text.substr(start, end - start);
    const bool last = end == text.size();
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." at the root stays at the root, so "C:\..\x" gives {x}.
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    // A final name loses all trailing dots and blanks: "file. ." becomes "file". An inner name, or
    // a final one followed by a backslash, loses one dot only and keeps its blanks, so "a..\b"
    // gives {a., b}.
    if (last && !endsWithSeparator) {
      while (!segment.empty() && (segment.back() == '.' || segment.back() == ' ')) segment.pop_back();
    } else if (segment.back() == '.') {
      segment.pop_back();  // only the last dot of an inner folder name
    }
    // A name of dots and blanks alone can trim to nothing, as ". " does, and then adds no level.
    if (segment.empty()) continue;
    // "..." left as ".." is no name a folder can have; never a way up.
    if (segment == "." || segment == "..") return ERROR_INVALID_NAME;
    for (char c : segment)
      if (IsInvalidNameChar(static_cast<unsigned char>(c))) return ERROR_INVALID_NAME;
    parts->push_back(segment);
  }
  return ERROR_SUCCESS;
}

// Example: {a, b} gives "C:\a\b", six characters. The root gives "C:\". No other form ends in a
// backslash, so limit checks measure paths without a trailing separator.
std::string WindowsForm(const std::vector<std::string>& parts) {
  std::string text = "C:";
  for (const std::string& part : parts) text += "\\" + part;
  if (parts.empty()) text += "\\";
  return text;
}

enum class Kind { kMissing, kFolder, kFile };

// lstat looks at a link itself, so a symbolic link, even one to a folder, counts as a file. Any
// lstat failure counts as missing.
Kind KindOf(const std::string& host) {
  struct stat info;
  if (lstat(host.c_str(), &info) != 0) return Kind::kMissing;
  return S_ISDIR(info.st_mode) ? Kind::kFolder : Kind::kFile;
}

// The host path of the parts, using the names found on the drive where they
// match without regard to case. *found counts the leading parts that exist.
std::string HostOf(const std::vector<std::string>& parts, size_t* found, Kind* lastKind) {
  // The walk starts at the drive folder. Once a level is missing or is not a folder, the later
  // parts are appended as given, with no lookup.
  std::string host = State().drive;
  *found = 0;
  *lastKind = Kind::kFolder;
  bool missing = false;
  for (const std::string& part : parts) {
    if (missing || *lastKind != Kind::kFolder) {
      host += "/" + part;
      missing = true;
      continue;
    }
    // The exact spelling is tried first. Only when it is missing is the parent listed, and the
    // first entry that SameName matches is used. Example: with "Program Files" on the drive, the
    // part "PROGRAM FILES" resolves to it.
    std::string exact = host + "/" + part;
    Kind kind = KindOf(exact);
    if (kind == Kind::kMissing) {
      if (DIR* dir = opendir(host.c_str())) {
        while (dirent* entry = readdir(dir)) {
          if (native::SameName(entry->d_name, part)) {
            exact = host + "/" + entry->d_name;
            kind = KindOf(exact);
            break;
          }
        }
        closedir(dir);
      }
    }
    host = exact;
    if (kind == Kind::kMissing) {
      missing = true;
      *lastKind = Kind::kMissing;
      continue;
    }
    *lastKind = kind;
    // found counts the leading levels that exist, including a file met on the way. lastKind ends
    // as kMissing if any level was missing.
    ++*found;
  }
  if (missing) *lastKind = Kind::kMissing;
  return host;
}

// Resolves a path whose parent folder must exist.
DWORD ResolveForEntry(const char* path, std::vector<std::string>* parts, std::string* host, Kind* kind,
                      size_t limit) {
  if (DWORD error = Normalise(path, parts)) return error;
  // The drive's root cannot be an entry. CreateFileA relies on this ERROR_ACCESS_DENIED with empty
  // parts to recognise the root.
  if (parts->empty()) return ERROR_ACCESS_DENIED;
  if (WindowsForm(*parts).size() > limit) return ERROR_FILENAME_EXCED_RANGE;
  size_t found;
  *host = HostOf(*parts, &found, kind);
  // More than one level missing: for {a, b, c} with only a present, found is 1 and 1 + 1 < 3.
  if (found + 1 < parts->size()) return ERROR_PATH_NOT_FOUND;
  // found also counts a file, so {f, x} with f a file gives found 1 of 2, like a missing last
  // level. Looking at the parent again catches that case. On success, kind is kMissing only when
  // the last level alone is absent.
  if (found < parts->size()) {
    // The parent exists, but it must be a folder.
    std::vector<std::string> parent(parts->begin(), parts->end() - 1);
    Kind parentKind;
    HostOf(parent, &found, &parentKind);
    if (parentKind != Kind::kFolder) return ERROR_PATH_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

// Both directions are checked: the new access against each existing share, and each existing
// access against the new share. Example: an open with GENERIC_READ sharing only FILE_SHARE_READ
// blocks a new GENERIC_WRITE open through the first test.
bool SharingConflict(const std::string& host, DWORD access, DWORD share) {
  for (const OpenFile* open : State().files) {
    if (open->host != host) continue;
    if (Writes(access) && !(open->share & FILE_SHARE_WRITE)) return true;
    if (Reads(access) && !(open->share & FILE_SHARE_READ)) return true;
    if ((access & DELETE) && !(open->share & FILE_SHARE_DELETE)) return true;
    if (Writes(open->access) && !(share & FILE_SHARE_WRITE)) return true;
    if (Reads(open->access) && !(share & FILE_SHARE_READ)) return true;
    if ((open->access & DELETE) && !(share & FILE_SHARE_DELETE)) return true;
  }
  return false;
}

// Any open handle on the path whose share lacks FILE_SHARE_DELETE blocks removal, moving and
// replacement, whatever access that handle has.
bool HeldAgainstDelete(const std::string& host) {
  for (const OpenFile* open : State().files)
    if (open->host == host && !(open->share & FILE_SHARE_DELETE)) return true;
  return false;
}

}  // namespace

namespace native {

void NoteFileChange(const std::string& what) { State().changes.push_back(what); }
const std::vector<std::string>& FileChanges() { return State().changes; }
void ClearFileChanges() { State().changes.clear(); }
int OpenFileCount() { return int(State().files.size()); }
// Gives the drive folder, root + "/c", not root.
const std::string& SandboxRoot() { return State().drive; }

// Open handles stay in `files` with their descriptors. Only the drive's contents, the current
// folder and the change list are reset.
void ResetSandbox() {
  Sandbox& sandbox = State();
  std::error_code ignored;
  std::filesystem::remove_all(sandbox.drive, ignored);
  mkdir(sandbox.drive.c_str(), 0700);
  sandbox.current.clear();
  sandbox.changes.clear();
}

// Normalises only; it does not check that anything exists.
bool FullPath(const char* windowsPath, std::string* fullPath) {
  std::vector<std::string> parts;
  if (Normalise(windowsPath, &parts)) return false;
  *fullPath = WindowsForm(parts);
  return true;
}

// Leading levels that exist take their spelling on the drive and the rest stay as given. It
// succeeds even when nothing exists.
bool HostPath(const char* windowsPath, std::string* hostPath) {
  std::vector<std::string> parts;
  if (Normalise(windowsPath, &parts)) return false;
  size_t found;
  Kind kind;
  *hostPath = HostOf(parts, &found, &kind);
  return true;
}

// For C-library style opens. The result points into a per-thread string that the next call on the
// same thread overwrites. A text starting with '/' is taken as a host path already.
const char* HostFileName(const char* path, const char* mode) {
  static thread_local std::string host;
  if (path && path[0] == '/') return path;  // already a host path
  std::vector<std::string> parts;
  Kind kind;
  const bool writes = mode && std::strpbrk(mode, "wa+");
  host.clear();
  // An empty name makes the caller's open fail, which covers unresolvable paths and folders.
  if (ResolveForEntry(path, &parts, &host, &kind, kAnsiPathLimit) != ERROR_SUCCESS || kind == Kind::kFolder) {
    host.clear();  // opens nothing
    return host.c_str();
  }
  // A mode containing w, a or + is recorded as a change before the caller has tried the open.
  if (writes) NoteFileChange(WindowsForm(parts));
  return host.c_str();
}

}  // namespace native

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::vector<std::string> parts;
  if (DWORD error = Normalise(path, &parts)) return native::Fail(error, FALSE);
  if (WindowsForm(parts).size() > kFolderPathLimit) return native::Fail(ERROR_FILENAME_EXCED_RANGE, FALSE);
  size_t found;
  Kind kind;
  HostOf(parts, &found, &kind);
  // Error order: two or more levels missing gives ERROR_PATH_NOT_FOUND, the last level missing
  // gives ERROR_FILE_NOT_FOUND, and an existing non-folder gives ERROR_DIRECTORY. The root, with
  // no parts, passes every test.
  if (found + 1 < parts.size()) return native::Fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (found < parts.size()) return native::Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (kind != Kind::kFolder) return native::Fail(ERROR_DIRECTORY, FALSE);
  // Stores the normalised parts, so later relative paths use the spelling given here, not the one
  // on the drive.
  State().current = parts;
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD capacity, LPSTR buffer) {
  const std::string text = WindowsForm(State().current);
  // A buffer that is too small gets the size needed including the NUL; on success the length
  // without it. Example: current {a} gives "C:\a", so capacity 4 returns 5 and capacity 5 copies
  // and returns 4.
  if (!buffer || capacity <= text.size()) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return DWORD(text.size());
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::vector<std::string> parts;
  std::string host;
  Kind kind;
  if (DWORD error = ResolveForEntry(path, &parts, &host, &kind, kFolderPathLimit)) return native::Fail(error, FALSE);
  // A file in the way also gives ERROR_ALREADY_EXISTS. The security attributes are not used.
  if (kind != Kind::kMissing) return native::Fail(ERROR_ALREADY_EXISTS, FALSE);
  // Any mkdir failure is reported as ERROR_ACCESS_DENIED, whatever errno says.
  if (mkdir(host.c_str(), 0700) != 0) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  native::NoteFileChange(WindowsForm(parts));
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  std::vector<std::string> parts;
  std::string host;
  Kind kind;
  if (DWORD error = ResolveForEntry(path, &parts, &host, &kind, kAnsiPathLimit)) return native::Fail(error, FALSE);
  if (kind == Kind::kMissing) return native::Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (kind != Kind::kFolder) return native::Fail(ERROR_DIRECTORY, FALSE);
  // Even the folder's own open handle blocks removal if it did not share delete. A folder that
  // still has entries makes rmdir fail, which is reported as access denied.
  if (HeldAgainstDelete(host)) return native::Fail(ERROR_SHARING_VIOLATION, FALSE);
  if (rmdir(host.c_str()) != 0) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  native::NoteFileChange(WindowsForm(parts));
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::vector<std::string> parts;
  // Uses Normalise directly, not ResolveForEntry, so the root answers as a folder. Only the folder
  // bit or the archive bit is returned, never read-only.
  if (DWORD error = Normalise(path, &parts)) return native::Fail(error, INVALID_FILE_ATTRIBUTES);
  size_t found;
  Kind kind;
  HostOf(parts, &found, &kind);
  if (kind == Kind::kMissing) return native::Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  return kind == Kind::kFolder ? FILE_ATTRIBUTE_DIRECTORY : 0x20;  // the archive bit of a plain file
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD attributes,
                   HANDLE) {
  std::vector<std::string> parts;
  std::string host;
  Kind kind;
  // Order of checks: resolve, CREATE_NEW, sharing, then the folder or the file branch. The
  // security and template arguments are not used.
  if (DWORD error = ResolveForEntry(path, &parts, &host, &kind, kAnsiPathLimit)) {
    // The drive's root is a folder too, for a caller that opens folders.
    if (!(error == ERROR_ACCESS_DENIED && parts.empty() && (attributes & FILE_FLAG_BACKUP_SEMANTICS)))
      return native::Fail(error, INVALID_HANDLE_VALUE);
    // The root is opened as the drive folder itself.
    host = State().drive;
    kind = Kind::kFolder;
  }
  // As Wine does: a name that is taken fails a creation before any sharing
  // rule is looked at.
  if (disposition == CREATE_NEW && kind != Kind::kMissing) return native::Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
  if (SharingConflict(host, access, share)) return native::Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
  if (kind == Kind::kFolder) {
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and an opening disposition. Its
    // descriptor is read-only whatever access was asked for.
    if (!(attributes & FILE_FLAG_BACKUP_SEMANTICS) || (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS))
      return native::Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return native::Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    OpenFile* folder = new OpenFile{fd, host, access, share, true, false};
    State().files.insert(folder);
    // Clears the last error on this path, since a folder handle is never a creation.
    SetLastError(ERROR_SUCCESS);
    return folder;
  }
  const bool exists = kind == Kind::kFile;
  // Only GENERIC_READ and GENERIC_WRITE choose the mode. DELETE or FILE_WRITE_ATTRIBUTES alone
  // open the file read-only, and GENERIC_READ | GENERIC_WRITE gives O_RDWR.
  int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  // KindOf calls a link a file, so without this flag open follows a final link. With the flag such
  // an open fails and is reported as access denied.
  if (attributes & FILE_FLAG_OPEN_REPARSE_POINT) flags |= O_NOFOLLOW;
  switch (disposition) {
    case CREATE_NEW:
      if (exists) return native::Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      if (!exists) return native::Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!exists) return native::Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
      flags |= O_TRUNC;
      break;
    default:
      return native::Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  // New files get 0600, so they start writable, not read-only, as ReadOnly reads the mode.
  const int fd = open(host.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return native::Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  // A change is recorded for write access or a newly made file. Opening an existing file for
  // reading records nothing.
  if ((access & GENERIC_WRITE) || !exists) native::NoteFileChange(WindowsForm(parts));
  OpenFile* file = new OpenFile{fd, host, access, share, false, false};
  State().files.insert(file);
  // After success, ERROR_ALREADY_EXISTS tells CREATE_ALWAYS and OPEN_ALWAYS callers that the file
  // was there; otherwise the last error is cleared.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                     : ERROR_SUCCESS);
  return file;
}

namespace {

OpenFile* FileOf(HANDLE handle) {
  // The cast is only a key for the set lookup; a value not in the set, such as
  // INVALID_HANDLE_VALUE, gives nullptr.
  auto found = State().files.find(static_cast<OpenFile*>(handle));
  return found == State().files.end() ? nullptr : *found;
}

// Where an open file is now, whatever renamed it: the kernel's own record
// of the descriptor. Empty once the file is gone.
std::string HostNow(const OpenFile* file) {
  char link[64];
  // The kernel keeps the descriptor's current path under /proc/self/fd. If readlink fails, the
  // path as opened is used.
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", file->fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return file->host;
  const std::string now(target, size_t(length));
  // The kernel marks an unlinked file by adding " (deleted)" to its path; that case gives the
  // empty string.
  if (now.size() > 10 && now.compare(now.size() - 10, 10, " (deleted)") == 0) return "";
  return now;
}

// The drive's host folder as the kernel spells it (it may lie below a link).
const std::string& RealDrive() {
  static std::string real;
  static std::string of;
  // Cached per drive string and worked out again when the drive changes. Needed because realpath
  // and /proc spell paths with links resolved, for example when the temporary folder lies below a
  // link.
  if (of != State().drive) {
    of = State().drive;
    char* resolved = realpath(of.c_str(), nullptr);
    real = resolved ? resolved : of;
    std::free(resolved);
  }
  return real;
}

// The Windows path (C:\...) of a host path on the drive; empty when the
// path is not on it.
std::string WindowsOfHost(const std::string& host) {
  std::string rest;
  // Tries the drive as spelled, then as resolved.
  for (const std::string* drive : {static_cast<const std::string*>(&State().drive), &RealDrive()}) {
    if (host == *drive) return "C:\\";
    // The added '/' keeps a sibling such as ".../c2" from passing as being on ".../c". Example:
    // drive "/t/c" and host "/t/c/a/b" give "C:\a\b".
    if (host.compare(0, drive->size() + 1, *drive + "/") == 0) {
      rest = host.substr(drive->size());
      for (char& c : rest)
        if (c == '/') c = '\\';
      return "C:" + rest;
    }
  }
  return "";
}

}  // namespace

BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD size, LPDWORD written, void*) {
  OpenFile* file = FileOf(handle);
  // *written is zeroed first, so it reads 0 on any failure.
  if (written) *written = 0;
  if (!file) return native::Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!(file->access & GENERIC_WRITE)) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  size_t done = 0;
  while (done < size) {
    // Loops until every byte is written; a failing or zero write is reported as a full disk.
    const ssize_t n = write(file->fd, static_cast<const char*>(data) + done, size - done);
    if (n <= 0) return native::Fail(ERROR_HANDLE_DISK_FULL, FALSE);
    done += size_t(n);
  }
  if (written) *written = DWORD(done);
  return TRUE;
}

BOOL ReadFile(HANDLE handle, LPVOID data, DWORD size, LPDWORD read, void*) {
  OpenFile* file = FileOf(handle);
  if (read) *read = 0;
  if (!file) return native::Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!(file->access & GENERIC_READ)) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  size_t done = 0;
  // Stops early at end of file and still returns TRUE; a read at the end reports 0 bytes.
  while (done < size) {
    const ssize_t n = ::read(file->fd, static_cast<char*>(data) + done, size - done);
    if (n < 0) return native::Fail(ERROR_GEN_FAILURE, FALSE);
    if (n == 0) break;
    done += size_t(n);
  }
  if (read) *read = DWORD(done);
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD high) {
  OpenFile* file = FileOf(handle);
  struct stat info;
  if (!file || fstat(file->fd, &info) != 0) return native::Fail(ERROR_INVALID_HANDLE, 0xFFFFFFFFu);
  // Splits the 64-bit size: 0x100000010 sets *high to 1 and returns 0x10.
  if (high) *high = DWORD(uint64_t(info.st_size) >> 32);
  return DWORD(info.st_size);
}

BOOL CloseHandle(HANDLE handle) {
  OpenFile* file = FileOf(handle);
  if (!file) return native::Fail(ERROR_INVALID_HANDLE, FALSE);
  // Deletion needs the path the kernel reports to still name the same device and inode. A change
  // is recorded only if the removal succeeded. The descriptor is closed and freed in every case.
  if (file->deleteOnClose) {
    // Only the file itself: not whatever has taken its place at a path.
    const std::string host = HostNow(file);
    struct stat atPath, opened;
    if (!host.empty() && lstat(host.c_str(), &atPath) == 0 && fstat(file->fd, &opened) == 0 &&
        atPath.st_ino == opened.st_ino && atPath.st_dev == opened.st_dev &&
        (file->folder ? rmdir(host.c_str()) : unlink(host.c_str())) == 0)
      native::NoteFileChange(WindowsOfHost(host));
  }
  close(file->fd);
  State().files.erase(file);
  delete file;
  return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  // Nothing restarts here: a removal at the next restart is only noted.
  if (!to) return (flags & MOVEFILE_DELAY_UNTIL_REBOOT) ? TRUE : native::Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::vector<std::string> fromParts, toParts;
  std::string fromHost, toHost;
  Kind fromKind, toKind;
  if (DWORD error = ResolveForEntry(from, &fromParts, &fromHost, &fromKind, kAnsiPathLimit))
    return native::Fail(error, FALSE);
  if (DWORD error = ResolveForEntry(to, &toParts, &toHost, &toKind, kAnsiPathLimit)) return native::Fail(error, FALSE);
  if (fromKind == Kind::kMissing) return native::Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (HeldAgainstDelete(fromHost)) return native::Fail(ERROR_SHARING_VIOLATION, FALSE);
  // Replacing needs MOVEFILE_REPLACE_EXISTING. A folder cannot replace or be replaced, and the
  // target must not be held against deletion. Equal host paths skip these checks.
  if (toKind != Kind::kMissing && fromHost != toHost) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return native::Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (toKind == Kind::kFolder || fromKind == Kind::kFolder || HeldAgainstDelete(toHost))
      return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  if (rename(fromHost.c_str(), toHost.c_str()) != 0) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  // Both the old and the new path are recorded.
  native::NoteFileChange(WindowsForm(fromParts));
  native::NoteFileChange(WindowsForm(toParts));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
  std::vector<std::string> parts;
  std::string host;
  Kind kind;
  if (DWORD error = ResolveForEntry(path, &parts, &host, &kind, kAnsiPathLimit)) return native::Fail(error, FALSE);
  if (kind == Kind::kMissing) return native::Fail(ERROR_FILE_NOT_FOUND, FALSE);
  // Folders are refused with access denied and are removed only through RemoveDirectoryA.
  if (kind == Kind::kFolder) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  if (HeldAgainstDelete(host)) return native::Fail(ERROR_SHARING_VIOLATION, FALSE);
  if (unlink(host.c_str()) != 0) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  native::NoteFileChange(WindowsForm(parts));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  // Only the handle and write access are checked.
  OpenFile* file = FileOf(handle);
  if (!file) return native::Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!(file->access & GENERIC_WRITE)) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  // The sandbox does not outlive the run: nothing needs to reach the disk,
  // and syncing each file would slow the fuzz targets tenfold.
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
  OpenFile* file = FileOf(handle);
  struct stat st;
  if (!file || !info || fstat(file->fd, &st) != 0) return native::Fail(ERROR_INVALID_HANDLE, FALSE);
  *info = BY_HANDLE_FILE_INFORMATION();
  const bool folder = S_ISDIR(st.st_mode);
  info->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0x20;
  info->nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
  info->nFileSizeLow = DWORD(st.st_size);
  info->nNumberOfLinks = folder ? 1 : DWORD(st.st_nlink);  // as Wine counts a folder
  // The file index is the inode split in two: 0x100000002 gives high 1 and low 2.
  info->nFileIndexHigh = DWORD(uint64_t(st.st_ino) >> 32);
  info->nFileIndexLow = DWORD(st.st_ino);
  return TRUE;
}

BOOL GetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size) {
  BY_HANDLE_FILE_INFORMATION info;
  // Any failure of GetFileInformationByHandle is reported here as an invalid handle.
  if (!data || !GetFileInformationByHandle(handle, &info)) return native::Fail(ERROR_INVALID_HANDLE, FALSE);
  // Three classes are answered. Any other class, or a buffer smaller than the class's struct,
  // gives ERROR_INVALID_PARAMETER.
  if (kind == FileStandardInfo && size >= sizeof(FILE_STANDARD_INFO)) {
    FILE_STANDARD_INFO* standard = static_cast<FILE_STANDARD_INFO*>(data);
    *standard = FILE_STANDARD_INFO();
    standard->EndOfFile.QuadPart = (int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    standard->NumberOfLinks = info.nNumberOfLinks;
    standard->Directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return TRUE;
  }
  if (kind == FileBasicInfo && size >= sizeof(FILE_BASIC_INFO)) {
    FILE_BASIC_INFO* basic = static_cast<FILE_BASIC_INFO*>(data);
    *basic = FILE_BASIC_INFO();
    OpenFile* file = FileOf(handle);
    // Read-only is reported for files only, from the owner's write bit.
    basic->FileAttributes = info.dwFileAttributes | (file && !file->folder && ReadOnly(file->fd) ? FILE_ATTRIBUTE_READONLY : 0);
    return TRUE;
  }
  if (kind == FileAttributeTagInfo && size >= sizeof(FILE_ATTRIBUTE_TAG_INFO)) {
    FILE_ATTRIBUTE_TAG_INFO* tag = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(data);
    tag->FileAttributes = info.dwFileAttributes;
    // The tag is always 0.
    tag->ReparseTag = 0;
    return TRUE;
  }
  return native::Fail(ERROR_INVALID_PARAMETER, FALSE);
}

DWORD GetFinalPathNameByHandleA(HANDLE handle, LPSTR path, DWORD capacity, DWORD) {
  OpenFile* file = FileOf(handle);
  if (!file) return native::Fail(ERROR_INVALID_HANDLE, DWORD(0));
  // HostNow gives the current place and realpath resolves links in it. A deleted file, or one now
  // outside the drive, is not found.
  const std::string now = HostNow(file);
  char* resolved = now.empty() ? nullptr : realpath(now.c_str(), nullptr);
  const std::string windows = resolved ? WindowsOfHost(resolved) : "";
  std::free(resolved);
  if (windows.empty()) return native::Fail(ERROR_FILE_NOT_FOUND, DWORD(0));
  // Example: "\\?\C:\a\b". The flags are not used; the size rules are those of
  // GetCurrentDirectoryA.
  const std::string text = "\\\\?\\" + windows;
  if (!path || capacity <= text.size()) return DWORD(text.size() + 1);
  std::memcpy(path, text.c_str(), text.size() + 1);
  return DWORD(text.size());
}

DWORD GetFinalPathNameByHandleW(HANDLE handle, WCHAR* path, DWORD capacity, DWORD flags) {
  char narrow[4096];
  // Narrows through the A form with a 4096-byte buffer. An error, or a length that needs a larger
  // buffer, is passed back unchanged.
  const DWORD length = GetFinalPathNameByHandleA(handle, narrow, sizeof narrow, flags);
  if (length == 0 || length >= sizeof narrow) return length;
  if (!path || capacity <= length) return length + 1;
  // Converts with the process code page, NUL included, and returns the narrow length.
  MultiByteToWideChar(CP_ACP, 0, narrow, -1, path, int(capacity));
  return length;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::vector<std::string> parts;
  std::string host;
  Kind kind;
  // The root is refused through ResolveForEntry.
  if (DWORD error = ResolveForEntry(path, &parts, &host, &kind, kAnsiPathLimit)) return native::Fail(error, FALSE);
  if (kind == Kind::kMissing) return native::Fail(ERROR_FILE_NOT_FOUND, FALSE);
  // Only FILE_ATTRIBUTE_READONLY is honoured, and for files alone: 0400 or 0600. A folder is
  // always set to 0700, whatever was asked.
  const mode_t mode = kind == Kind::kFolder ? 0700 : (attributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600;
  return chmod(host.c_str(), mode) == 0 ? TRUE : native::Fail(ERROR_ACCESS_DENIED, FALSE);
}

BOOL SetFileInformationByHandle(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size) {
  OpenFile* file = FileOf(handle);
  if (!file) return native::Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!data) return native::Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (kind == FileBasicInfo) {
    // Folders are refused for this class.
    if (size < sizeof(FILE_BASIC_INFO) || file->folder) return native::Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Attributes need FILE_WRITE_ATTRIBUTES or GENERIC_WRITE, not DELETE. Zero attributes mean
    // leave them as they are and return TRUE.
    if (!(file->access & (FILE_WRITE_ATTRIBUTES | GENERIC_WRITE))) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
    const DWORD attributes = static_cast<const FILE_BASIC_INFO*>(data)->FileAttributes;
    if (attributes == 0) return TRUE;
    return fchmod(file->fd, (attributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600) == 0
               ? TRUE
               : native::Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  // The disposition and rename classes both require DELETE access.
  if (!(file->access & DELETE)) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  if (kind == FileDispositionInfo) {
    if (size < sizeof(FILE_DISPOSITION_INFO)) return native::Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Marking a read-only file for deletion is refused, while clearing the mark is allowed.
    // Folders skip this check.
    if (static_cast<const FILE_DISPOSITION_INFO*>(data)->DeleteFile && !file->folder && ReadOnly(file->fd))
      return native::Fail(ERROR_ACCESS_DENIED, FALSE);
    // A later call with DeleteFile zero cancels an earlier mark.
    file->deleteOnClose = static_cast<const FILE_DISPOSITION_INFO*>(data)->DeleteFile != 0;
    return TRUE;
  }
  if (kind != FileRenameInfo) return native::Fail(ERROR_INVALID_PARAMETER, FALSE);
  const FILE_RENAME_INFO* rename = static_cast<const FILE_RENAME_INFO*>(data);
  // Wine takes the name as a path of its own and refuses a root folder.
  if (size < sizeof(FILE_RENAME_INFO) || rename->RootDirectory ||
      rename->FileNameLength > size - offsetof(FILE_RENAME_INFO, FileName))
    return native::Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::string target;
  // The name is taken by its length, not up to a NUL, and failed conversion gives
  // ERROR_INVALID_NAME.
  if (!native::Narrow1252(rename->FileName, rename->FileNameLength / sizeof(WCHAR), &target))
    return native::Fail(ERROR_INVALID_NAME, FALSE);
  std::vector<std::string> parts;
  std::string toHost;
  Kind toKind;
  // The target resolves like any path, relative ones from the current folder.
  if (DWORD error = ResolveForEntry(target.c_str(), &parts, &toHost, &toKind, kAnsiPathLimit))
    return native::Fail(error, FALSE);
  // The source is where the file is now, so a file moved by other calls is renamed from its new
  // place. An empty result means the file is gone.
  const std::string fromHost = HostNow(file);
  if (fromHost.empty()) return native::Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (toKind != Kind::kMissing && toHost != fromHost) {
    if (!rename->ReplaceIfExists) return native::Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (toKind == Kind::kFolder || file->folder || HeldAgainstDelete(toHost))
      return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  if (::rename(fromHost.c_str(), toHost.c_str()) != 0) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  native::NoteFileChange(WindowsOfHost(fromHost));
  native::NoteFileChange(WindowsForm(parts));
  // Updated so that later sharing checks find the file under its new path.
  file->host = toHost;
  return TRUE;
}

DWORD GetLongPathNameA(LPCSTR path, LPSTR longPath, DWORD capacity) {
  std::vector<std::string> parts;
  if (DWORD error = Normalise(path, &parts)) return native::Fail(error, DWORD(0));
  size_t found;
  Kind kind;
  // Gives each existing level its spelling on the drive. Example: "c:/program files/" with
  // "Program Files" present gives "C:\Program Files\".
  const std::string host = HostOf(parts, &found, &kind);
  if (kind == Kind::kMissing) return native::Fail(ERROR_FILE_NOT_FOUND, DWORD(0));
  std::string text = WindowsOfHost(host);
  const size_t length = std::strlen(path);
  // A trailing separator in the input is kept, except at the root, whose form already ends in one.
  if (!parts.empty() && length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/')) text += "\\";
  if (!longPath || capacity <= text.size()) return DWORD(text.size() + 1);
  std::memcpy(longPath, text.c_str(), text.size() + 1);
  return DWORD(text.size());
}

BOOL CreateHardLinkA(LPCSTR newPath, LPCSTR existingPath, LPSECURITY_ATTRIBUTES) {
  std::vector<std::string> newParts, oldParts;
  std::string newHost, oldHost;
  Kind newKind, oldKind;
  // The existing path is resolved first, so its errors come first. Folders cannot be linked, and
  // only the new name is recorded.
  if (DWORD error = ResolveForEntry(existingPath, &oldParts, &oldHost, &oldKind, kAnsiPathLimit))
    return native::Fail(error, FALSE);
  if (DWORD error = ResolveForEntry(newPath, &newParts, &newHost, &newKind, kAnsiPathLimit))
    return native::Fail(error, FALSE);
  if (oldKind == Kind::kMissing) return native::Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (oldKind == Kind::kFolder) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  if (newKind != Kind::kMissing) return native::Fail(ERROR_ALREADY_EXISTS, FALSE);
  if (link(oldHost.c_str(), newHost.c_str()) != 0) return native::Fail(ERROR_ACCESS_DENIED, FALSE);
  native::NoteFileChange(WindowsForm(newParts));
  return TRUE;
}
