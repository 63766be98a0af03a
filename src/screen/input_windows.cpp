#include <windows.h>

#include "screen/input_plan.h"
#include "screen/screen_windows.h"

namespace kolibrant {
namespace {

static_assert(inputcode::leftDown == MOUSEEVENTF_LEFTDOWN && inputcode::leftUp == MOUSEEVENTF_LEFTUP);
static_assert(inputcode::rightDown == MOUSEEVENTF_RIGHTDOWN && inputcode::rightUp == MOUSEEVENTF_RIGHTUP);
static_assert(inputcode::wheel == MOUSEEVENTF_WHEEL && inputcode::wheelNotch == WHEEL_DELTA);
static_assert(inputcode::keyUp == KEYEVENTF_KEYUP && inputcode::unicode == KEYEVENTF_UNICODE);
static_assert(inputcode::enterKey == VK_RETURN && inputcode::backspaceKey == VK_BACK);
// The record size that SendInput is told: the mouse variant makes the union 40 bytes.
static_assert(sizeof(INPUT) == 40);

Status sendMouse(const event& e, const std::optional<MonitorArea>& monitor) {
  // SetCursorPos takes virtual-screen pixels, negative ones left of and above the primary.
  Pixel target = monitor ? targetPixel(*monitor, e.X, e.Y) : targetPixel(dimensions(), e.X, e.Y);
  if (!::SetCursorPos(target.x, target.y)) return fail("Windows staat bediening van dit scherm niet toe.");
  // At the cursor, which was just placed; nothing undoes a partial press, so results are
  // not judged.
  for (const MouseStep& step : mouseSteps(e.Kind)) {
    ::mouse_event(step.flags, 0, 0, static_cast<DWORD>(step.data), 0);
  }
  return {};
}

Status sendKeys(const event& e) {
  std::vector<KeyRecord> records = keyRecords(e);
  std::vector<INPUT> inputs(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = records[i].vk;
    inputs[i].ki.wScan = records[i].scan;
    inputs[i].ki.dwFlags = records[i].flags;
  }
  UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) return fail("Windows heeft de toetsen geweigerd.");
  return {};
}

}  // namespace

Status sendInput(const event& e, const std::optional<MonitorArea>& monitor) {
  if (!e.valid()) return fail("Ongeldige invoer.");
  return isMouseKind(e.Kind) ? sendMouse(e, monitor) : sendKeys(e);
}

}  // namespace kolibrant
