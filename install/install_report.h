// What the user is told when an installation did not complete.
#pragma once
#include <cstddef>

#include "platform/platform.h"

#include "install/journal.h"
#include "install/payload.h"

// Writes the message for `failure` in `folder` into `message`: what could
// not be stored, where, the system's reason, and what the user can do.
void DescribeInstallFailure(const InstallFailure& failure, const char* folder, char* message, size_t capacity);

// The message sizes below: wsprintfA writes at most 1024 characters.
constexpr size_t kReportSize = 1100;

// A running program holds the old copy of `fileName` so that it cannot even
// be moved aside; the user may close it and retry.
void DescribeFileInUse(const char* fileName, const char* folder, const char* programs, char* message,
                       size_t capacity);
// The new version is in place; the old one is still loaded by `programs`,
// and goes when Windows restarts, or, where that could not be arranged,
// stays aside for the user to delete.
void DescribeLeftForRestart(const LeftForRestart& left, const char* programs, char* message, size_t capacity);
// The folder could not be checked (opened, resolved): it is not used.
void DescribeUnusableFolder(const char* folder, DWORD error, char* message, size_t capacity);
// The folder (`real`, where `listed` leads; empty when it cannot be
// spelled at all) has a name that the system's ANSI calls would take for
// another: a character the code page lacks, or a level ending in a dot or
// a space.
void DescribeUnspelledFolder(const char* listed, char* message, size_t capacity);
// The folder's path led elsewhere after the user agreed to `real`.
void DescribeChangedFolder(const char* folder, const char* real, char* message, size_t capacity);

// What the start put right of an installation that was cut short; false
// when there is nothing to tell.
bool DescribeRecovery(const Recovery& recovery, char* message, size_t capacity);

// One folder's part of the removal's closing message, appended to
// `message`: what was removed there, what was left and why. `programs`
// names those holding a file that is in use (FolderRemoval::inUsePath).
struct FolderRemoval;
void DescribeFolderRemoval(const char* folder, const FolderRemoval& removal, const char* programs, char* message,
                           size_t capacity);

// The plug-in is installed in `folder`, but could not be recorded for its
// removal or listed with the installed programs.
void DescribeUnlisted(const char* folder, DWORD error, char* message, size_t capacity);
