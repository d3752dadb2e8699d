/* The control of the planted-DLL test: loads each DLL named on the command
   line the ordinary way (LoadLibraryA by bare name). Run beside the planted
   DLLs, it shows that they would run in any program that does not defend
   itself. Exit code: how many names could not be loaded. */
#include <windows.h>

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    if (!LoadLibraryA(argv[i])) ++failed;
  }
  return failed;
}
