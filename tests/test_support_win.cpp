// The test helpers that need the real platform: folder listing and removal,
// registry removal, the test executable's folder and the drawing helpers.
#include <shlwapi.h>

#include <algorithm>

#include "test_support.h"

namespace testing_support {

void RemoveTree(const std::string& path) {
  std::string base = path;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = base + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  SetFileAttributesA(base.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(base.c_str());
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

void DeleteRegistryTree(HKEY hive, const char* subKey) {
  // Opened from its parent, in the helpers' view.
  const std::string path = subKey;
  const size_t slash = path.find_last_of('\\');
  HKEY parent = hive;
  if (slash != std::string::npos &&
      RegOpenKeyExA(hive, path.substr(0, slash).c_str(), 0, KEY_ALL_ACCESS | ViewOf(hive), &parent) !=
          ERROR_SUCCESS)
    return;
  SHDeleteKeyA(parent, path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
  if (parent != hive) RegCloseKey(parent);
}

std::string TestDirectory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, length);
  return directory.substr(0, directory.find_last_of('\\') + 1);
}

Canvas::Canvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  dc_ = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  bits_ = static_cast<unsigned*>(bits);
  previous_ = SelectObject(dc_, bitmap_);
  Fill(fill);
}

Canvas::~Canvas() {
  SelectObject(dc_, previous_);
  DeleteDC(dc_);
  DeleteObject(bitmap_);
}

void Canvas::Fill(COLORREF colour) {
  GdiFlush();
  const unsigned pixel = GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
  for (int i = 0; i < width_ * height_; ++i) bits_[i] = pixel;
}

COLORREF Canvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
  GdiFlush();
  const unsigned pixel = bits_[y * width_ + x];
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

void Canvas::CopyFrom(HDC source, int x, int y) {
  BitBlt(dc_, 0, 0, width_, height_, source, x, y, SRCCOPY);
  GdiFlush();
}

void CaptureClient(HWND window, int x, int y, Canvas* canvas) {
  HDC dc = GetDC(window);
  canvas->CopyFrom(dc, x, y);
  ReleaseDC(window, dc);
}

namespace {

// Wine answers GetGuiResources with 0. Its process-wide GDI handle table,
// reached from the PEB as on Windows, has 24-byte entries with the object
// type at byte 15 (0 when free) and the handle's upper half at bytes 12-13.
// The layout is checked against a brush made for the purpose before the
// table is trusted.
#pragma pack(push, 1)
struct WineGdiEntry {
  unsigned long long object;
  unsigned owner;
  unsigned short unique;
  unsigned char type;
  unsigned char flags;
  unsigned long long user;
};
#pragma pack(pop)

// Where the PEB sits in the TEB, and the GDI table in the PEB, differs
// between 32-bit and 64-bit processes; the table's entries do not.
constexpr size_t kTebProcessBlock = sizeof(void*) == 8 ? 0x60 : 0x30;
constexpr size_t kPebGdiTable = sizeof(void*) == 8 ? 0xF8 : 0x94;
static_assert(sizeof(WineGdiEntry) == 24, "Wine's GDI table entries are 24 bytes");

const WineGdiEntry* WineGdiTable() {
  // GCC 12 takes the segment read in NtCurrentTeb for an access to an empty
  // array and warns; the read is what the platform defines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
  const char* teb = reinterpret_cast<const char*>(NtCurrentTeb());
#pragma GCC diagnostic pop
  const char* peb = *reinterpret_cast<const char* const*>(teb + kTebProcessBlock);
  const WineGdiEntry* table = *reinterpret_cast<const WineGdiEntry* const*>(peb + kPebGdiTable);
  if (!table) return nullptr;
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  const unsigned handle = unsigned(reinterpret_cast<UINT_PTR>(brush));
  const WineGdiEntry& entry = table[handle & 0xFFFF];
  const bool live = entry.type == 0x10 && entry.unique == handle >> 16;
  DeleteObject(brush);
  return live && entry.type == 0 ? table : nullptr;
}

}  // namespace

DWORD GdiObjectCount() {
  const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (count) return count;
  const WineGdiEntry* table = WineGdiTable();
  if (!table) return 0;
  DWORD used = 0;
  for (int i = 0; i < 0x10000; ++i) used += table[i].type != 0;
  return used;
}

size_t OpenHandleCount() {
  // NtQuerySystemInformation(SystemHandleInformation): every handle of the
  // system, each with the id of the process that holds it.
  struct HandleEntry {
    ULONG process;
    UCHAR objectType;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
  };
  struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
  };
  using Query = LONG(WINAPI*)(int, PVOID, ULONG, PULONG);
  static const Query query =
      reinterpret_cast<Query>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation"));
  if (!query) return 0;
  const int kSystemHandleInformation = 16;
  const LONG kInfoLengthMismatch = LONG(0xC0000004);
  std::vector<unsigned char> buffer(1 << 16);
  LONG status;
  ULONG needed = 0;
  while ((status = query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed)) ==
         kInfoLengthMismatch)
    buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
  if (status != 0) return 0;
  const HandleTable* table = reinterpret_cast<const HandleTable*>(buffer.data());
  const ULONG self = GetCurrentProcessId();
  size_t held = 0;
  for (ULONG i = 0; i < table->count; ++i) held += table->entries[i].process == self;
  return held;
}

}  // namespace testing_support
