// Taking the plug-in out again: the removal program that the installer
// places beside its entry in the list of installed programs, and the
// removal of what an installation recorded, folder by folder, with the
// install step's care: through the held folder, and only what is still the
// file that was written.
#pragma once
#include <cstddef>

#include "platform/platform.h"
#include "install/install_record.h"
#include "install/safe_write.h"

// The removal program's name, in its folder under Program Files.
extern const char kRemoverName[];

// Writes the removal program that the executable carries (RT_REMOVER,
// checked against its RT_REMOVER_SUM) into "Quenwold\<product>" under the
// 32-bit Program Files folder, making those levels where they are missing.
// Levels that exist already are given the security of a folder the
// installer makes; a link there is not followed (ERROR_ACCESS_DENIED). On 0, `path` names the program
// and `size` is its size; otherwise the system's error (ERROR_CRC: the
// installer is damaged).
DWORD PlaceRemovalProgram(char* path, size_t capacity, DWORD* size);
// Holds the maker's level under Program Files and the removal program's
// folder in it, made where missing when `make`, each given the security of
// a folder the installer makes. 0 or the system's error.
DWORD HoldRemoverFolder(bool make, HeldFolder* maker, HeldFolder* product);
// The folder it goes to ("...\Quenwold\<product>"); false when the
// Program Files folder cannot be read.
bool RemoverFolderPath(char* path, size_t capacity);

// What became of one recorded folder.
struct FolderRemoval {
  bool gone = false;       // nothing is at its path any more
  bool changed = false;    // its path leads to another folder now: left untouched
  DWORD folderError = 0;   // it could not be opened: left untouched, still recorded
  int removed = 0;         // files taken out (deleted, or going at restart)
  int atRestart = 0;       // of them, loaded by a running program: go when Windows restarts
  int keptAside = 0;       // loaded, moved aside: removed at the installer's next start
  char inUsePath[kOutputPathSize] = {};  // where the first loaded one is now
  char inUseName[MAX_PATH] = {};
  int userChanged = 0;     // changed since they were written: left in place
  char changedName[MAX_PATH] = {};
  int failed = 0;          // could not be removed: left in place, still recorded
  char failedName[MAX_PATH] = {};
  DWORD failedError = 0;
  bool folderRemoved = false;  // the folder the installer made, empty now, removed
};

// Removes from the recorded folder what the record lists, where the folder
// is still the one recorded (its identity) and each file is still the file
// written (a plain file with one link, of the recorded size and checksum).
// The record is then written anew with what could not be removed, or
// dropped. Every file ends in place or removed; a file moved aside on its
// way out is in the journal until it is gone.
void RemoveRecordedFolder(const InstallRecord& record, FolderRemoval* result);
