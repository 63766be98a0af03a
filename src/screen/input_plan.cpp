/*
 * Works out which pixel and which mouse or keyboard records an input event stands for, without any
 * system call. targetPixel gives the place; mouseSteps and keyRecords give the records in the
 * order in which they must be sent. What they do not know gives an empty list, not an error, so a
 * caller must be ready for one.
 */
#include "screen/input_plan.h"

#include "base/utf.h"
#include "session/keys.h"

namespace kolibrant {

Pixel targetPixel(ScreenSize screen, double x, double y) {
  // On a screen 1920 wide, x = 0.5 gives 1919 * 0.5 = 959.5, cut to 959, and x = 1 gives 1919.
  return {static_cast<int>(static_cast<double>(screen.width - 1) * x),
          static_cast<int>(static_cast<double>(screen.height - 1) * y)};
}

Pixel targetPixel(const MonitorArea& monitor, double x, double y) {
  // The cut comes before the corner is added, so a negative corner does not change its direction:
  // at -1920, the 959 above becomes -961.
  const Pixel within = targetPixel(ScreenSize{monitor.width, monitor.height}, x, y);
  return {monitor.x + within.x, monitor.y + within.y};
}

bool isMouseKind(std::string_view kind) { return placesPointer(kind); }

std::vector<MouseStep> mouseSteps(std::string_view kind) {
  using namespace inputcode;
  if (kind == "click") return {{leftDown, 0}, {leftUp, 0}};
  if (kind == "right") return {{rightDown, 0}, {rightUp, 0}};
  if (kind == "up") return {{wheel, wheelNotch}};
  if (kind == "down") return {{wheel, -wheelNotch}};
  return {};
}

std::vector<MouseStep> mouseSteps(const event& e) {
  using namespace inputcode;
  if (e.Kind == "move") return {{move, 0}};
  if (e.Kind == "wheel") return e.Delta ? std::vector<MouseStep>{{wheel, static_cast<std::int32_t>(*e.Delta)}}
                                        : std::vector<MouseStep>{};
  if (e.Kind == "press" || e.Kind == "release") {
    const bool down = e.Kind == "press";
    if (e.Text == "left") return {{down ? leftDown : leftUp, 0}};
    if (e.Text == "right") return {{down ? rightDown : rightUp, 0}};
    if (e.Text == "middle") return {{down ? middleDown : middleUp, 0}};
    return {};
  }
  return mouseSteps(e.Kind);
}

std::vector<KeyRecord> keyRecords(const event& e) {
  using namespace inputcode;
  std::vector<KeyRecord> records;
  if (e.Kind == "text") {
    std::u16string units = utf8ToUtf16(e.Text);
    records.reserve(units.size() * 2);
    // A character outside the basic plane is two units, so it takes four records.
    for (char16_t unit : units) {
      records.push_back({0, unit, unicode});
      records.push_back({0, unit, unicode | keyUp});
    }
  } else if (e.Kind == "enter" || e.Kind == "backspace") {
    std::uint16_t key = e.Kind == "enter" ? enterKey : backspaceKey;
    records = {{key, 0, 0}, {key, 0, keyUp}};
  } else if (e.Kind == "keydown" || e.Kind == "keyup") {
    if (const KeyName* key = findKey(e.Text)) {
      const std::uint32_t flags = (key->extended ? extendedKey : 0) | (e.Kind == "keyup" ? keyUp : 0);
      records = {{key->vk, 0, flags}};
    }
  }
  return records;
}

}  // namespace kolibrant
