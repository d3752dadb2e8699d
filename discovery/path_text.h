// Small in-place operations that turn what the registry or a settings file
// holds (quoted program paths, command lines, folder names in any case) into
// clean folder paths. Texts are 8-bit ANSI in caller-owned fixed buffers;
// the operations that can lengthen a text take the buffer's capacity.
#pragma once
#include <cstddef>

#include "base/ascii_text.h"  // LowerAscii, used with these

// Lower-cases the ASCII letters, then upper-cases the first character and
// every ASCII letter that follows a non-letter.
void CapitalizeWords(char* text);

// Appends a backslash unless the text already ends with one (and there is
// room for it).
char* EnsureTrailingBackslash(char* text, size_t capacity);

// Removes everything before the first letter; a text that starts with a
// letter is left alone.
char* StripLeadingNonLetters(char* text);

// Ends the text just after the rightmost `mark`, looking only between the
// second and the second-to-last character.
char* CutAfterLast(char* text, char mark);

// destination = base (when given), a backslash if needed, then name.
// Returns null, leaving destination as it was, when the result would not fit
// in `capacity`.
char* JoinPath(char* destination, size_t capacity, const char* name, const char* base);

// Shortens the path to the longest existing folder it names, looking no
// further up than its last backslash (or slash, in a text spelled with
// slashes). False for a text whose longest existing prefix is a drive root.
// Changes the current directory.
bool TrimToExistingFolder(char* path);
