/* A plug-in module as small as a linker makes it: the installer and the
   tests look only at its headers. */
__declspec(dllexport) int TinyModuleMarker(void) { return 0x51; }
