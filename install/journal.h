// The record of an installation under way, so that one cut short (the
// installer killed, the power gone) can be finished at the next start.
//
// While an installation writes, the registry holds, where only
// administrators can write (the installer's key in HKEY_LOCAL_MACHINE), the
// folder's identity and, for every file, its name, its partial file's name
// (from just before that file is made) and identity (from the moment it
// exists) and, once chosen, the name and identity of its old copy moved
// aside. The record goes when the attempt ends, either way. At the
// next start RecoverInterruptedInstall brings every name back whole: all
// new where every new file had reached its name, otherwise all old, and
// disposes of every partial file and old copy it finds, through handles
// in the held folder, after the same checks an installation makes.
#pragma once
#include <cstddef>

#include "platform/platform.h"

#include "install/safe_write.h"

// Where the record is kept (HKEY_LOCAL_MACHINE, the 32-bit view).
extern const char kJournalKey[];
extern const char kJournalValue[];

// Starts the record for an attempt in `folder`, before its first partial
// file is made. Returns 0 or the system's error; an installer without
// administrator rights cannot keep a record, and installs without one.
DWORD BeginJournal(const HeldFolder& folder);
// Records the name a partial file is about to be made at, before it is
// made: a run killed before JournalNoteStaged leaves an empty file there,
// which the next start removes. Gives the file its slot in the record
// (journalSlot), or leaves it -1 where the record could not take it.
void JournalNoteNaming(StagedFile* file);
// Records a partial file just made, before a byte is written to it; gives
// the file its slot in the record (journalSlot), or leaves it -1 where the
// record could not take it.
void JournalNoteStaged(StagedFile* file);
// Records a file of an earlier installation about to be moved aside on
// its way out (it could not be deleted at once), before the move; like
// JournalNoteStaged, but there is no new file: the file's new state is
// gone. An attempt's record holds either kind of file, never both.
void JournalNoteRemoval(StagedFile* file);
// Notes the name an old copy is about to be moved aside to, before the
// move. 0 or the system's error; a file's slot of -1 records nothing.
DWORD JournalNoteAside(int slot, const char* asideName, ULONGLONG oldId);
// The attempt is over: the record goes; or, where old copies are still
// aside (held by a running program, or not put back), it stays, marked as
// a finished attempt, for the next start to remove or return them.
void EndJournal(bool keep = false);
// Lets go of the record as a killed process does: as it stands.
void AbandonJournal();

// What the start-up recovery did.
struct Recovery {
  bool found = false;         // a record was there
  bool cutShort = false;      // of an attempt that did not finish
  bool sameFolder = false;    // and its folder was found, the same one
  bool completed = false;     // every name holds its new file
  bool rolledBack = false;    // every name holds its old file again
  int disposed = 0;           // partial files and old copies removed
  int left = 0;               // files that could not be put right: the
                              // record stays for the next start
  char folder[kOutputPathSize] = {};
};

// Finishes an attempt that a killed installer left. Call it once, before
// the dialog, while holding the single-instance mutex.
void RecoverInterruptedInstall(Recovery* recovery);
