#include "install/folder_security.h"

#ifdef _WIN32
#include <aclapi.h>
#include <sddl.h>

#include <cstring>

namespace {

// Rights that let someone put another entry at a name in the folder.
constexpr DWORD kChanges = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                           WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The system, the administrators and the installer service.
bool IsTrusted(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return false;
  const bool trusted = std::strcmp(text, "S-1-5-18") == 0 || std::strcmp(text, "S-1-5-32-544") == 0 ||
                       std::strcmp(text, "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464") == 0;
  LocalFree(text);
  return trusted;
}

}  // namespace

bool OnlyAdministratorsMayChange(HANDLE folder) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR security = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                      &security) != ERROR_SUCCESS)
    return false;
  bool only = dacl != nullptr;  // no DACL: everyone may do everything
  for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) {
      only = false;
      break;
    }
    // Entries for what is made inside only, and denials, grant nothing here.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const ACCESS_ALLOWED_ACE* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    if ((ace->Mask & kChanges) && !IsTrusted(const_cast<DWORD*>(&ace->SidStart))) only = false;
  }
  LocalFree(security);
  return only;
}

#else

// The native build's platform keeps no security: anyone may change anything.
bool OnlyAdministratorsMayChange(HANDLE) { return false; }

#endif
