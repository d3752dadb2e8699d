// Binding the target folder once.
//
// The installer runs with administrator rights and often writes into
// folders that other users may change. A check by path followed by a write
// by path lets someone swap the folder for a junction in between, so the
// folder is opened first and everything after goes through that handle:
// the question, if one is needed, names the handle's final path; the
// folder stays held (no delete sharing) while the user answers, which keeps
// it from being renamed or replaced; before writing, its path must still
// lead to the very folder held; a missing last level is created inside the
// held parent, and the handle the creation returns is the one kept.
#include "install/target_folder.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>

#include "base/bounded_text.h"

namespace {

bool SameObject(HANDLE handle, const TargetFolder& target) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) && info.dwVolumeSerialNumber == target.volume &&
         info.nFileIndexHigh == target.indexHigh && info.nFileIndexLow == target.indexLow;
}

// Whether `path` still leads to the folder held.
bool LeadsToHeld(const char* path, const TargetFolder& target) {
  HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool same = SameObject(handle, target);
  CloseHandle(handle);
  return same;
}

// The path with its long names, as the user would spell it.
void LongForm(const char* path, char* out, size_t capacity) {
  const DWORD length = GetLongPathNameA(path, out, DWORD(capacity));
  if (length == 0 || length >= capacity) CopyText(out, capacity, path);
}

void StripBackslashes(char* path) {
  size_t length = std::strlen(path);
  // A root keeps its backslash: "C:\" and "\\server\share\".
  while (length > 3 && path[length - 1] == '\\') path[--length] = '\0';
}

// The full text `folder` + `name`, or `folder` alone when `name` is empty,
// ending in a backslash.
bool FolderText(char* out, size_t capacity, const char* folder, const char* name) {
  if (!CopyText(out, capacity, folder)) return false;
  const size_t length = std::strlen(out);
  if (length && out[length - 1] != '\\' && !AppendText(out, capacity, "\\")) return false;
  return !name[0] || (AppendText(out, capacity, name) && AppendText(out, capacity, "\\"));
}

DWORD BindExisting(const char* path, TargetFolder* target) {
  target->listed = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (target->listed == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(target->listed, &info)) return GetLastError();
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
  if (const DWORD error = HoldFolder(path, &target->held)) return error;
  target->volume = target->held.volume;
  target->indexHigh = target->held.indexHigh;
  target->indexLow = target->held.indexLow;
  return 0;
}

}  // namespace

DWORD BindTargetFolder(const char* listed, TargetFolder* target) {
  ReleaseTargetFolder(target);
  *target = TargetFolder();
  // Only a full drive or network path names one folder whatever the
  // current folder is.
  const bool drivePath = IsCharAlphaA(listed[0]) && listed[1] == ':' && listed[2] == '\\';
  const bool networkPath = listed[0] == '\\' && listed[1] == '\\';
  if (!drivePath && !networkPath) return ERROR_PATH_NOT_FOUND;
  if (!CopyText(target->listedPath, sizeof target->listedPath, listed)) return ERROR_FILENAME_EXCED_RANGE;
  StripBackslashes(target->listedPath);
  // "Plug-Ins." opens "Plug-Ins": such a level names another entry than
  // it spells.
  if (!LevelsKeepTheirNames(target->listedPath)) return kFolderNotSpelled;

  DWORD error = BindExisting(target->listedPath, target);
  if (error == ERROR_FILE_NOT_FOUND) {
    // Only the last level may be missing: it is made inside its parent.
    ReleaseTargetFolder(target);
    char parent[kOutputPathSize];
    CopyText(parent, sizeof parent, target->listedPath);
    char* last = std::strrchr(parent, '\\');
    if (!last || last[1] == '\0' || last - parent < 2) return ERROR_PATH_NOT_FOUND;
    if (!CopyText(target->missing, sizeof target->missing, last + 1)) return ERROR_FILENAME_EXCED_RANGE;
    *(last == parent + 2 ? last + 1 : last) = '\0';
    error = BindExisting(parent, target);
    if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
  }
  if (error) {
    ReleaseTargetFolder(target);
    return error;
  }
  if (!FolderText(target->real, sizeof target->real, target->held.path, target->missing)) {
    ReleaseTargetFolder(target);
    return ERROR_FILENAME_EXCED_RANGE;
  }

  // Short names and letter case are other spellings of the same folder. A
  // folder that is a volume of its own (a mount point) resolves to itself:
  // nothing to ask.
  char spelled[kOutputPathSize];
  char existing[kOutputPathSize];
  CopyText(existing, sizeof existing, target->listedPath);
  if (target->missing[0]) *std::strrchr(existing, '\\') = '\0';
  if (std::strlen(existing) == 2) AppendText(existing, sizeof existing, "\\");
  LongForm(existing, spelled, sizeof spelled);
  char listedText[kOutputPathSize];
  FolderText(listedText, sizeof listedText, spelled, target->missing);
  target->elsewhere = !SamePathText(listedText, target->real);
  return 0;
}

DWORD OpenTargetFolder(TargetFolder* target) {
  if (target->held.handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  // The held folder is still where its final path says, and the listed
  // path still leads to it.
  char parentListed[kOutputPathSize];
  CopyText(parentListed, sizeof parentListed, target->listedPath);
  if (target->missing[0]) {
    char* last = std::strrchr(parentListed, '\\');
    *(last == parentListed + 2 ? last + 1 : last) = '\0';
  }
  char finalNow[kOutputPathSize];
  const bool unchanged = FinalPathOf(target->held.handle, finalNow, sizeof finalNow) == 0 &&
                         SamePathText(finalNow, target->held.path) && LeadsToHeld(target->held.path, *target) &&
                         LeadsToHeld(parentListed, *target);
  if (!unchanged) return kFolderChanged;
  if (!target->missing[0]) return 0;

  // The missing level, made inside the held parent by name and held through
  // the handle its creation returns.
  HeldFolder made;
  if (const DWORD error = MakeFolderIn(target->held.handle, target->missing, &made)) return error;
  ReleaseFolder(&target->held);
  target->held = made;
  target->missing[0] = '\0';
  target->made = true;
  target->volume = made.volume;
  target->indexHigh = made.indexHigh;
  target->indexLow = made.indexLow;
  return 0;
}

void ReleaseTargetFolder(TargetFolder* target) {
  ReleaseFolder(&target->held);
  if (target->listed != INVALID_HANDLE_VALUE) CloseHandle(target->listed);
  target->listed = INVALID_HANDLE_VALUE;
}

DWORD MakeFolderIn(HANDLE parent, const char* name, HeldFolder* made) {
  PSECURITY_DESCRIPTOR security = NewFolderSecurity();
  if (!security) return GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD error = OpenInFolder(parent, name, FolderEntry::kCreateFolder,
                             FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &created, security);
  // Given again through the handle: a system that does not apply the
  // security given at creation (Wine) still gets it before any file. A
  // folder that cannot be given it is not written to.
  if (!error) error = ProtectFolder(created);
  LocalFree(security);
  if (!error) return HoldOpenFolder(created, made);  // closes the handle on failure
  if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
  return error;
}

DWORD ProtectFolder(HANDLE folder) {
  PSECURITY_DESCRIPTOR security = NewFolderSecurity();
  if (!security) return GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  DWORD error = ERROR_INVALID_SECURITY_DESCR;
  if (GetSecurityDescriptorDacl(security, &present, &dacl, &defaulted) && present)
    error = SetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr);
  LocalFree(security);
  return error;
}

PSECURITY_DESCRIPTOR NewFolderSecurity() {
  // P: protected, nothing inherited from the parent. OICI: files and
  // folders made inside get the same. 0x1200a9: read and traverse.
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
                                                            SDDL_REVISION_1, &security, nullptr))
    return nullptr;
  return security;
}
