/* A module whose load configuration carries a CHPE metadata pointer, as
   ARM64EC and ARM64X modules do; the packer reads only that. The linker
   points the load configuration directory at _load_config_used. */
typedef struct {
  unsigned int size;
  unsigned char before[196];
  const void* chpeMetadata;
  unsigned char after[112];
} LoadConfig;

static const int metadata[4] = {1, 0, 0, 0};
__attribute__((section(".qwlc"))) const LoadConfig _load_config_used = {sizeof(LoadConfig), {0}, metadata, {0}};

__declspec(dllexport) int TinyModuleMarker(void) { return 0x51; }
