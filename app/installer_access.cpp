// The accessible object of the installer's client area. Child ids are the
// controls' places in ListReachable, from 1. The object holds only its
// window: every answer is read from the controls as they are at the time,
// so the object stays true on either screen. oleacc is loaded from the
// system folder on the first request, so that the start does not pay for
// it.
#include "app/installer_access.h"

#include <oleacc.h>

#include <new>

#include "app/installer_dress.h"
#include "app/installer_keys.h"
#include "base/system_folder.h"
#include "res/resource_ids.h"
#include "skin/state_button.h"
#include "skin/status_line.h"

namespace {

using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

LresultFromObjectFn lresultFromObject;
CreateStdAccessibleObjectFn createStdObject;

bool LoadAccessibility() {
  static bool tried = false;
  if (!tried) {
    tried = true;
    HMODULE oleacc = LoadSystemDll("oleacc.dll");
    if (oleacc) {
      lresultFromObject = reinterpret_cast<LresultFromObjectFn>(
          reinterpret_cast<void*>(GetProcAddress(oleacc, "LresultFromObject")));
      createStdObject = reinterpret_cast<CreateStdAccessibleObjectFn>(
          reinterpret_cast<void*>(GetProcAddress(oleacc, "CreateStdAccessibleObject")));
    }
  }
  return lresultFromObject && createStdObject;
}

BSTR Text(const char* text) {
  WCHAR wide[1024];
  if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 1024)) wide[0] = 0;
  return SysAllocString(wide);
}

void SetChild(VARIANT* v, LONG id) {
  v->vt = VT_I4;
  v->lVal = id;
}

class ClientObject final : public IAccessible {
 public:
  explicit ClientObject(HWND dialog) : dialog_(dialog) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return ULONG(left);
  }

  // IDispatch: no type information; readers use the IAccessible calls.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!IsWindow(dialog_)) return E_FAIL;
    return createStdObject(dialog_, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    ReachableControl controls[kMaxReachable];
    *count = ListReachable(controls);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    ReachableControl control;
    if (!Child(child, &control)) return E_INVALIDARG;
    // The list is a window of the system's own: its object answers for it.
    if (control.kind != Reach::kFolderList) return S_FALSE;
    return createStdObject(GetDlgItem(dialog_, IDC_FOLDER_COMBO), OBJID_WINDOW, IID_IDispatch,
                           reinterpret_cast<void**>(object));
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    char text[300];
    ReachableControl control;
    if (IsSelf(child)) {
      GetWindowTextA(dialog_, text, sizeof text);
    } else if (Child(child, &control)) {
      ControlName(dialog_, control, text, sizeof text);
    } else {
      return E_INVALIDARG;
    }
    *name = Text(text);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    ReachableControl control;
    if (!IsSelf(child) && !Child(child, &control)) return E_INVALIDARG;
    // A link's value is its address.
    if (IsSelf(child) || control.kind != Reach::kLink) return S_FALSE;
    *value = Text(kSiteAddress);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (!description) return E_POINTER;
    *description = nullptr;
    ReachableControl control;
    if (IsSelf(child)) return S_FALSE;
    if (!Child(child, &control)) return E_INVALIDARG;
    const Widget* widget = WidgetOf(control);
    if (!widget || !widget->hint[0]) return S_FALSE;
    char hint[kHintSize];
    HintPart(widget->hint, 1, hint, sizeof hint);
    *description = Text(hint);
    return *description ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    role->vt = VT_EMPTY;
    ReachableControl control;
    if (IsSelf(child)) {
      SetChild(role, ROLE_SYSTEM_CLIENT);
      return S_OK;
    }
    if (!Child(child, &control)) return E_INVALIDARG;
    SetChild(role, RoleOf(control));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    state->vt = VT_EMPTY;
    ReachableControl control;
    if (IsSelf(child)) {
      SetChild(state, STATE_SYSTEM_FOCUSABLE | (GetFocus() == dialog_ ? STATE_SYSTEM_FOCUSED : 0));
      return S_OK;
    }
    if (!Child(child, &control)) return E_INVALIDARG;
    LONG flags = 0;
    if (!IsShown(dialog_, control)) flags |= STATE_SYSTEM_INVISIBLE;
    if (!IsAvailable(dialog_, control)) flags |= STATE_SYSTEM_UNAVAILABLE;
    if (IsFocusable(dialog_, control)) flags |= STATE_SYSTEM_FOCUSABLE;
    if (FocusedControl(dialog_) == child.lVal - 1) flags |= STATE_SYSTEM_FOCUSED;
    if (control.kind == Reach::kScreenText) flags |= STATE_SYSTEM_READONLY;
    if (control.kind == Reach::kLink) flags |= STATE_SYSTEM_LINKED;
    if (control.kind == Reach::kComponent && IsCheckBox(control) && Box(control)->state != 0)
      flags |= STATE_SYSTEM_CHECKED;
    SetChild(state, flags);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
    if (help) *help = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
    if (shortcut) *shortcut = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    focus->vt = VT_EMPTY;
    const int index = FocusedControl(dialog_);
    if (index >= 0)
      SetChild(focus, index + 1);
    else if (GetFocus() == dialog_)
      SetChild(focus, CHILDID_SELF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection) selection->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!action) return E_POINTER;
    *action = nullptr;
    ReachableControl control;
    if (IsSelf(child)) return S_FALSE;
    if (!Child(child, &control)) return E_INVALIDARG;
    const char* text = nullptr;
    switch (control.kind) {
      case Reach::kLink:
        text = "Jump";
        break;
      case Reach::kComponent:
        text = IsCheckBox(control) ? (Box(control)->state ? "Uncheck" : "Check") : "Press";
        break;
      case Reach::kBegin:
      case Reach::kExit:
      case Reach::kFinish:
        text = "Press";
        break;
      default:
        return S_FALSE;
    }
    *action = Text(text);
    return *action ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    ReachableControl control;
    if (!Child(child, &control)) return E_INVALIDARG;
    if (!(flags & SELFLAG_TAKEFOCUS)) return E_NOTIMPL;
    if (!IsFocusable(dialog_, control)) return S_FALSE;
    FocusControl(dialog_, child.lVal - 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    RECT rect;
    ReachableControl control;
    if (IsSelf(child)) {
      GetClientRect(dialog_, &rect);
    } else if (!Child(child, &control) || !ControlRect(dialog_, control, &rect)) {
      return E_INVALIDARG;
    }
    MapWindowPoints(dialog_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    end->vt = VT_EMPTY;
    ReachableControl controls[kMaxReachable];
    const LONG count = ListReachable(controls);
    LONG at = IsSelf(start) ? 0 : start.lVal;
    if (!IsSelf(start) && (start.vt != VT_I4 || at < 1 || at > count)) return E_INVALIDARG;
    LONG to = 0;
    switch (direction) {
      case NAVDIR_FIRSTCHILD:
        to = IsSelf(start) ? 1 : 0;
        break;
      case NAVDIR_LASTCHILD:
        to = IsSelf(start) ? count : 0;
        break;
      case NAVDIR_NEXT:
      case NAVDIR_DOWN:
      case NAVDIR_RIGHT:
        to = IsSelf(start) || at >= count ? 0 : at + 1;
        break;
      case NAVDIR_PREVIOUS:
      case NAVDIR_UP:
      case NAVDIR_LEFT:
        to = IsSelf(start) || at <= 1 ? 0 : at - 1;
        break;
      default:
        return E_INVALIDARG;
    }
    if (to == 0) return S_FALSE;
    SetChild(end, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    hit->vt = VT_EMPTY;
    POINT point = {x, y};
    ScreenToClient(dialog_, &point);
    RECT client;
    GetClientRect(dialog_, &client);
    if (!PtInRect(&client, point)) return S_FALSE;
    ReachableControl controls[kMaxReachable];
    const int count = ListReachable(controls);
    for (int i = 0; i < count; ++i) {
      RECT rect;
      if (controls[i].kind != Reach::kScreenText && IsShown(dialog_, controls[i]) &&
          ControlRect(dialog_, controls[i], &rect) && PtInRect(&rect, point)) {
        SetChild(hit, i + 1);
        return S_OK;
      }
    }
    SetChild(hit, CHILDID_SELF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    ReachableControl control;
    if (!Child(child, &control)) return E_INVALIDARG;
    if (control.kind == Reach::kFolderList || control.kind == Reach::kScreenText) return DISP_E_MEMBERNOTFOUND;
    return ActOnControl(dialog_, child.lVal - 1) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  bool Child(const VARIANT& child, ReachableControl* control) const {
    if (child.vt != VT_I4) return false;
    ReachableControl controls[kMaxReachable];
    const int count = ListReachable(controls);
    if (child.lVal < 1 || child.lVal > count) return false;
    *control = controls[child.lVal - 1];
    return true;
  }
  static StateButton* Box(const ReachableControl& control) { return static_cast<StateButton*>(WidgetOf(control)); }
  static bool IsCheckBox(const ReachableControl& control) {
    const StateButton* box = Box(control);
    return box && box->toggle && !(box->flags & SB_GRID);
  }
  static LONG RoleOf(const ReachableControl& control) {
    switch (control.kind) {
      case Reach::kLink:
        return ROLE_SYSTEM_LINK;
      case Reach::kComponent: {
        const StateButton* box = Box(control);
        if (IsCheckBox(control)) return ROLE_SYSTEM_CHECKBUTTON;
        return box && (box->flags & SB_GRID) ? ROLE_SYSTEM_BUTTONDROPDOWNGRID : ROLE_SYSTEM_PUSHBUTTON;
      }
      case Reach::kFolderList:
        return ROLE_SYSTEM_COMBOBOX;
      case Reach::kScreenText:
        return ROLE_SYSTEM_STATICTEXT;
      default:
        return ROLE_SYSTEM_PUSHBUTTON;
    }
  }

  HWND dialog_;
  LONG references_ = 1;
};

}  // namespace

bool AnswerAccessibleObject(HWND dialog, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (LONG(lParam) != LONG(OBJID_CLIENT) || !LoadAccessibility()) return false;
  ClientObject* object = new (std::nothrow) ClientObject(dialog);
  if (!object) return false;
  *result = lresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible*>(object));
  object->Release();
  return true;
}
