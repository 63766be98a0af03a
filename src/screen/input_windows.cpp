/*
 * Carries out one input event with SetCursorPos and SendInput. sendInput refuses an event that
 * directValid turns down, then passes it by kind to sendMouse or sendKeys. Both take their records
 * from the portable plan, copy them into INPUT records and hand these to send as one batch. The
 * asserts tie the plan's constants and the key table to the SDK, so that a difference stops the
 * build.
 */
#include <windows.h>

#include "screen/input_plan.h"
#include "screen/screen_windows.h"
#include "session/keys.h"

namespace kolibrant {
namespace {

static_assert(inputcode::leftDown == MOUSEEVENTF_LEFTDOWN && inputcode::leftUp == MOUSEEVENTF_LEFTUP);
static_assert(inputcode::rightDown == MOUSEEVENTF_RIGHTDOWN && inputcode::rightUp == MOUSEEVENTF_RIGHTUP);
static_assert(inputcode::middleDown == MOUSEEVENTF_MIDDLEDOWN && inputcode::middleUp == MOUSEEVENTF_MIDDLEUP);
static_assert(inputcode::move == MOUSEEVENTF_MOVE);
static_assert(inputcode::wheel == MOUSEEVENTF_WHEEL && inputcode::wheelNotch == WHEEL_DELTA);
static_assert(inputcode::keyUp == KEYEVENTF_KEYUP && inputcode::unicode == KEYEVENTF_UNICODE);
static_assert(inputcode::extendedKey == KEYEVENTF_EXTENDEDKEY);
static_assert(inputcode::enterKey == VK_RETURN && inputcode::backspaceKey == VK_BACK);
// The record size that SendInput is told: the mouse variant makes the union 40 bytes.
static_assert(sizeof(INPUT) == 40);

// The key table's numbers are the SDK's virtual keys.
constexpr bool keyIs(std::string_view name, std::uint16_t vk) {
  for (const KeyName& key : allKeys()) {
    if (key.name == name) return key.vk == vk;
  }
  // A name that is not in the table gives false, so the asserts below also catch a key that was
  // removed or renamed.
  return false;
}

Status send(std::vector<INPUT>& inputs, const char* refused) {
  // No records, as for a key the plan does not know, is success without a system call.
  if (inputs.empty()) return {};
  UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  // SendInput returns how many records it inserted; after a failure, the ones before the stop stay
  // sent.
  if (sent != inputs.size()) return fail(refused);
  return {};
}

Status sendMouse(const event& e, const std::optional<MonitorArea>& monitor) {
  // SetCursorPos takes virtual-screen pixels, negative ones left of and above the primary,
  // and lands on the very pixel, which an absolute record's 0..65535 scale may miss by one.
  Pixel target = monitor ? targetPixel(*monitor, e.X, e.Y) : targetPixel(dimensions(), e.X, e.Y);
  // The records carry no position, so the cursor must be in place first; when that is refused, no
  // button or wheel record goes out at another spot.
  if (!::SetCursorPos(target.x, target.y)) return fail("Windows staat bediening van dit scherm niet toe.");
  // At the cursor, which was just placed.
  std::vector<INPUT> inputs;
  for (const MouseStep& step : mouseSteps(e)) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = step.flags;
    // The field is unsigned: a notch down, -120, travels as 4294967176, the same 32 bits.
    input.mi.mouseData = static_cast<DWORD>(step.data);
    inputs.push_back(input);
  }
  return send(inputs, "Windows heeft de muis geweigerd.");
}

Status sendKeys(const event& e) {
  std::vector<KeyRecord> records = keyRecords(e);
  // A named key carries its scan code too, as a keyboard's does: programs that read
  // the scan code rather than the virtual key (games, remote consoles) see the key.
  const bool named = e.Kind == "keydown" || e.Kind == "keyup";
  std::vector<INPUT> inputs(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = records[i].vk;
    // For text the scan field holds the UTF-16 unit itself, which the unicode flag calls for
    // together with a virtual key of 0.
    inputs[i].ki.wScan = named ? static_cast<WORD>(::MapVirtualKeyW(records[i].vk, MAPVK_VK_TO_VSC)) : records[i].scan;
    inputs[i].ki.dwFlags = records[i].flags;
  }
  return send(inputs, "Windows heeft de toetsen geweigerd.");
}

}  // namespace

static_assert(keyIs("Tab", VK_TAB) && keyIs("Escape", VK_ESCAPE) && keyIs("Enter", VK_RETURN) &&
              keyIs("Backspace", VK_BACK) && keyIs("Space", VK_SPACE));
static_assert(keyIs("Left", VK_LEFT) && keyIs("Right", VK_RIGHT) && keyIs("Up", VK_UP) && keyIs("Down", VK_DOWN) &&
              keyIs("Home", VK_HOME) && keyIs("End", VK_END) && keyIs("PageUp", VK_PRIOR) &&
              keyIs("PageDown", VK_NEXT) && keyIs("Insert", VK_INSERT) && keyIs("Delete", VK_DELETE));
static_assert(keyIs("F1", VK_F1) && keyIs("F12", VK_F12) && keyIs("Apps", VK_APPS));
// Control and RightControl share one virtual key, as do Alt and RightAlt, so a record can tell
// them apart only by the extended flag.
static_assert(keyIs("Control", VK_CONTROL) && keyIs("RightControl", VK_CONTROL) && keyIs("Shift", VK_SHIFT) &&
              keyIs("RightShift", VK_RSHIFT) && keyIs("Alt", VK_MENU) && keyIs("RightAlt", VK_MENU) &&
              keyIs("Win", VK_LWIN) && keyIs("RightWin", VK_RWIN));
static_assert(keyIs("CapsLock", VK_CAPITAL) && keyIs("NumLock", VK_NUMLOCK) && keyIs("PrintScreen", VK_SNAPSHOT) &&
              keyIs("Pause", VK_PAUSE));
// NumEnter has the same virtual key as Enter.
static_assert(keyIs("Num0", VK_NUMPAD0) && keyIs("Num9", VK_NUMPAD9) && keyIs("NumEnter", VK_RETURN) &&
              keyIs("Multiply", VK_MULTIPLY) && keyIs("Add", VK_ADD) && keyIs("Subtract", VK_SUBTRACT) &&
              keyIs("Decimal", VK_DECIMAL) && keyIs("Divide", VK_DIVIDE));
// What the numbered OEM keys type depends on the keyboard layout; the names here follow the US
// one.
static_assert(keyIs("Semicolon", VK_OEM_1) && keyIs("Equals", VK_OEM_PLUS) && keyIs("Comma", VK_OEM_COMMA) &&
              keyIs("Minus", VK_OEM_MINUS) && keyIs("Period", VK_OEM_PERIOD) && keyIs("Slash", VK_OEM_2) &&
              keyIs("Backquote", VK_OEM_3) && keyIs("LeftBracket", VK_OEM_4) && keyIs("Backslash", VK_OEM_5) &&
              keyIs("RightBracket", VK_OEM_6) && keyIs("Quote", VK_OEM_7) && keyIs("Oem102", VK_OEM_102));
static_assert(keyIs("A", 'A') && keyIs("Z", 'Z') && keyIs("0", '0') && keyIs("9", '9'));

Status sendInput(const event& e, const std::optional<MonitorArea>& monitor) {
  // Checked before anything is sent, so a refused event leaves the cursor where it was.
  if (!directValid(e)) return fail("Ongeldige invoer.");
  return isMouseKind(e.Kind) ? sendMouse(e, monitor) : sendKeys(e);
}

}  // namespace kolibrant
