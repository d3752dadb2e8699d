// Reading a window's accessible object as a screen reader does, for the
// tests and the end-to-end probe: one child's name, role and state.
#pragma once
#include <windows.h>
#include <oleacc.h>

#include <string>

struct AccessibleChild {
  std::string name;
  long role = -1;   // -1: none given
  long state = -1;
};

// The window's accessible object, as AccessibleObjectFromWindow gives it;
// oleacc is loaded for the call rather than linked: its import library and
// the uuid library both define IID_IAccessible for x86-64.
inline HRESULT AccessibleOf(HWND window, LONG objectId, IAccessible** object) {
  using Fn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
  *object = nullptr;
  HMODULE oleacc = LoadLibraryA("oleacc.dll");
  Fn fromWindow = oleacc ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleacc, "AccessibleObjectFromWindow")))
                         : nullptr;
  if (!fromWindow) return E_NOTIMPL;
  return fromWindow(window, DWORD(objectId), IID_IAccessible, reinterpret_cast<void**>(object));
}

inline AccessibleChild ReadAccessibleChild(IAccessible* object, long id, UINT codePage = CP_ACP) {
  VARIANT child;
  child.vt = VT_I4;
  child.lVal = id;
  BSTR name = nullptr;
  VARIANT role, state;
  role.vt = state.vt = VT_EMPTY;
  object->get_accName(child, &name);
  object->get_accRole(child, &role);
  object->get_accState(child, &state);
  char text[512] = {};
  if (name) WideCharToMultiByte(codePage, 0, name, -1, text, sizeof text, nullptr, nullptr);
  SysFreeString(name);
  AccessibleChild read;
  read.name = text;
  if (role.vt == VT_I4) read.role = role.lVal;
  if (state.vt == VT_I4) read.state = state.lVal;
  return read;
}
