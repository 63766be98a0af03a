// kolibrant.exe as a screen reader reads it: an MSAA client of the test's own, in another
// process, reads the main window's client object, presses its buttons, and hears the
// question announced. Each test starts the program with a data folder of its own and
// plays the helper itself, over loopback.

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
// Before <oleacc.h>: this file needs the real IID_IAccessible, not mingw's stub.
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/credentials.h"
#include "session/viewer.h"
#include "window/presence_window.h"
#include "window/theme.h"
#include "windows/environment.h"
#include "windows/test_window.h"
#include "winapi/handles.h"

namespace kolibrant::window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using wintest::pumpUntil;

// An interface pointer that releases itself.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class Apartment {
 public:
  Apartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Apartment() { ::CoUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

VARIANT child(LONG id) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

std::wstring take(BSTR text) {
  std::wstring out = text != nullptr ? std::wstring(text) : std::wstring();
  ::SysFreeString(text);
  return out;
}

// One child of the client object as a screen reader hears it.
struct Heard {
  LONG role = 0;
  std::wstring name;
  LONG state = 0;
};

// kolibrant.exe from the build folder beside the tests, started with a fresh data folder
// and closed at the end.
class Program {
 public:
  Program() {
    static int started = 0;
    folder_ = fs::temp_directory_path() /
              ("kolibrant-a11y-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++started));
    fs::create_directories(folder_);
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path exe = fs::path(self).parent_path().parent_path() / "src" / "kolibrant.exe";
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    const wintest::ScopedVariable data(L"KOLIBRANT_DATA_DIR", folder_.wstring());  // inherited
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info) ==
        0) {
      return;
    }
    process_ = win::KernelHandle(info.hProcess);
    ::CloseHandle(info.hThread);
    id_ = info.dwProcessId;
    pumpUntil([this] { return (window_ = find()) != nullptr; }, 30s);
  }
  ~Program() {
    if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    if (process_ && ::WaitForSingleObject(process_.get(), 15000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process_.get(), 1);
      ::WaitForSingleObject(process_.get(), 5000);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  [[nodiscard]] HWND window() const { return window_; }
  [[nodiscard]] DWORD id() const { return id_; }

 private:
  [[nodiscard]] HWND find() const {
    struct Search {
      DWORD id;
      HWND found;
    } search{id_, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM l) -> BOOL {
          auto* s = reinterpret_cast<Search*>(l);
          DWORD owner = 0;
          ::GetWindowThreadProcessId(window, &owner);
          wchar_t name[64] = {};
          ::GetClassNameW(window, name, 64);
          if (owner != s->id || std::wstring(name) != L"Kolibrant.Main.02" || ::IsWindowVisible(window) == 0) {
            return TRUE;
          }
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  fs::path folder_;
  win::KernelHandle process_;
  DWORD id_ = 0;
  HWND window_ = nullptr;
};

// The client object of a window of another process, read as a screen reader does.
class Reader {
 public:
  explicit Reader(HWND window) {
    ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                 reinterpret_cast<void**>(object_.out()));
  }
  [[nodiscard]] bool connected() const { return static_cast<bool>(object_); }

  [[nodiscard]] std::vector<Heard> children() const {
    std::vector<Heard> out;
    long count = 0;
    if (FAILED(object_->get_accChildCount(&count))) return out;
    for (LONG i = 1; i <= count; ++i) out.push_back(at(i));
    return out;
  }
  [[nodiscard]] Heard at(LONG id) const {
    Heard heard;
    BSTR name = nullptr;
    object_->get_accName(child(id), &name);
    heard.name = take(name);
    VARIANT role, state;
    ::VariantInit(&role);
    ::VariantInit(&state);
    if (SUCCEEDED(object_->get_accRole(child(id), &role)) && role.vt == VT_I4) heard.role = role.lVal;
    if (SUCCEEDED(object_->get_accState(child(id), &state)) && state.vt == VT_I4) heard.state = state.lVal;
    return heard;
  }
  // The child id of the first child with `name` and `role`; 0 when there is none.
  [[nodiscard]] LONG find(const std::wstring& name, LONG role) const {
    const auto all = children();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].name == name && all[i].role == role) return static_cast<LONG>(i + 1);
    }
    return 0;
  }
  [[nodiscard]] std::wstring value(LONG id) const {
    BSTR value = nullptr;
    object_->get_accValue(child(id), &value);
    return take(value);
  }
  [[nodiscard]] std::wstring defaultAction(LONG id) const {
    BSTR action = nullptr;
    object_->get_accDefaultAction(child(id), &action);
    return take(action);
  }
  [[nodiscard]] LONG focus() const {
    VARIANT focused;
    ::VariantInit(&focused);
    if (object_->get_accFocus(&focused) != S_OK || focused.vt != VT_I4) return -1;
    return focused.lVal;
  }
  HRESULT press(LONG id) const { return object_->accDoDefaultAction(child(id)); }
  HRESULT takeFocus(LONG id) const { return object_->accSelect(SELFLAG_TAKEFOCUS, child(id)); }

 private:
  Com<IAccessible> object_;
};

// The events that the program raises on its client object, heard out of context.
struct Event {
  DWORD event;
  LONG child;
};
std::vector<Event> heardEvents;
HWND listenedWindow = nullptr;

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG childId, DWORD, DWORD) {
  if (window == listenedWindow && object == OBJID_CLIENT) heardEvents.push_back({event, childId});
}

class Listening {
 public:
  explicit Listening(const Program& program) {
    heardEvents.clear();
    listenedWindow = program.window();
    for (DWORD event : {static_cast<DWORD>(EVENT_SYSTEM_ALERT), static_cast<DWORD>(EVENT_OBJECT_NAMECHANGE)}) {
      hooks_.push_back(::SetWinEventHook(event, event, nullptr, &onEvent, program.id(), 0, WINEVENT_OUTOFCONTEXT));
    }
  }
  ~Listening() {
    for (HWINEVENTHOOK hook : hooks_) ::UnhookWinEvent(hook);
    listenedWindow = nullptr;
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  [[nodiscard]] bool hooked() const {
    return std::ranges::none_of(hooks_, [](HWINEVENTHOOK h) { return h == nullptr; });
  }
  // The child of the first heard `event` after `from` heard events; 0 before one came.
  static LONG childOf(DWORD event, std::size_t from = 0) {
    for (std::size_t i = from; i < heardEvents.size(); ++i) {
      if (heardEvents[i].event == event) return heardEvents[i].child;
    }
    return 0;
  }

 private:
  std::vector<HWINEVENTHOOK> hooks_;
};

// The helper's side: joins the shared session of `code` on a thread of its own and keeps
// the answer.
class Helper {
 public:
  explicit Helper(const std::string& code) {
    auto invite = parseInvite(code);
    if (!invite) return;
    thread_ = std::thread([this, invite = *invite] {
      auto joined = dial(ctx_, invite.Address, invite.Fingerprint, invite.Secret);
      admitted_ = joined.has_value();
      if (joined) (*joined)->leave();
      done_ = true;
    });
  }
  ~Helper() {
    ctx_.cancel();
    if (thread_.joinable()) thread_.join();
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] bool admitted() const { return admitted_; }

 private:
  Context ctx_ = Context::background().withTimeout(30s);
  std::atomic<bool> done_ = false;
  std::atomic<bool> admitted_ = false;
  std::thread thread_;
};

// Posts a key to a control of the program, as the keyboard would send it there.
void key(HWND control, WPARAM code, bool release) {
  ::PostMessageW(control, WM_KEYDOWN, code, 1);
  if (release) ::PostMessageW(control, WM_KEYUP, code, static_cast<LPARAM>(0xC0000001));
}

// Home: every painted text, field and button, in reading order, with its role; the
// buttons say what pressing them does.
TEST(Accessible, HomeScreenReadsEveryTextFieldAndButtonInOrder) {
  Apartment apartment;
  Program program;
  ASSERT_NE(program.window(), nullptr);
  Reader reader(program.window());
  ASSERT_TRUE(reader.connected());
  const auto heard = reader.children();
  struct Expected {
    LONG role;
    std::wstring name;  // empty: any words (the version, the status line)
  };
  const Expected expected[] = {
      {ROLE_SYSTEM_STATICTEXT, L"Kolibrant"},
      {ROLE_SYSTEM_STATICTEXT, L""},
      {ROLE_SYSTEM_STATICTEXT, L"Jouw pc."},
      {ROLE_SYSTEM_STATICTEXT, L"Jouw controle."},
      {ROLE_SYSTEM_STATICTEXT, L"Hulp op afstand, op jouw voorwaarden."},
      {ROLE_SYSTEM_STATICTEXT, L"Hulp ontvangen"},
      {ROLE_SYSTEM_STATICTEXT, L"Netwerkadres van deze pc"},
      {ROLE_SYSTEM_COMBOBOX, L"Netwerkadres van deze pc"},
      {ROLE_SYSTEM_STATICTEXT, L"Toegang voor de helper"},
      {ROLE_SYSTEM_COMBOBOX, L"Toegang voor de helper"},
      {ROLE_SYSTEM_PUSHBUTTON, L"Scherm delen"},
      {ROLE_SYSTEM_PUSHBUTTON, L"Mijn apparaten"},
      {ROLE_SYSTEM_STATICTEXT, L"Hulp geven"},
      {ROLE_SYSTEM_STATICTEXT, L"Sessie- of koppelcode van de andere pc"},
      {ROLE_SYSTEM_TEXT, L"Sessie- of koppelcode van de andere pc"},
      {ROLE_SYSTEM_STATICTEXT, L"Plak de volledige code. De andere persoon krijgt daarna een verzoek om je toe te laten."},
      {ROLE_SYSTEM_PUSHBUTTON, L"Verbinden"},
      {ROLE_SYSTEM_PUSHBUTTON, L"Vaste toegang"},
      {ROLE_SYSTEM_STATICTEXT, L""},
  };
  ASSERT_EQ(heard.size(), std::size(expected));
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].role, expected[i].role) << i;
    if (!expected[i].name.empty()) {
      EXPECT_EQ(heard[i].name, expected[i].name) << i;
    }
    EXPECT_FALSE(heard[i].name.empty()) << i;
    const bool button = heard[i].role == ROLE_SYSTEM_PUSHBUTTON;
    EXPECT_EQ(reader.defaultAction(static_cast<LONG>(i + 1)), button ? L"Klikken" : L"") << i;
    EXPECT_EQ((heard[i].state & STATE_SYSTEM_FOCUSABLE) != 0, heard[i].role != ROLE_SYSTEM_STATICTEXT) << i;
  }
}

// A screen reader that follows the focus onto a button or a field asks the control itself:
// it answers as its item in the client's list does.
TEST(Accessible, ButtonsAndFieldsAnswerForThemselves) {
  Apartment apartment;
  Program program;
  ASSERT_NE(program.window(), nullptr);
  struct Case {
    int id;
    bool inner;  // the edit inside the combo box, where its focus lies
    LONG role;
    std::wstring name, action;
  };
  const Case cases[] = {
      {102, false, ROLE_SYSTEM_PUSHBUTTON, L"Scherm delen", L"Klikken"},
      {104, false, ROLE_SYSTEM_PUSHBUTTON, L"Verbinden", L"Klikken"},
      {103, false, ROLE_SYSTEM_TEXT, L"Sessie- of koppelcode van de andere pc", L""},
      {105, false, ROLE_SYSTEM_COMBOBOX, L"Toegang voor de helper", L""},
      {101, true, ROLE_SYSTEM_COMBOBOX, L"Netwerkadres van deze pc", L""},
  };
  for (const Case& c : cases) {
    HWND window = ::GetDlgItem(program.window(), c.id);
    Reader control(c.inner ? ::GetWindow(window, GW_CHILD) : window);
    ASSERT_TRUE(control.connected()) << c.id;
    const Heard heard = control.at(CHILDID_SELF);
    EXPECT_EQ(heard.role, c.role) << c.id;
    EXPECT_EQ(heard.name, c.name) << c.id;
    EXPECT_NE(heard.state & STATE_SYSTEM_FOCUSABLE, 0) << c.id;
    EXPECT_EQ(control.defaultAction(CHILDID_SELF), c.action) << c.id;
  }
}

// "Scherm delen" works from a screen reader's default action and from the keyboard's
// Space and Enter alike.
TEST(Accessible, EveryWayOfPressingAButtonPressesIt) {
  enum class Way { defaultAction, space, enter };
  for (Way way : {Way::defaultAction, Way::space, Way::enter}) {
    Apartment apartment;
    Program program;
    ASSERT_NE(program.window(), nullptr);
    Reader reader(program.window());
    ASSERT_TRUE(reader.connected());
    // Where a user would pick an address, the test types a loopback one.
    ::SetWindowTextW(::GetDlgItem(program.window(), 101), L"127.0.0.1");
    const LONG share = reader.find(L"Scherm delen", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(share, 0);
    HWND button = ::GetDlgItem(program.window(), 102);
    if (way == Way::defaultAction) {
      EXPECT_EQ(reader.press(share), S_OK);
    } else {
      EXPECT_EQ(reader.takeFocus(share), S_OK);
      EXPECT_TRUE(pumpUntil([&] { return reader.focus() == share; }));
      key(button, way == Way::space ? VK_SPACE : VK_RETURN, way == Way::space);
    }
    EXPECT_TRUE(pumpUntil([&] { return reader.find(L"Je scherm delen", ROLE_SYSTEM_STATICTEXT) != 0; }, 10s))
        << static_cast<int>(way);
  }
}

// The question is announced as an alert on its own words while "Toestaan" has the focus
// and "Weigeren" follows; Escape refuses, and the new status line is announced. The session
// code is the value of its field.
TEST(Accessible, TheQuestionIsAnnouncedAndAnsweredByKeyboard) {
  Apartment apartment;
  Program program;
  ASSERT_NE(program.window(), nullptr);
  Reader reader(program.window());
  ASSERT_TRUE(reader.connected());
  ::SetWindowTextW(::GetDlgItem(program.window(), 101), L"127.0.0.1");
  ASSERT_EQ(reader.press(reader.find(L"Scherm delen", ROLE_SYSTEM_PUSHBUTTON)), S_OK);
  const std::wstring codeCaption = L"Geef deze eenmalige code aan je helper.";
  ASSERT_TRUE(pumpUntil([&] { return reader.find(codeCaption, ROLE_SYSTEM_TEXT) != 0; }, 10s));
  const std::wstring code = reader.value(reader.find(codeCaption, ROLE_SYSTEM_TEXT));
  ASSERT_TRUE(code.starts_with(L"KL2/127.0.0.1:")) << std::string(code.begin(), code.end());

  // The person works in another program when the helper asks.
  HWND elsewhere = ::CreateWindowExW(0, L"STATIC", L"Eigen programma", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                     400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(elsewhere, nullptr);
  ::SetForegroundWindow(elsewhere);
  ASSERT_TRUE(pumpUntil([&] { return ::GetForegroundWindow() == elsewhere; }));
  Listening listening(program);
  ASSERT_TRUE(listening.hooked());
  Helper helper(std::string(code.begin(), code.end()));
  ASSERT_TRUE(pumpUntil([] { return Listening::childOf(EVENT_SYSTEM_ALERT) != 0; }, 15s));
  const LONG alerted = Listening::childOf(EVENT_SYSTEM_ALERT);
  const Heard question = reader.at(alerted);
  EXPECT_EQ(question.role, ROLE_SYSTEM_STATICTEXT);
  EXPECT_EQ(question.name, L"Verbindingsverzoek van 127.0.0.1. Wil je deze helper toelaten?");
  // Keys typed in the other program never land on "Toestaan": it gets the focus once the
  // person comes to the window.
  EXPECT_EQ(::GetForegroundWindow(), elsewhere);
  EXPECT_NE(reader.focus(), alerted + 1);
  ::SetForegroundWindow(program.window());
  EXPECT_TRUE(pumpUntil([&] { return reader.focus() == alerted + 1; }));
  ::DestroyWindow(elsewhere);
  const Heard allow = reader.at(alerted + 1), deny = reader.at(alerted + 2);
  EXPECT_EQ(allow.name, L"Toestaan");
  EXPECT_EQ(allow.role, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_NE(allow.state & STATE_SYSTEM_FOCUSED, 0);
  EXPECT_EQ(deny.name, L"Weigeren");
  EXPECT_EQ(::GetNextDlgTabItem(program.window(), ::GetDlgItem(program.window(), 109), FALSE),
            ::GetDlgItem(program.window(), 110));

  const std::size_t before = heardEvents.size();
  key(::GetDlgItem(program.window(), 109), VK_ESCAPE, false);
  ASSERT_TRUE(pumpUntil([&] { return helper.done() && Listening::childOf(EVENT_OBJECT_NAMECHANGE, before) != 0; }, 15s));
  EXPECT_FALSE(helper.admitted());
  EXPECT_EQ(reader.at(Listening::childOf(EVENT_OBJECT_NAMECHANGE, before)).name,
            L"Verzoek geweigerd. Wachten op een helper…");
}

// The presence bar on the shared pc: its text, the time left and "Stoppen", which a
// screen reader can press.
TEST(Accessible, ThePresenceBarReadsItsTextTimeAndStoppen) {
  Apartment apartment;
  Theme theme(::GetModuleHandleW(nullptr), Scale{96});
  int stops = 0;
  PresenceWindow presence(::GetModuleHandleW(nullptr), theme, nullptr, nullptr, [&] { ++stops; });
  presence.show({true, "127.0.0.20 kijkt mee", "14:59"});
  Reader reader(presence.bar());
  ASSERT_TRUE(reader.connected());
  const auto heard = reader.children();
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].role, ROLE_SYSTEM_STATICTEXT);
  EXPECT_EQ(heard[0].name, L"127.0.0.20 kijkt mee");
  EXPECT_EQ(heard[1].name, L"14:59");
  EXPECT_EQ(heard[2].role, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(heard[2].name, L"Stoppen");
  EXPECT_EQ(reader.defaultAction(3), L"Klikken");
  Reader stop(presence.stopButton());
  ASSERT_TRUE(stop.connected());
  EXPECT_EQ(stop.at(CHILDID_SELF).role, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(stop.at(CHILDID_SELF).name, L"Stoppen");
  EXPECT_EQ(reader.press(3), S_OK);
  EXPECT_TRUE(pumpUntil([&] { return stops == 1; }));
}

}  // namespace
}  // namespace kolibrant::window
