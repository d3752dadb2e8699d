// The accessible objects of the installer's window and of the picker popup.
// Child ids are the controls' places in their lists, from 1. The objects
// hold only their window: every answer is read from the controls as they
// are at the time, so they stay true on either screen. oleacc is loaded
// from the system folder on the first request, so that the start does not
// pay for it.
#include "app/installer_access.h"

#include <oleacc.h>

#include <new>

#include "app/installer_dress.h"
#include "app/installer_keys.h"
#include "base/bounded_text.h"
#include "base/system_folder.h"
#include "res/resource_ids.h"
#include "skin/picker_popup.h"
#include "skin/state_button.h"
#include "skin/status_line.h"

namespace {

using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

// Both pointers are set at most once, by LoadAccessibility. If oleacc.dll or either call is
// missing they stay null, and every request then returns false, so the window's default handling
// answers.
LresultFromObjectFn lresultFromObject;
CreateStdAccessibleObjectFn createStdObject;

// `tried` makes a failed load final: later WM_GETOBJECT requests neither retry it nor pay for it
// again. The result is true only when both calls were found.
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

// Returns a new BSTR that the caller owns, or null when allocation fails; callers turn null into
// E_OUTOFMEMORY. Text that fails to convert, including text longer than the 1024-character buffer,
// becomes an empty string rather than an error.
BSTR Text(const char* text) {
  WCHAR wide[1024];
  if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 1024)) wide[0] = 0;
  return SysAllocString(wide);
}

void SetLong(VARIANT* v, LONG value) {
  v->vt = VT_I4;
  v->lVal = value;
}

// What a reader is told of one child.
struct ChildFacts {
  char name[300] = {};
  // Defaults that ChildFactsOf overwrites for each kind of child.
  LONG role = ROLE_SYSTEM_CLIENT;
  LONG state = 0;
  const char* action = nullptr;  // its default action, if it has one
  // Null makes get_accValue answer S_FALSE; it points to text that outlives the call.
  const char* value = nullptr;
  // Left empty when the widget has no hint, and get_accDescription then answers S_FALSE.
  char description[kHintSize] = {};
};

// IAccessible over a window whose children are drawn: the kinds below say
// what the children are.
class DrawnChildren : public IAccessible {
 public:
  // The object keeps only the handle, never a copy of the controls. The count starts at 1: that
  // reference belongs to the creator and is dropped by Answer.
  explicit DrawnChildren(HWND window) : window_(window) {}
  virtual ~DrawnChildren() = default;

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
    // The object deletes itself when the last reference goes, so it must be created with new.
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

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!IsWindow(window_)) return E_FAIL;
    // The parent is oleacc's standard object for the same window, so readers climb to the frame
    // through the system's own object.
    return createStdObject(window_, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = Count();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsChild(child)) return E_INVALIDARG;
    HWND own = ChildWindow(child.lVal);
    // A child that is a window of the system's own: its object answers.
    if (!own) return S_FALSE;
    return createStdObject(own, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(object));
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    ChildFacts facts;
    // The object itself is named by the window's caption.
    if (IsSelf(child)) {
      GetWindowTextA(window_, facts.name, sizeof facts.name);
    } else if (!Facts(child, &facts)) {
      return E_INVALIDARG;
    }
    *name = Text(facts.name);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return Say(child, value, [](const ChildFacts& facts) { return facts.value; });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return Say(child, description,
               [](const ChildFacts& facts) { return facts.description[0] ? facts.description : nullptr; });
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return Say(child, action, [](const ChildFacts& facts) { return facts.action; });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    role->vt = VT_EMPTY;
    ChildFacts facts;
    if (IsSelf(child)) {
      SetLong(role, SelfRole());
      return S_OK;
    }
    if (!Facts(child, &facts)) return E_INVALIDARG;
    SetLong(role, facts.role);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    state->vt = VT_EMPTY;
    ChildFacts facts;
    if (IsSelf(child)) {
      // The window itself is always focusable. It is focused only while it holds keyboard focus; a
      // child's focused flag comes from Focused() instead.
      SetLong(state, STATE_SYSTEM_FOCUSABLE | (GetFocus() == window_ ? STATE_SYSTEM_FOCUSED : 0));
      return S_OK;
    }
    if (!Facts(child, &facts)) return E_INVALIDARG;
    if (Focused() == child.lVal) facts.state |= STATE_SYSTEM_FOCUSED;
    SetLong(state, facts.state);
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
    const LONG id = Focused();
    // A child id wins over the window itself. With neither focused, VT_EMPTY with S_OK says that
    // focus lies outside this object.
    if (id > 0)
      SetLong(focus, id);
    else if (GetFocus() == window_)
      SetLong(focus, CHILDID_SELF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection) selection->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    if (!IsChild(child)) return E_INVALIDARG;
    // Only taking focus is supported; S_FALSE means the child cannot take it now.
    if (!(flags & SELFLAG_TAKEFOCUS)) return E_NOTIMPL;
    return TakeFocus(child.lVal) ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    RECT rect;
    if (IsSelf(child)) {
      GetClientRect(window_, &rect);
    } else if (!IsChild(child) || !Place(child.lVal, &rect)) {
      return E_INVALIDARG;
    }
    // Readers want screen coordinates, so the client rectangle is mapped to the desktop. A client
    // rectangle (10,20)-(110,44) gives a width of 100 and a height of 24.
    MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    end->vt = VT_EMPTY;
    const LONG count = Count();
    const bool self = IsSelf(start);
    if (!self && !IsChild(start)) return E_INVALIDARG;
    const LONG at = self ? 0 : start.lVal;
    LONG to = 0;
    // Ids run in list order. From the object itself only the first and last child can be reached.
    // From a child, moves go to the neighbour without wrapping: with 5 children, NEXT from 5 and
    // PREVIOUS from 1 both give S_FALSE. The arrow directions follow the same order.
    switch (direction) {
      case NAVDIR_FIRSTCHILD:
        to = self && count ? 1 : 0;
        break;
      case NAVDIR_LASTCHILD:
        to = self ? count : 0;
        break;
      case NAVDIR_NEXT:
      case NAVDIR_DOWN:
      case NAVDIR_RIGHT:
        to = self || at >= count ? 0 : at + 1;
        break;
      case NAVDIR_PREVIOUS:
      case NAVDIR_UP:
      case NAVDIR_LEFT:
        to = self || at <= 1 ? 0 : at - 1;
        break;
      default:
        return E_INVALIDARG;
    }
    if (to == 0) return S_FALSE;
    SetLong(end, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    hit->vt = VT_EMPTY;
    POINT point = {x, y};
    ScreenToClient(window_, &point);
    RECT client;
    GetClientRect(window_, &client);
    // A point outside the client area belongs to no part of this object.
    if (!PtInRect(&client, point)) return S_FALSE;
    for (LONG id = 1; id <= Count(); ++id) {
      RECT rect;
      ChildFacts facts;
      VARIANT child;
      SetLong(&child, id);
      // The first child in id order wins. Hidden children are passed over, and so are static
      // texts, so a point over a label reports the window itself.
      if (Facts(child, &facts) && !(facts.state & STATE_SYSTEM_INVISIBLE) && facts.role != ROLE_SYSTEM_STATICTEXT &&
          Place(id, &rect) && PtInRect(&rect, point)) {
        SetLong(hit, id);
        return S_OK;
      }
    }
    SetLong(hit, CHILDID_SELF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!IsChild(child)) return E_INVALIDARG;
    return Act(child.lVal);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 protected:
  // Hooks for the subclasses; every id they receive has been checked to lie in 1..Count(), except
  // in ChildWindow, which checks its own.
  virtual LONG Count() = 0;
  virtual LONG SelfRole() = 0;
  virtual bool ChildFactsOf(LONG id, ChildFacts* facts) = 0;
  virtual bool Place(LONG id, RECT* rect) = 0;
  virtual LONG Focused() = 0;  // the focused child's id; 0 for none
  virtual bool TakeFocus(LONG id) = 0;
  virtual HRESULT Act(LONG id) = 0;
  virtual HWND ChildWindow(LONG) { return nullptr; }

  HWND window_;

 private:
  static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  // Count() runs again for each check, so ids are measured against the controls as they are now.
  bool IsChild(const VARIANT& child) { return child.vt == VT_I4 && child.lVal >= 1 && child.lVal <= Count(); }
  bool Facts(const VARIANT& child, ChildFacts* facts) { return IsChild(child) && ChildFactsOf(child.lVal, facts); }
  template <typename Pick>
  HRESULT Say(const VARIANT& child, BSTR* out, Pick pick) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ChildFacts facts;
    // The object itself has no value, description or action here; a null pick also answers
    // S_FALSE.
    if (IsSelf(child)) return S_FALSE;
    if (!Facts(child, &facts)) return E_INVALIDARG;
    const char* text = pick(facts);
    if (!text) return S_FALSE;
    *out = Text(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  LONG references_ = 1;
};

// The installer's window: the controls of ListReachable.
class InstallerWindow final : public DrawnChildren {
 public:
  using DrawnChildren::DrawnChildren;

 protected:
  LONG Count() override {
    // The controls are listed anew on each call, so ids follow the dialog's current screen.
    ReachableControl controls[kMaxReachable];
    return ListReachable(controls);
  }
  LONG SelfRole() override { return ROLE_SYSTEM_CLIENT; }
  bool ChildFactsOf(LONG id, ChildFacts* facts) override {
    ReachableControl control;
    if (!ControlOf(id, &control)) return false;
    ControlName(window_, control, facts->name, sizeof facts->name);
    if (!IsShown(window_, control)) facts->state |= STATE_SYSTEM_INVISIBLE;
    if (!IsAvailable(window_, control)) facts->state |= STATE_SYSTEM_UNAVAILABLE;
    if (IsFocusable(window_, control)) facts->state |= STATE_SYSTEM_FOCUSABLE;
    // The description is part 1 of the widget's hint text.
    if (const Widget* widget = WidgetOf(control)) HintPart(widget->hint, 1, facts->description, kHintSize);
    // Only component controls are treated as StateButton widgets; other kinds never use `box`.
    const StateButton* box = control.kind == Reach::kComponent ? static_cast<StateButton*>(WidgetOf(control)) : nullptr;
    switch (control.kind) {
      case Reach::kLink:
        facts->role = ROLE_SYSTEM_LINK;
        facts->state |= STATE_SYSTEM_LINKED;
        facts->action = "Jump";
        facts->value = kSiteAddress;
        break;
      case Reach::kComponent:
        // A toggle outside a grid reads as a check box, whose action names the change it would
        // make. A grid button reads as a drop-down grid, and anything else as a push button.
        if (box && box->toggle && !(box->flags & SB_GRID)) {
          facts->role = ROLE_SYSTEM_CHECKBUTTON;
          if (box->state) facts->state |= STATE_SYSTEM_CHECKED;
          facts->action = box->state ? "Uncheck" : "Check";
        } else {
          facts->role = box && (box->flags & SB_GRID) ? ROLE_SYSTEM_BUTTONDROPDOWNGRID : ROLE_SYSTEM_PUSHBUTTON;
          facts->action = "Press";
        }
        break;
      case Reach::kFolderList:
        // No action or name changes here: the system's own combo box object supplies the rest
        // through ChildWindow.
        facts->role = ROLE_SYSTEM_COMBOBOX;
        break;
      case Reach::kScreenText:
        // Labels are read-only and have no action; accHitTest skips them.
        facts->role = ROLE_SYSTEM_STATICTEXT;
        facts->state |= STATE_SYSTEM_READONLY;
        break;
      default:
        facts->role = ROLE_SYSTEM_PUSHBUTTON;
        facts->action = "Press";
        break;
    }
    return true;
  }
  bool Place(LONG id, RECT* rect) override {
    ReachableControl control;
    return ControlOf(id, &control) && ControlRect(window_, control, rect);
  }
  // Ids are indexes in ListReachable plus one; TakeFocus and Act subtract it again.
  LONG Focused() override { return FocusedControl(window_) + 1; }
  bool TakeFocus(LONG id) override {
    ReachableControl control;
    if (!ControlOf(id, &control) || !IsFocusable(window_, control)) return false;
    FocusControl(window_, id - 1);
    return true;
  }
  HRESULT Act(LONG id) override {
    ReachableControl control;
    if (!ControlOf(id, &control)) return E_INVALIDARG;
    // Folder list and screen text have no default action, reported with the code that IAccessible
    // uses for a missing action.
    if (control.kind == Reach::kFolderList || control.kind == Reach::kScreenText) return DISP_E_MEMBERNOTFOUND;
    return ActOnControl(window_, id - 1) ? S_OK : E_FAIL;
  }
  HWND ChildWindow(LONG id) override {
    ReachableControl control;
    // Only the folder list has a window of its own, the folder combo box; every other control is
    // drawn.
    return ControlOf(id, &control) && control.kind == Reach::kFolderList ? GetDlgItem(window_, IDC_FOLDER_COMBO)
                                                                            : nullptr;
  }

 private:
  // Lists the controls again, so an id that was valid before a screen change can fail here.
  static bool ControlOf(LONG id, ReachableControl* control) {
    ReachableControl controls[kMaxReachable];
    const int count = ListReachable(controls);
    if (id < 1 || id > count) return false;
    *control = controls[id - 1];
    return true;
  }
};

// The picker popup: one cell per state, named by its number.
class PickerWindow final : public DrawnChildren {
 public:
  using DrawnChildren::DrawnChildren;

 protected:
  // One cell for each state from 0 to maximum, hence maximum + 1 children; without a picker button
  // there are none.
  LONG Count() override { return pickerButton ? pickerButton->maximum + 1 : 0; }
  LONG SelfRole() override { return ROLE_SYSTEM_LIST; }
  bool ChildFactsOf(LONG id, ChildFacts* facts) override {
    FormatTwoDigits(facts->name, sizeof facts->name, int(id));
    facts->role = ROLE_SYSTEM_LISTITEM;
    facts->state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
    // A cell is selected when its index (id - 1) equals the button's current state.
    if (pickerButton && pickerButton->state == id - 1) facts->state |= STATE_SYSTEM_SELECTED;
    facts->action = "Pick";
    return true;
  }
  bool Place(LONG id, RECT* rect) override {
    // Always succeeds: PickerCellRect computes the cell's place from its index.
    PickerCellRect(id - 1, rect);
    return true;
  }
  // A cell counts as focused only while the popup holds focus; the cursor index becomes an id by
  // adding one.
  LONG Focused() override { return GetFocus() == window_ ? pickerCursor + 1 : 0; }
  bool TakeFocus(LONG id) override {
    pickerCursor = id - 1;
    // The popup is repainted so the moved cursor shows.
    InvalidateRect(window_, nullptr, FALSE);
    return true;
  }
  HRESULT Act(LONG id) override {
    // As a click on the cell.
    pickerCursor = id - 1;
    // Posted, not sent: the popup's own Enter handling runs after this call returns, so the reader
    // is not held inside it.
    PostMessageA(window_, WM_KEYDOWN, VK_RETURN, 0);
    return S_OK;
  }
};

// A failed nothrow allocation arrives as null and returns false, leaving the request to default
// handling. LresultFromObject takes its own reference, so releasing the creator's one here leaves
// the object alive for the reader.
bool Answer(DrawnChildren* object, WPARAM wParam, LRESULT* result) {
  if (!object) return false;
  *result = lresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible*>(object));
  object->Release();
  return true;
}

bool AnswerPickerObject(HWND popup, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Only the client object is answered; other object ids return false, so the system answers for
  // the frame and the rest.
  if (LONG(lParam) != LONG(OBJID_CLIENT) || !LoadAccessibility()) return false;
  return Answer(new (std::nothrow) PickerWindow(popup), wParam, result);
}

}  // namespace

// Registers the picker's answer with the popup code, which calls it on its own requests.
void InstallPopupObjects() { answerPickerObject = AnswerPickerObject; }

bool AnswerAccessibleObject(HWND dialog, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Same rule as for the popup: client object only, and nothing until oleacc has loaded.
  if (LONG(lParam) != LONG(OBJID_CLIENT) || !LoadAccessibility()) return false;
  return Answer(new (std::nothrow) InstallerWindow(dialog), wParam, result);
}
