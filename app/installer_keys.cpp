// Keyboard focus for a window whose controls are drawn, not windows. The
// dialog manager moves the focus between windows only, so one small
// window, last in the tab order, takes the focus for all the drawn
// controls and tells which of them has it; the folder list keeps its own
// focus and keys. Entered from the list by Tab it focuses the control after
// the list, by Shift+Tab the one before, and it leaves for the list the
// same way. Acting goes through the skin's own mouse routing, so that a key
// does exactly what a click does.
#include "app/installer_keys.h"

#include <algorithm>

#include "app/installer_dialog.h"
#include "app/installer_dress.h"
#include "base/bounded_text.h"
#include "res/resource_ids.h"
#include "skin/status_line.h"

namespace {

const char kProxyClass[] = "QuenwoldKeys";
constexpr COLORREF kCueUnderColour = RGB(24, 58, 96);
HWND proxy;
int focusIndex = -1;    // the drawn control the focus window stands for
bool cuesShown;         // keyboard cues show, after the first key press
bool placingFocus;      // FocusControl moves the focus itself

HWND FolderListOf(HWND dialog) { return GetDlgItem(dialog, IDC_FOLDER_COMBO); }

int IndexOf(Reach kind, int slot = 0) {
  ReachableControl controls[kMaxReachable];
  const int count = ListReachable(controls);
  for (int i = 0; i < count; ++i)
    if (controls[i].kind == kind && controls[i].slot == slot) return i;
  return -1;
}

bool ControlAt(int index, ReachableControl* control) {
  ReachableControl controls[kMaxReachable];
  const int count = ListReachable(controls);
  if (index < 0 || index >= count) return false;
  *control = controls[index];
  return true;
}

bool Focusable(HWND dialog, int index) {
  ReachableControl control;
  return ControlAt(index, &control) && IsFocusable(dialog, control);
}

void CueArea(HWND dialog, int index, RECT* area) {
  ReachableControl control;
  SetRectEmpty(area);
  if (!ControlAt(index, &control) || !ControlRect(dialog, control, area)) return;
  // A check box's cue takes in its label, as the system's check boxes do.
  const StateButton* box = control.kind == Reach::kComponent ? componentSlots[control.slot] : nullptr;
  if (box && box->label[0]) {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = skinFont ? SelectObject(dc, skinFont) : nullptr;
    SIZE extent = {};
    GetTextExtentPoint32A(dc, box->label, lstrlenA(box->label), &extent);
    if (old) SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    const RECT label = {box->rect.left + box->labelDx, box->rect.top - box->labelDy,
                        box->rect.left + box->labelDx + extent.cx, box->rect.top - box->labelDy + extent.cy};
    UnionRect(area, area, &label);
  }
  InflateRect(area, 3, 3);
}

// Runs `draw` with the surface's target DC set, as a mouse routing does.
template <typename Draw>
void WithTargetDC(HWND dialog, Draw draw) {
  if (!skinWindow) return;
  SkinSurface* surface = skinWindow->surface;
  HDC outer = surface->targetDC;
  HDC dc = PrepareSkinDC(GetDC(dialog));
  surface->targetDC = dc;
  draw();
  ReleaseDC(dialog, dc);
  surface->targetDC = outer;
}

void ShowHintOf(HWND dialog, int index, int mode) {
  ReachableControl control;
  Widget* widget = ControlAt(index, &control) ? WidgetOf(control) : nullptr;
  if (widget) WithTargetDC(dialog, [&] { widget->ShowHint(mode); });
}

void RedrawCue(HWND dialog, int index) {
  RECT area;
  CueArea(dialog, index, &area);
  if (!IsRectEmpty(&area)) InvalidateRect(dialog, &area, FALSE);
}

// The focus window now stands for `index`.
void StandFor(HWND dialog, int index) {
  const int before = focusIndex;
  if (before != index) {
    ShowHintOf(dialog, before, 0);
    RedrawCue(dialog, before);
  }
  focusIndex = index;
  ShowHintOf(dialog, index, 1);
  RedrawCue(dialog, index);
  NotifyControlEvent(dialog, EVENT_OBJECT_FOCUS, index);
}

// The next focusable control from `from` in `step` direction, round the
// window; -1 when there is none.
int NextFocusable(HWND dialog, int from, int step) {
  ReachableControl controls[kMaxReachable];
  const int count = ListReachable(controls);
  if (count == 0) return -1;
  int index = from;
  for (int tried = 0; tried < count; ++tried) {
    index = ((index + step) % count + count) % count;
    if (IsFocusable(dialog, controls[index])) return index;
  }
  return -1;
}

void ShowCues(HWND dialog) {
  if (cuesShown) return;
  cuesShown = true;
  // The folder list shows its own cue from now on as well.
  SendMessageA(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  RedrawCue(dialog, focusIndex);
}

void Step(HWND dialog, int step) {
  const int next = NextFocusable(dialog, focusIndex, step);
  if (next >= 0) FocusControl(dialog, next);
}

void OnProxyFocus(HWND dialog, HWND previous) {
  if (placingFocus) return;
  const int list = IndexOf(Reach::kFolderList);
  int index = focusIndex;
  // Tab or Shift+Tab from the list (or the hidden button that takes the
  // focus off it after a choice).
  if (previous == FolderListOf(dialog) || previous == GetDlgItem(dialog, IDC_FOCUS_SINK)) {
    ShowCues(dialog);
    index = NextFocusable(dialog, list, GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
  } else if (!Focusable(dialog, index)) {
    index = NextFocusable(dialog, -1, 1);
  }
  if (index == list) {
    SetFocus(FolderListOf(dialog));
    return;
  }
  if (index >= 0) StandFor(dialog, index);
}

LRESULT CALLBACK ProxyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(window);
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      OnProxyFocus(dialog, HWND(wParam));
      return 0;
    case WM_KILLFOCUS:
      ShowHintOf(dialog, focusIndex, 0);
      RedrawCue(dialog, focusIndex);
      return 0;
    case WM_KEYDOWN:
      ShowCues(dialog);
      switch (wParam) {
        case VK_TAB:
          Step(dialog, GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
          return 0;
        case VK_SPACE:
          ActOnControl(dialog, focusIndex);
          return 0;
        case VK_RETURN: {
          ReachableControl control;
          // Enter acts on buttons and the link; a check box is Space's.
          if (ControlAt(focusIndex, &control) && control.kind != Reach::kComponent)
            ActOnControl(dialog, focusIndex);
          return 0;
        }
        case VK_ESCAPE:
          SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
          return 0;
        default:
          return 0;
      }
    case WM_CHAR:
    case WM_SYSCHAR:
      if (message == WM_CHAR) return 0;  // no beep for keys that do nothing here
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int ListReachable(ReachableControl* controls) {
  int count = 0;
  controls[count++] = {Reach::kLink, 0};
  for (int slot = 0; slot < kComponentSlotCount; ++slot)
    if (componentSlots[slot] && !(componentSlots[slot]->flags & SB_VALUE_ONLY))
      controls[count++] = {Reach::kComponent, slot};
  controls[count++] = {Reach::kFolderList, 0};
  controls[count++] = {Reach::kBegin, 0};
  controls[count++] = {Reach::kFinish, 0};
  controls[count++] = {Reach::kExit, 0};
  controls[count++] = {Reach::kScreenText, 0};
  return count;
}

Widget* WidgetOf(const ReachableControl& control) {
  switch (control.kind) {
    case Reach::kLink:
      return siteLink;
    case Reach::kComponent:
      return control.slot >= 0 && control.slot < kComponentSlotCount ? componentSlots[control.slot] : nullptr;
    case Reach::kBegin:
      return beginButton;
    case Reach::kExit:
      return exitButton;
    case Reach::kFinish:
      return finishButton;
    default:
      return nullptr;
  }
}

bool IsShown(HWND dialog, const ReachableControl& control) {
  if (control.kind == Reach::kScreenText) return true;
  // Off the screen once the installation is done.
  if (control.kind == Reach::kFolderList) return !installed && IsWindowVisible(FolderListOf(dialog));
  const Widget* widget = WidgetOf(control);
  return widget && widget->visible;
}

bool IsAvailable(HWND dialog, const ReachableControl& control) {
  if (control.kind == Reach::kScreenText) return true;
  if (control.kind == Reach::kFolderList) return IsWindowEnabled(FolderListOf(dialog)) != FALSE;
  const Widget* widget = WidgetOf(control);
  return widget && widget->enabled;
}

bool IsFocusable(HWND dialog, const ReachableControl& control) {
  return control.kind != Reach::kScreenText && IsShown(dialog, control) && IsAvailable(dialog, control);
}

bool ControlRect(HWND dialog, const ReachableControl& control, RECT* rect) {
  SetRectEmpty(rect);
  switch (control.kind) {
    case Reach::kFolderList: {
      HWND list = FolderListOf(dialog);
      if (!list || !GetWindowRect(list, rect)) return false;
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(rect), 2);
      return true;
    }
    case Reach::kScreenText:
      if (installed)
        SetRect(rect, layout.doneTextX, 100, layout.doneTextX + 200, 148);
      else
        SetRect(rect, layout.promptX, layout.promptY, layout.promptX + 260, layout.promptY + 16);
      return true;
    case Reach::kLink:
      if (!siteLink) return false;
      *rect = siteLink->rect;
      // The caption's extent is known from its first paint on.
      if (rect->right <= rect->left) rect->right = rect->left + 1;
      if (rect->bottom <= rect->top) rect->bottom = rect->top + 1;
      return true;
    case Reach::kComponent: {
      const StateButton* box = static_cast<StateButton*>(WidgetOf(control));
      if (!box) return false;
      *rect = box->rect;
      return true;
    }
    default: {
      const ImageButton* button = static_cast<ImageButton*>(WidgetOf(control));
      if (!button) return false;
      *rect = button->rect;
      return true;
    }
  }
}

void ControlName(HWND, const ReachableControl& control, char* name, size_t capacity) {
  switch (control.kind) {
    case Reach::kLink:
      CopyText(name, capacity, siteLink ? siteLink->caption : "");
      return;
    case Reach::kComponent: {
      const StateButton* box = static_cast<StateButton*>(WidgetOf(control));
      CopyText(name, capacity, box ? box->label : "");
      return;
    }
    case Reach::kFolderList:
      CopyText(name, capacity, kFolderPrompt);
      return;
    case Reach::kBegin:
      CopyText(name, capacity, "Begin");
      return;
    case Reach::kExit:
      CopyText(name, capacity, "Exit");
      return;
    case Reach::kFinish:
      CopyText(name, capacity, "Finish");
      return;
    case Reach::kScreenText:
      if (!installed) {
        CopyText(name, capacity, kFolderPrompt);
        return;
      }
      CopyText(name, capacity, "");
      for (const char* line : kCompletionLines) {
        const char* text = line;
        while (*text == ' ') ++text;
        if (name[0]) AppendText(name, capacity, " ");
        AppendText(name, capacity, text);
      }
      return;
  }
}

int FocusedControl(HWND dialog) {
  HWND focus = GetFocus();
  if (proxy && focus == proxy) return Focusable(dialog, focusIndex) ? focusIndex : -1;
  if (focus && focus == FolderListOf(dialog)) return IndexOf(Reach::kFolderList);
  return -1;
}

void FocusControl(HWND dialog, int index) {
  ReachableControl control;
  if (!ControlAt(index, &control) || !IsFocusable(dialog, control)) return;
  if (control.kind == Reach::kFolderList) {
    SetFocus(FolderListOf(dialog));
    return;
  }
  if (!proxy) return;
  if (GetFocus() != proxy) {
    placingFocus = true;
    SetFocus(proxy);
    placingFocus = false;
  }
  StandFor(dialog, index);
}

bool ActOnControl(HWND dialog, int index) {
  ReachableControl control;
  if (!ControlAt(index, &control) || !IsFocusable(dialog, control) || !skinWindow) return false;
  if (control.kind == Reach::kFolderList || control.kind == Reach::kScreenText) return false;
  RECT rect;
  if (!ControlRect(dialog, control, &rect)) return false;
  const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  skinWindow->RouteMouse(dialog, WM_LBUTTONDOWN, MK_LBUTTON, at);
  skinWindow->RouteMouse(dialog, WM_LBUTTONUP, 0, at);
  return true;
}

void CreateKeyboardProxy(HWND dialog) {
  static bool registered = false;
  HINSTANCE instance = HINSTANCE(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  if (!registered) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProxyProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kProxyClass;
    registered = RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  focusIndex = -1;
  cuesShown = false;
  // No size: it draws nothing; the cue is drawn by the dialog's paint.
  proxy = CreateWindowExA(0, kProxyClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, dialog, nullptr,
                          instance, nullptr);
}

void DrawFocusCue(HWND dialog, HDC dc) {
  if (!cuesShown || !proxy || GetFocus() != proxy || !Focusable(dialog, focusIndex)) return;
  RECT area;
  CueArea(dialog, focusIndex, &area);
  // A dotted frame in the colours of the skin: its deep blue under the
  // white of the hints, so that it shows on the light top of the window and
  // on the dark strip at its foot alike.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  for (const COLORREF colour : {kCueUnderColour, statusTextColor}) {
    LOGBRUSH brush = {BS_SOLID, colour, 0};
    HPEN pen = colour == kCueUnderColour ? CreatePen(PS_SOLID, 1, colour)
                                         : ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
    if (!pen) continue;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  SelectObject(dc, oldBrush);
}

bool KeyboardCuesShown(HWND) { return cuesShown; }

void OnUiStateChanged(HWND dialog) {
  const LRESULT state = SendMessageA(dialog, WM_QUERYUISTATE, 0, 0);
  if (!(state & UISF_HIDEFOCUS) && !cuesShown) {
    cuesShown = true;
    RedrawCue(dialog, focusIndex);
  }
}

void OnScreenChanged(HWND dialog) {
  HWND focus = GetFocus();
  // Only where the focus is the window's own: not in a message box.
  const bool own = !focus || focus == dialog || focus == proxy || focus == FolderListOf(dialog) ||
                   focus == GetDlgItem(dialog, IDC_FOCUS_SINK);
  if (!own || (focus == proxy && Focusable(dialog, focusIndex))) return;
  const int finish = IndexOf(Reach::kFinish);
  FocusControl(dialog, Focusable(dialog, finish) ? finish : NextFocusable(dialog, -1, 1));
}

void NotifyControlEvent(HWND dialog, DWORD event, int index) {
  if (index >= 0) NotifyWinEvent(event, dialog, OBJID_CLIENT, LONG(index + 1));
}
