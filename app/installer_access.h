// What a screen reader learns of the installer's window (Microsoft Active
// Accessibility): an accessible object for the client area whose children
// are the drawn controls, the folder list (by way of the system's own
// object for it) and the screen's text, each with a name, a role, a state,
// a place and a default action.
#pragma once
#include <windows.h>

// The dialog's WM_GETOBJECT: true, with the answer in `result`, for the
// client area; false leaves the message to the system.
bool AnswerAccessibleObject(HWND dialog, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Lets the picker popups the dialog opens answer a screen reader the same
// way (their children: one cell per state). Loads nothing.
void InstallPopupObjects();
