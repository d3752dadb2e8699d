// ASCII letter case, whatever the code page: the names that the installer
// encodes and compares (payload file names, registry paths, folder texts)
// change case on the letters A to Z only.
#pragma once

inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Lower-cases the ASCII letters A to Z in place.
void LowerAscii(char* text);
