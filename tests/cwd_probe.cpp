// Started by the dialog tests in place of the maker's web page: writes the
// current folder it was given into the file named by its argument.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return 1;
  // Written whole under another name first: the test waits for the name.
  char partial[MAX_PATH + 8];
  wsprintfA(partial, "%.259s.tmp", argv[1]);
  HANDLE file = CreateFileA(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, folder, length, &written, nullptr);
  CloseHandle(file);
  return ok && MoveFileExA(partial, argv[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
