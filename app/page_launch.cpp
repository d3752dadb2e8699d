// Why the maker's page is not opened with a plain ShellExecuteA.
//
// The installer runs with administrator rights, and whatever ShellExecuteA
// starts from it inherits them: the browser, and with it every page and
// add-on, would run elevated, and which browser runs is read from registry
// keys the user (or a program of theirs) controls. The desktop's shell
// (Explorer) runs with the user's ordinary rights; asked through its own
// window's automation object (IShellWindows::FindWindowSW for the desktop,
// down to IShellDispatch2::ShellExecute), it starts the browser as the user
// would. Where that is not possible (no shell running, a system without
// one) the installer opens the page itself, as before.
//
// Either way the started program gets the folder it is given as its current
// folder, never the installer's: that may have been a plug-in folder that
// other programs can write to, where a started program might pick up
// their DLLs.
#include "app/page_launch.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <servprov.h>
#include <shellapi.h>

// The name of IShellDispatch2's method here, not of the ANSI call.
#undef ShellExecute

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

// A VARIANT holding the text, or an empty one for none.
struct TextVariant {
  VARIANT v;
  explicit TextVariant(const char* text) {
    VariantInit(&v);
    if (!text) return;
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return;
    BSTR wide = SysAllocStringLen(nullptr, UINT(length - 1));
    if (!wide) return;
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length);
    v.vt = VT_BSTR;
    v.bstrVal = wide;
  }
  ~TextVariant() { VariantClear(&v); }
};

// The desktop shell's IShellDispatch2, reached through its window.
bool DesktopShell(IShellDispatch2** shell) {
  Held<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              reinterpret_cast<void**>(&windows.p))))
    return false;
  VARIANT location;
  VariantInit(&location);
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  VARIANT root;
  VariantInit(&root);
  LONG window = 0;
  Held<IDispatch> desktop;
  if (windows.p->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &desktop.p) != S_OK ||
      !desktop.p)
    return false;
  Held<IServiceProvider> services;
  Held<IShellBrowser> browser;
  Held<IShellView> view;
  Held<IDispatch> background;
  Held<IShellFolderViewDual> folderView;
  Held<IDispatch> application;
  return SUCCEEDED(desktop.p->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services.p))) &&
         SUCCEEDED(services.p->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                            reinterpret_cast<void**>(&browser.p))) &&
         SUCCEEDED(browser.p->QueryActiveShellView(&view.p)) &&
         SUCCEEDED(view.p->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void**>(&background.p))) &&
         SUCCEEDED(background.p->QueryInterface(IID_IShellFolderViewDual, reinterpret_cast<void**>(&folderView.p))) &&
         SUCCEEDED(folderView.p->get_Application(&application.p)) &&
         SUCCEEDED(application.p->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(shell)));
}

bool OpenThroughDesktop(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show) {
  Held<IShellDispatch2> shell;
  if (!DesktopShell(&shell.p)) return false;
  TextVariant target(file), arguments(parameters), directory(folder), operation(verb);
  if (target.v.vt != VT_BSTR) return false;
  VARIANT showCommand;
  VariantInit(&showCommand);
  showCommand.vt = VT_I4;
  showCommand.lVal = show;
  return SUCCEEDED(shell.p->ShellExecute(target.v.bstrVal, arguments.v, directory.v, operation.v, showCommand));
}

}  // namespace

DesktopOpener openThroughDesktop = OpenThroughDesktop;

HINSTANCE WINAPI OpenPageUnelevated(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                    INT show) {
  // Balanced here, whether or not start-up has initialised COM already.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const bool opened = openThroughDesktop(verb, file, parameters, folder, show);
  if (SUCCEEDED(com)) CoUninitialize();
  if (opened) return reinterpret_cast<HINSTANCE>(INT_PTR(33));  // above 32: success, as ShellExecuteA reports it
  return ShellExecuteA(owner, verb, file, parameters, folder, show);
}
