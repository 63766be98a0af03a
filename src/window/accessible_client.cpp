/*
 * Answers screen readers through IAccessible, both for a window with its items and for a single
 * control in it. One COM class serves both: without an id it presents the source's items as
 * children numbered from 1, with an id it presents that one control. Queries about a child mostly
 * run through one helper, which checks that the source is still connected, looks the number up in
 * a fresh item list and hands the item to the query. Controls given the replacement procedure pass
 * the request for their client object to their root window, which can answer with an object made
 * here.
 */
#include "window/accessible_client.h"

#include <windows.h>
// Before <oleacc.h>, so that this file defines IID_IAccessible: mingw's import library
// holds only a stub, and clients would get E_NOINTERFACE.
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "winapi/text.h"

namespace kolibrant::window {
namespace {

using app::AccessibleItem;
using app::Role;

LONG msaaRole(Role role) {
  switch (role) {
    case Role::text: return ROLE_SYSTEM_STATICTEXT;
    case Role::pushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case Role::checkBox: return ROLE_SYSTEM_CHECKBUTTON;
    case Role::editableText: return ROLE_SYSTEM_TEXT;
    case Role::comboBox: return ROLE_SYSTEM_COMBOBOX;
    case Role::list: return ROLE_SYSTEM_LIST;
    case Role::graphic: return ROLE_SYSTEM_GRAPHIC;
  }
  // Reached only by a value outside the enumerators above, which is then announced as plain text.
  return ROLE_SYSTEM_STATICTEXT;
}

// Decides both whether a default action is announced and whether accDoDefaultAction posts a click,
// so that the two agree.
bool pressable(Role role) { return role == Role::pushButton || role == Role::checkBox; }

// The caller owns the new BSTR and frees it with SysFreeString. An empty text still gives an
// allocated, empty string with S_OK, unlike none().
HRESULT text(BSTR* out, std::string_view utf8) {
  if (out == nullptr) return E_POINTER;
  *out = ::SysAllocString(win::pstr(utf8).c_str());
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// S_FALSE with a null string tells the client that the property does not exist here, which is not
// an error.
HRESULT none(BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return S_FALSE;
}

// Serves for roles and states as well, which travel as VT_I4 just like child numbers.
void setChild(VARIANT* out, LONG child) {
  ::VariantInit(out);
  out->vt = VT_I4;
  out->lVal = child;
}

// No exception may leave a COM method: it answers E_FAIL instead.
template <class F>
HRESULT guarded(F body) noexcept {
  try {
    return body();
  } catch (...) {
    return E_FAIL;
  }
}

// The client area of `window` with the items as its children; or, with a `self` id, the
// child control `window` itself as its item says, without children. Item pixels are in
// the client area of `client`.
class ClientObject final : public IAccessible {
 public:
  // For a whole window, `window` and `client` are the same and `self` is 0. For a control,
  // `client` is the root window, because the item pixels are measured there.
  ClientObject(HWND window, HWND client, std::shared_ptr<const AccessibleSource> source, int self)
      : window_(window), client_(client), source_(std::move(source)), self_(self) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    // One pointer serves all three ids, since IAccessible derives from IDispatch and that from
    // IUnknown.
    if (id != IID_IUnknown && id != IID_IDispatch && id != IID_IAccessible) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local, because no member may be read once the object has deleted
    // itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: no type information; screen readers call IAccessible itself.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    // OBJID_WINDOW asks for the object of the same window as a whole, one step above its client
    // area. askingProc leaves that id to the control's own procedure.
    return ::AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                        reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return guarded([&]() -> HRESULT {
      if (count == nullptr) return E_POINTER;
      // A client may hold this object longer than the source stays connected; from then on it gets
      // this error and the items are no longer asked for.
      if (!connected()) return RPC_E_DISCONNECTED;
      *count = self_ != 0 ? 0 : static_cast<long>(items().size());
      return S_OK;
    });
  }
  // Every child is a simple element of this object.
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return guarded([&]() -> HRESULT {
      if (out == nullptr) return E_POINTER;
      *out = nullptr;
      if (!connected()) return RPC_E_DISCONNECTED;
      // S_FALSE with a null pointer tells the client to go on using this object with the child
      // number. On a window's object CHILDID_SELF is refused like an unknown number, since it
      // resolves without an item.
      return itemOf(child) ? S_FALSE : E_INVALIDARG;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return answer(child, [&](const AccessibleItem* item) {
      // Without an item the name is the window's own text. That also holds for a control missing
      // from the current item list.
      return text(name, item != nullptr ? item->name : windowText(window_));
    });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return answer(child, [&](const AccessibleItem* item) {
      const bool hasValue = item != nullptr && (item->role == Role::editableText || item->role == Role::comboBox);
      // Read from the control at each query, so the value follows what is typed or chosen.
      return hasValue ? text(value, windowText(control(*item))) : none(value);
    });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    return answer(child, [&](const AccessibleItem*) { return none(out); });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return answer(child, [&](const AccessibleItem* item) -> HRESULT {
      if (role == nullptr) return E_POINTER;
      setChild(role, item != nullptr ? msaaRole(item->role) : ROLE_SYSTEM_CLIENT);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return answer(child, [&](const AccessibleItem* item) -> HRESULT {
      if (state == nullptr) return E_POINTER;
      setChild(state, static_cast<LONG>(item != nullptr ? stateOf(*item) : selfState()));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
    return answer(child, [&](const AccessibleItem*) { return none(out); });
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (topic != nullptr) *topic = 0;
    return none(file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    return answer(child, [&](const AccessibleItem*) { return none(out); });
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    return guarded([&]() -> HRESULT {
      if (out == nullptr) return E_POINTER;
      ::VariantInit(out);
      if (!connected()) return RPC_E_DISCONNECTED;
      // GetFocus knows only windows of the calling thread's message queue, so the focus is found
      // only when this runs on the window's own thread.
      HWND focus = ::GetFocus();
      if (focus == window_) {
        setChild(out, CHILDID_SELF);
        return S_OK;
      }
      if (self_ != 0) return S_FALSE;
      const auto list = items();
      for (std::size_t i = 0; i < list.size(); ++i) {
        // The focus may lie on a window inside the control, such as the edit of a combo box, so
        // equality alone would miss it. The reported number is the index plus 1, because 0 means
        // the object itself.
        if (holds(control(list[i]), focus)) {
          setChild(out, static_cast<LONG>(i + 1));
          return S_OK;
        }
      }
      return S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    ::VariantInit(out);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return answer(child, [&](const AccessibleItem* item) {
      return item != nullptr && pressable(item->role) ? text(action, "Klikken") : none(action);
    });
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return answer(child, [&](const AccessibleItem* item) -> HRESULT {
      // Only the focus part of a request is carried out: SELFLAG_TAKEFOCUS together with
      // SELFLAG_TAKESELECTION passes this check but just moves the focus.
      if ((flags & SELFLAG_TAKEFOCUS) == 0) return DISP_E_MEMBERNOTFOUND;
      HWND target = item != nullptr ? control(*item) : window_;
      // An item without a control of its own has no window that could take the focus.
      if (target == nullptr) return DISP_E_MEMBERNOTFOUND;
      ::SetFocus(target);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT child) override {
    return answer(child, [&](const AccessibleItem* item) -> HRESULT {
      if (x == nullptr || y == nullptr || w == nullptr || h == nullptr) return E_POINTER;
      RECT area{};
      if (item != nullptr) {
        area = RECT{item->pixels.L, item->pixels.T, item->pixels.R, item->pixels.B};
      } else {
        ::GetClientRect(window_, &area);
      }
      // The corner must be converted with the window it was measured in: `client_` for an item,
      // `window_` otherwise. An item from L 10 to R 110, in a client area that starts at screen x
      // 300, gives x 310 and width 100.
      POINT origin{area.left, area.top};
      ::ClientToScreen(item != nullptr ? client_ : window_, &origin);
      *x = origin.x;
      *y = origin.y;
      *w = area.right - area.left;
      *h = area.bottom - area.top;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return guarded([&]() -> HRESULT {
      if (end == nullptr) return E_POINTER;
      ::VariantInit(end);
      if (!connected()) return RPC_E_DISCONNECTED;
      if (start.vt != VT_I4) return E_INVALIDARG;
      if (self_ != 0) return S_FALSE;
      const long count = static_cast<long>(items().size());
      // Stays 0 for a direction that has no meaning here, and the range check below turns that
      // into S_FALSE. Steps past either end fall out the same way: with 3 items, next from 3 gives
      // 4 and previous from 1 gives 0. With no items the last child is 0 too.
      long to = 0;
      if (start.lVal == CHILDID_SELF) {
        if (direction == NAVDIR_FIRSTCHILD) to = 1;
        if (direction == NAVDIR_LASTCHILD) to = count;
      } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
        to = start.lVal + 1;
      } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
        to = start.lVal - 1;
      }
      if (to < 1 || to > count) return S_FALSE;
      setChild(end, to);
      return S_OK;
    });
  }
  // Controls lie on top of the texts and cards: they are found first.
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    return guarded([&]() -> HRESULT {
      if (out == nullptr) return E_POINTER;
      ::VariantInit(out);
      if (!connected()) return RPC_E_DISCONNECTED;
      POINT at{x, y};
      ::ScreenToClient(window_, &at);
      RECT client{};
      ::GetClientRect(window_, &client);
      if (::PtInRect(&client, at) == 0) return S_FALSE;
      if (self_ != 0) {
        setChild(out, CHILDID_SELF);
        return S_OK;
      }
      const auto list = items();
      LONG found = CHILDID_SELF;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& r = list[i].pixels;
        const bool inside = at.x >= r.L && at.x < r.R && at.y >= r.T && at.y < r.B;
        // The first item under the point is taken; after that only an item with a control replaces
        // it, and the last such control wins. With a card at index 0 and a button at index 3 both
        // under the point, `found` goes from 0 to 1 to 4.
        if (inside && (found == CHILDID_SELF || list[i].id != 0)) found = static_cast<LONG>(i + 1);
      }
      setChild(out, found);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return answer(child, [&](const AccessibleItem* item) -> HRESULT {
      if (item == nullptr || !pressable(item->role)) return DISP_E_MEMBERNOTFOUND;
      HWND button = control(*item);
      // A posted message brings back no result, so a missing or disabled control has to be
      // reported before posting.
      if (button == nullptr || ::IsWindowEnabled(button) == 0) return E_FAIL;
      // Posted: the click runs after this call has returned to the screen reader.
      ::PostMessageW(button, BM_CLICK, 0, 0);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // Private, so that the object can neither live on the stack nor be deleted from outside:
  // Release() ends it.
  ~ClientObject() = default;

  [[nodiscard]] bool connected() const { return source_->connected(); }
  [[nodiscard]] std::vector<AccessibleItem> items() const { return source_->items(); }
  [[nodiscard]] HWND control(const AccessibleItem& item) const {
    // Id 0 marks an item without a window of its own.
    return item.id != 0 ? source_->control(item.id) : nullptr;
  }

  // The child a VARIANT names now, or none for the object itself.
  struct Named {
    // Tells two cases without an item apart: true means the object itself, false means that the
    // VARIANT names nothing here.
    bool valid = false;
    std::optional<AccessibleItem> item;
  };
  [[nodiscard]] Named resolve(const VARIANT& child) const {
    if (child.vt != VT_I4) return {};
    if (self_ != 0) {
      if (child.lVal != CHILDID_SELF) return {};
      // A control that its screen does not show now answers as Windows would.
      const auto list = items();
      const auto own = std::ranges::find(list, self_, &AccessibleItem::id);
      return {true, own != list.end() ? std::optional(*own) : std::nullopt};
    }
    if (child.lVal == CHILDID_SELF) return {true, std::nullopt};
    // A child number is a position in the list as it is at this call, not a lasting name: once the
    // items change, the same number may mean another one. Number 1 is list[0]; with 5 items, 6 is
    // refused.
    const auto list = items();
    if (child.lVal < 1 || static_cast<std::size_t>(child.lVal) > list.size()) return {};
    return {true, list[static_cast<std::size_t>(child.lVal) - 1]};
  }
  [[nodiscard]] std::optional<AccessibleItem> itemOf(const VARIANT& child) const {
    Named named = resolve(child);
    return named.valid ? named.item : std::nullopt;
  }

  // Runs `body` with the child's item, or null for the object itself.
  template <class F>
  HRESULT answer(const VARIANT& child, F body) {
    // Output pointers are not checked here, so a body that writes through one must do that itself
    // or leave it to text() or none().
    return guarded([&]() -> HRESULT {
      if (!connected()) return RPC_E_DISCONNECTED;
      Named named = resolve(child);
      if (!named.valid) return E_INVALIDARG;
      // The pointer leads into the local `named`, so a body must not keep it after returning.
      return body(named.item ? &*named.item : nullptr);
    });
  }

  static bool holds(HWND control, HWND focus) {
    // IsChild finds descendants at any depth but not the window itself, hence the separate
    // comparison.
    return control != nullptr && focus != nullptr && (control == focus || ::IsChild(control, focus) != 0);
  }

  static std::string windowText(HWND window) {
    if (window == nullptr) return {};
    // The extra character is for the terminating NUL, which GetWindowTextW counts in the buffer
    // size but not in its result. A text of 5 characters gets a buffer of 6 and is cut back to 5;
    // a failed call returns 0 and leaves an empty text.
    std::wstring buffer(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    buffer.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return win::fromWide(buffer);
  }

  [[nodiscard]] DWORD selfState() const {
    DWORD state = STATE_SYSTEM_FOCUSABLE;
    if (::GetFocus() == window_) state |= STATE_SYSTEM_FOCUSED;
    return state;
  }

  [[nodiscard]] DWORD stateOf(const AccessibleItem& item) const {
    HWND handle = control(item);
    // Without a window there is nothing to focus, enable or check, so the item is reported as
    // read-only only.
    if (handle == nullptr) return STATE_SYSTEM_READONLY;
    DWORD state = STATE_SYSTEM_FOCUSABLE;
    if (holds(handle, ::GetFocus())) state |= STATE_SYSTEM_FOCUSED;
    if (::IsWindowEnabled(handle) == 0) state |= STATE_SYSTEM_UNAVAILABLE;
    if (item.role == Role::checkBox && ::SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      state |= STATE_SYSTEM_CHECKED;
    }
    // The low style bits mean something different for each window class, so ES_READONLY is tested
    // on edit boxes only.
    if (item.role == Role::editableText && (::GetWindowLongW(handle, GWL_STYLE) & ES_READONLY) != 0) {
      state |= STATE_SYSTEM_READONLY;
    }
    return state;
  }

  HWND window_;
  HWND client_;
  // Shared ownership keeps the source alive for as long as a client holds this object, so
  // connected() can still be asked at any later time.
  std::shared_ptr<const AccessibleSource> source_;
  int self_;
  // Starts at 1 for the creator, whose reference handOut gives up.
  std::atomic<ULONG> references_ = 1;
};

// Uses up the creator's reference, so the caller must not touch `object` afterwards. `w` has to be
// the WPARAM of the WM_GETOBJECT being answered, since the marshalling depends on it.
LRESULT handOut(ClientObject* object, WPARAM w) {
  const LRESULT answer = ::LresultFromObject(IID_IAccessible, w, object);
  object->Release();  // the marshalled reference keeps it while a client holds it
  return answer;
}

// The window property that keeps a control's replaced procedure, so that one askingProc can serve
// many controls.
constexpr wchar_t originalProc[] = L"Kolibrant.Accessible.Proc";

// A control's own procedure, which hands WM_GETOBJECT for its client to its parent.
LRESULT CALLBACK askingProc(HWND control, UINT message, WPARAM w, LPARAM l) {
  auto original = reinterpret_cast<WNDPROC>(::GetPropW(control, originalProc));
  // The object id is a signed 32-bit number, but a 64-bit LPARAM may carry it with or without sign
  // extension. Cutting it to 32 bits first makes 0xFFFFFFFC and 0xFFFFFFFFFFFFFFFC both -4, which
  // is OBJID_CLIENT.
  if (message == WM_GETOBJECT && static_cast<LONG>(static_cast<DWORD>(l)) == OBJID_CLIENT) {
    HWND window = ::GetAncestor(control, GA_ROOT);
    // A reply of 0 means that no object was made; the control's own procedure then answers below.
    if (LRESULT made = ::SendMessageW(window, msgControlObject, w, reinterpret_cast<LPARAM>(control))) {
      return made;
    }
  }
  // This is the last message a window gets, so the property has to go now. `original` was read
  // beforehand and can still handle the message.
  if (message == WM_NCDESTROY) ::RemovePropW(control, originalProc);
  // The stored value may be a special handle instead of a plain address, which is why it goes
  // through CallWindowProcW and is not called directly.
  return original != nullptr ? ::CallWindowProcW(original, control, message, w, l) : ::DefWindowProcW(control, message, w, l);
}

}  // namespace

LRESULT answerClientObject(HWND window, WPARAM w, std::shared_ptr<const AccessibleSource> source) {
  return handOut(new ClientObject(window, window, std::move(source), 0), w);
}

LRESULT answerControlObject(HWND control, WPARAM w, std::shared_ptr<const AccessibleSource> source) {
  HWND window = ::GetAncestor(control, GA_ROOT);
  HWND child = control;  // the window's own child that holds `control` (a combo box its edit)
  while (child != nullptr && ::GetParent(child) != window) child = ::GetParent(child);
  const int id = child != nullptr ? ::GetDlgCtrlID(child) : 0;
  // An id of 0 would make ClientObject present a whole window with children, so no object is made.
  // As the reply to msgControlObject, this 0 sends askingProc on to the control's own procedure.
  if (id == 0) return 0;
  return handOut(new ClientObject(control, window, std::move(source), id), w);
}

// The property is set before the procedure is replaced, because askingProc looks for the original
// there from its first message on. Call this once per control: a second call would store
// askingProc as its own original, and messages would go round without end.
void askParentForObject(HWND control) {
  const auto original = ::GetWindowLongPtrW(control, GWLP_WNDPROC);
  ::SetPropW(control, originalProc, reinterpret_cast<HANDLE>(original));
  ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&askingProc));
}

}  // namespace kolibrant::window
