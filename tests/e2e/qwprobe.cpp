// qwprobe: looks at and drives a running installer from outside, the way
// the end-to-end tests need it. Finds the dialog by its title.
//
//   qwprobe wait [ms]      wait for the dialog; print "x y width height"
//   qwprobe frame          print the dialog's style and extended style (hex)
//                          and its client width and height
//   qwprobe screen         print the screen's width and height
//   qwprobe list-place     print the folder list's x y width height in the
//                          dialog's client coordinates
//   qwprobe list           print the selected index, then one entry a line
//   qwprobe select N       select entry N (as the list does, no notification)
//   qwprobe pick N         select entry N and notify the dialog, as a user pick
//   qwprobe ok             post WM_COMMAND IDOK to the dialog
//   qwprobe count          print how many installer dialogs exist
//   qwprobe message [ms]   wait for a message box of the installer; print its text
//   qwprobe close-message [ID]  press OK (or the button ID: 6 Yes, 7 No,
//                          4 Retry, 2 Cancel) on that message box
//   qwprobe hold-mutex     create and own the mutex " " (as another program
//                          might), print "held", keep it until standard input
//                          ends, then end
//   qwprobe cancel TITLE [ms]  wait for a visible window of that title (the
//                          folder browser, say) and cancel it, as Escape
//                          does; exit 0 once it is gone
//   qwprobe hold-module PATH  load PATH as an editor loads a plug-in, print
//                          "held", keep it loaded until standard input ends
//   qwprobe access         print what a screen reader learns of the dialog
//                          (MSAA): one line per child, "id|name|role|state"
//                          (role and state in hex), then "focus id"
//   qwprobe act ID         the child's default action (accDoDefaultAction)
//
// Exit code 0 on success, 1 when the window is not there, 2 on bad usage.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/access_reader.h"

namespace {

// QWPROBE_TITLE names another program's windows (the removal program's).
const char* WindowTitle() {
  const char* title = std::getenv("QWPROBE_TITLE");
  return title && title[0] ? title : "Quenwold Plugins : Installation";
}
const int kFolderCombo = 1033;

struct Search {
  bool wantMessageBox;
  HWND found;
  int count;
};

BOOL CALLBACK Visit(HWND window, LPARAM param) {
  Search* search = reinterpret_cast<Search*>(param);
  char title[128] = {};
  GetWindowTextA(window, title, sizeof title);
  if (std::strcmp(title, WindowTitle()) != 0 || !IsWindowVisible(window)) return TRUE;
  // The installer dialog holds the folder list; its message boxes do not.
  bool isMessageBox = GetDlgItem(window, kFolderCombo) == nullptr;
  if (isMessageBox != search->wantMessageBox) return TRUE;
  if (!search->found) search->found = window;
  ++search->count;
  return TRUE;
}

// Asks the dialog's accessible object, as a screen reader does: prints
// each child, or, given a child id, does its default action.
int Access(HWND dialog, long act) {
  CoInitialize(nullptr);
  IAccessible* object = nullptr;
  if (FAILED(AccessibleOf(dialog, OBJID_CLIENT, &object)) ||
      !object)
    return 1;
  int result = 0;
  if (act >= 0) {
    VARIANT child;
    child.vt = VT_I4;
    child.lVal = act;
    result = SUCCEEDED(object->accDoDefaultAction(child)) ? 0 : 1;
  } else {
    long count = 0;
    object->get_accChildCount(&count);
    for (long id = 1; id <= count; ++id) {
      const AccessibleChild child = ReadAccessibleChild(object, id, CP_UTF8);
      std::printf("%ld|%s|%lx|%lx\n", id, child.name.c_str(), static_cast<unsigned long>(child.role < 0 ? 0 : child.role),
                  static_cast<unsigned long>(child.state < 0 ? 0 : child.state));
    }
    VARIANT focus;
    focus.vt = VT_EMPTY;
    object->get_accFocus(&focus);
    std::printf("focus %ld\n", focus.vt == VT_I4 ? static_cast<long>(focus.lVal) : -1l);
  }
  object->Release();
  return result;
}

Search Find(bool messageBox) {
  Search search = {messageBox, nullptr, 0};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search;
}

HWND WaitFor(bool messageBox, int milliseconds) {
  for (int waited = 0;; waited += 100) {
    Search search = Find(messageBox);
    if (search.found) return search.found;
    if (waited >= milliseconds) return nullptr;
    Sleep(100);
  }
}

// Text of another process's window, read as UTF-16 (Wine marshals the ANSI
// forms across processes as UTF-16) and printed as UTF-8.
std::string ToUtf8(const wchar_t* text) {
  char buffer[2048];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return n > 0 ? std::string(buffer) : std::string();
}

int List(HWND dialog) {
  HWND list = GetDlgItem(dialog, kFolderCombo);
  LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  std::printf("%ld\n", long(SendMessageW(list, CB_GETCURSEL, 0, 0)));
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t entry[1024] = {};
    if (SendMessageW(list, CB_GETLBTEXTLEN, i, 0) >= 1024) return 1;
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
    std::printf("%s\n", ToUtf8(entry).c_str());
  }
  return 0;
}

BOOL CALLBACK CollectText(HWND child, LPARAM param) {
  std::string* text = reinterpret_cast<std::string*>(param);
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  if (lstrcmpiW(className, L"Static") != 0) return TRUE;
  wchar_t buffer[2048] = {};
  SendMessageW(child, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer));
  if (buffer[0]) *text += ToUtf8(buffer) + "\n";
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  const int number = argc > 2 ? std::atoi(argv[2]) : 0;

  if (command == "screen") {
    std::printf("%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 0;
  }
  if (command == "hold-mutex") {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, " ");
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    // Held for as long as the test needs it, however slowly the programs
    // it starts meanwhile come up.
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }
  if (command == "cancel") {
    if (argc < 3) return 2;
    const int limit = argc > 3 ? std::atoi(argv[3]) : 5000;
    HWND window = nullptr;
    for (int waited = 0; !window && waited <= limit; waited += 100) {
      window = FindWindowA(nullptr, argv[2]);
      if (window && !IsWindowVisible(window)) window = nullptr;
      if (!window) Sleep(100);
    }
    if (!window) return 1;
    for (int tries = 0; tries < 50 && IsWindow(window) && IsWindowVisible(window); ++tries) {
      PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
      Sleep(100);
    }
    return IsWindow(window) && IsWindowVisible(window) ? 1 : 0;
  }
  if (command == "hold-module") {
    if (argc < 3) return 2;
    HMODULE module = LoadLibraryExA(argv[2], nullptr, 0);
    if (!module) {
      std::printf("not loaded: %lu\n", GetLastError());
      return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    FreeLibrary(module);
    return 0;
  }
  if (command == "count") {
    std::printf("%d\n", Find(false).count);
    return 0;
  }
  if (command == "message") {
    HWND box = WaitFor(true, argc > 2 ? number : 5000);
    if (!box) return 1;
    std::string text;
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    std::printf("%s", text.c_str());
    return 0;
  }
  if (command == "close-message") {
    // Pressed again until the box is gone: a press posted while the box is
    // still setting itself up can be lost.
    HWND box = WaitFor(true, 0);
    if (!box) return 1;
    const WPARAM button = argc > 2 ? WPARAM(number) : IDOK;
    for (int tries = 0; tries < 50 && IsWindow(box) && IsWindowVisible(box); ++tries) {
      PostMessageW(box, WM_COMMAND, button, 0);
      Sleep(100);
    }
    return IsWindow(box) && IsWindowVisible(box) ? 1 : 0;
  }

  HWND dialog = WaitFor(false, command == "wait" && argc > 2 ? number : 5000);
  if (!dialog) return 1;
  if (command == "wait") {
    RECT r;
    GetWindowRect(dialog, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (command == "frame") {
    RECT client;
    GetClientRect(dialog, &client);
    std::printf("%08lx %08lx %ld %ld\n", static_cast<unsigned long>(GetWindowLongPtrW(dialog, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)), client.right, client.bottom);
    return 0;
  }
  if (command == "list-place") {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, kFolderCombo), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (command == "list") return List(dialog);
  if (command == "select" || command == "pick") {
    HWND list = GetDlgItem(dialog, kFolderCombo);
    if (SendMessageW(list, CB_SETCURSEL, number, 0) != number) return 1;
    if (command == "pick")
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFolderCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    return 0;
  }
  if (command == "ok") {
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return 0;
  }
  if (command == "access" || command == "act") return Access(dialog, command == "act" ? number : -1);
  return 2;
}
