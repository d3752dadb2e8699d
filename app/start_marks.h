// Time marks at the steps of the start, for the start benchmark's own
// build of the installer (installer_marked in tests/CMakeLists.txt, which
// defines QUENWOLD_START_MARKS); in every other build a mark is nothing.
#pragma once

#ifdef QUENWOLD_START_MARKS
// Notes the performance counter the first time `step` is reached.
void MarkStartStep(const char* step);
// Writes the marks, one "counter step" line each in the order reached,
// to the file named by QUENWOLD_START_MARKS_FILE, if set.
void WriteStartMarks();
#else
inline void MarkStartStep(const char*) {}
inline void WriteStartMarks() {}
#endif
