// Which running programs hold a file: what the user is told when an old
// plug-in module cannot be replaced or removed because an editor has it
// loaded.
#pragma once
#include <windows.h>

#include <cstddef>

// Writes the names of the programs that have `path` open or loaded into
// `names`, joined with ", ", as the Restart Manager knows them. False when
// the system cannot tell; `names` is then empty.
using ProgramNamer = bool (*)(const char* path, char* names, size_t capacity);
extern ProgramNamer nameProgramsUsing;
bool RestartManagerNames(const char* path, char* names, size_t capacity);

// Joins the names of the first programs of a Restart Manager list.
struct _RM_PROCESS_INFO;
void JoinProgramNames(const _RM_PROCESS_INFO* found, unsigned count, char* names, size_t capacity);

// The programs holding `path` as the user is told of them: their names, or
// "another program" when the system cannot tell.
void ProgramsUsing(const char* path, char* names, size_t capacity);
