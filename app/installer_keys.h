// The installer's window for a keyboard: the skinned controls exist only as
// pixels, so a small focus window stands in for whichever of them has the
// keyboard focus. Tab and Shift+Tab move through the folder list and every
// shown control that acts, in reading order; Space and Enter act as a click
// does; the focused control gets a focus cue and shows its hint. The same
// table of controls answers a screen reader (installer_access.h).
#pragma once
#include <windows.h>

#include <cstddef>

#include "install/payload.h"
#include "skin/widget.h"

// What each control of the window is.
enum class Reach { kLink, kComponent, kFolderList, kBegin, kExit, kFinish, kScreenText };

struct ReachableControl {
  Reach kind;
  int slot;  // the component's slot
};

constexpr int kMaxReachable = kComponentSlotCount + 6;

// Every control of the window, shown or not, in reading order of the
// choosing screen (top to bottom, left to right); the screen's text last.
int ListReachable(ReachableControl* controls);
// The widget behind a control; null for the folder list and the text.
Widget* WidgetOf(const ReachableControl& control);
bool IsShown(HWND dialog, const ReachableControl& control);
bool IsAvailable(HWND dialog, const ReachableControl& control);
// Whether Tab stops at it: shown, available and acting.
bool IsFocusable(HWND dialog, const ReachableControl& control);
// Its place in the window's client area.
bool ControlRect(HWND dialog, const ReachableControl& control, RECT* rect);
// The name a reader is told: its visible text.
void ControlName(HWND dialog, const ReachableControl& control, char* name, size_t capacity);

// The control with the keyboard focus: its index in ListReachable, or -1
// when the focus is elsewhere (another window, none).
int FocusedControl(HWND dialog);
// Moves the keyboard focus to the control at `index`.
void FocusControl(HWND dialog, int index);
// Acts on the control at `index` as a click on it does (the check box
// toggles, a button or the link does its command). False for one that
// does not act now.
bool ActOnControl(HWND dialog, int index);

// Makes the focus window; once, after the dialog's controls exist.
void CreateKeyboardProxy(HWND dialog);
// Draws the focus cue around the focused control, when keyboard cues show;
// inside the paint cycle.
void DrawFocusCue(HWND dialog, HDC dc);
// Whether keyboard cues show (after the first key press).
bool KeyboardCuesShown(HWND dialog);
// The dialog's WM_UPDATEUISTATE: the cue follows the window's UI state.
void OnUiStateChanged(HWND dialog);
// The screen changed (completion): the focus goes to its first control
// where it was on one that is gone.
void OnScreenChanged(HWND dialog);
// Tells screen readers (NotifyWinEvent) of a control's change.
void NotifyControlEvent(HWND dialog, DWORD event, int index);
