// What stays known of each installation once it succeeded, so that the
// plug-in can be removed again and a newer installer finds it: for every
// folder written to, the folder's path and identity, each file written with
// its size and checksum, and whether the installer made the folder. Kept
// where only administrators can write (the installer's key in
// HKEY_LOCAL_MACHINE, the 32-bit view), one binary value per folder, which
// the registry scan of the maker's key passes over. Beside it: the entry in
// Windows' list of installed programs.
#pragma once
#include <cstddef>

#include "platform/platform.h"
#include "install/safe_write.h"

constexpr int kMaxRecordedFiles = 64;
constexpr int kMaxRecords = 32;

struct RecordedFile {
  char name[MAX_PATH];
  DWORD size;
  DWORD sum;  // CRC-32 of its bytes
};

struct InstallRecord {
  DWORD volume = 0;  // the folder's identity, as HeldFolder has it
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  DWORD madeFolder = 0;  // the installer created the folder (the maker's level)
  FILETIME time = {};
  char version[32] = {};
  char folder[kOutputPathSize] = {};
  DWORD fileCount = 0;
  RecordedFile files[kMaxRecordedFiles] = {};
};

extern const char kRecordsKey[];

// The files an installation just placed, for RecordInstallation.
struct PlacedFiles {
  int count = 0;
  RecordedFile files[kMaxRecordedFiles];
};

// Records a successful installation into `folder`: replaces that folder's
// record, keeping what an earlier installation there placed and this one
// did not write, and that the folder was made by the installer. Returns 0 or
// the system's error.
DWORD RecordInstallation(const HeldFolder& folder, bool madeFolder, const PlacedFiles& placed);

// Reads every record that reads whole into `records` (at most kMaxRecords);
// returns how many.
int ReadInstallRecords(InstallRecord* records, int capacity);
// Writes the record of its folder anew; one without files is dropped.
DWORD SaveInstallRecord(const InstallRecord& record);
bool SameFolder(const InstallRecord& record, const HeldFolder& folder);

// The entry in Windows' list of installed programs (the 32-bit view, where
// a 32-bit installer's entry belongs), naming `remover` as the program that
// removes the plug-in. Its size is that of every recorded file and the
// remover's. Returns 0 or the system's error.
DWORD WriteUninstallEntry(const char* remover, DWORD removerSize);
// Removes the entry and the records' key, once no record is left. 0, or
// the system's error where the entry stays.
DWORD DropUninstallEntry();
extern const char kUninstallKey[];

// The product's names, as its version information gives them.
extern const char kProductName[];
extern const char kMakerName[];
extern const char kProductVersion[];
