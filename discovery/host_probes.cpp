// Host probes of the folder discovery.
//
// A folder record in a settings file is the byte 0x80, a length byte L, a
// drive path of L characters (letter, colon, backslash, ...) and a zero
// byte. Records may start anywhere; the file is read byte by byte keeping
// only the last four bytes and the record text.
#include "discovery/host_probes.h"

#include <cstdio>
#include <cstring>

#include "base/ascii_text.h"
#include "base/bounded_text.h"
#include "base/folder_slot.h"
#include "discovery/candidate_list.h"
#include "discovery/path_text.h"
#include "discovery/registry_scan.h"

namespace {

constexpr int kRecordMarker = 0x80;
constexpr size_t kRecordTextLimit = 250;  // a record text has at most 249 characters

bool IsLetterByte(int byte) { return byte > 0 && IsCharAlphaA(static_cast<CHAR>(byte)); }

// The program of a command line or program path: from its first letter up
// to the end of its ".exe" (an open command quotes it and adds "%1").
void ProgramOfCommand(const char* value, char* program) {
  char text[kFolderTextSize];
  if (!CopyText(text, sizeof text, value)) return;
  StripLeadingNonLetters(text);
  char lower[kFolderTextSize];
  CopyText(lower, sizeof lower, text);
  LowerAscii(lower);
  const char* exe = std::strstr(lower, ".exe");
  if (!exe || text[1] != ':') return;
  text[exe - lower + 4] = '\0';
  CopyText(program, MAX_PATH, text);
}

}  // namespace

char* ProbeHostFolder(HKEY hive, const char* baseKey, const char* subKey, char* output,
                      size_t outputCapacity, REGSAM view, char* program) {
  char keyPath[kFolderTextSize];
  char value[kFolderTextSize];
  if (program) program[0] = '\0';
  if (!JoinPath(keyPath, sizeof keyPath, subKey, baseKey)) return nullptr;
  if (ReadStringValue(hive, keyPath, "", value, sizeof value, view) != ERROR_SUCCESS) return nullptr;
  if (program) ProgramOfCommand(value, program);
  CutAfterLast(value, '\\');
  StripLeadingNonLetters(value);
  if (value[0] == '\0' || value[1] != ':') return nullptr;
  if (!CopyText(output, outputCapacity, value)) return nullptr;
  return output;
}

void ScanSettingsFile(const char* path, DiscoveryPass* pass, const char* program) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return;

  // The four bytes before the current one, oldest first; -1 for none.
  int window[4] = {-1, -1, -1, -1};
  char text[kFolderTextSize];
  static_assert(kRecordTextLimit < kFolderTextSize,
                "the record text takes the longest record and the backslash the list adds");
  int byte;
  while ((byte = std::fgetc(file)) != EOF) {
    const bool recordStarts = window[0] == kRecordMarker && IsLetterByte(window[2]) && window[3] == ':' &&
                              byte == '\\';
    if (!recordStarts) {
      window[0] = window[1];
      window[1] = window[2];
      window[2] = window[3];
      window[3] = byte;
      continue;
    }
    const size_t declaredLength = size_t(window[1]);
    text[0] = char(window[2]);
    text[1] = ':';
    text[2] = '\\';
    size_t length = 3;
    int last;
    for (;;) {
      last = std::fgetc(file);
      if (last == EOF) {
        std::fclose(file);
        return;
      }
      if (last == 0) {
        text[length] = '\0';
        if (length == declaredLength) {
          AddCandidateFolder(text, sizeof text, pass, false, program);
          std::fclose(file);
          return;
        }
        break;
      }
      text[length++] = char(last);
      if (length >= kRecordTextLimit) break;
    }
    // Of a rejected record only its last byte may start the next one.
    window[0] = window[1] = window[2] = -1;
    window[3] = last;
  }
  std::fclose(file);
}
