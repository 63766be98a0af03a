#include "app/look/accessible.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/core/ids.h"
#include "app/look/screens.h"
#include "app/look/styles.h"

namespace kolibrant::app {
namespace {

// Every painted text and the remote picture, in paint order; nothing else of a paint is
// heard (boxes, cards and the icon are decoration).
class Collector final : public Canvas {
 public:
  explicit Collector(const Ui& ui) : ui_(ui) {}

  void box(int, int, int, int, Colour) override {}
  void label(std::string_view text, int x, int y, int w, int h, Font, Colour, unsigned) override {
    if (text.empty()) return;
    // Scaled as the theme draws it: the right and bottom from the sums.
    items.push_back({Role::text, std::string(text), rect{ui_.scale(x), ui_.scale(y), ui_.scale(x + w), ui_.scale(y + h)}});
  }
  void card(int, int, int, int) override {}
  void roundedBox(rect, Colour, Colour, int) override {}
  void icon(int, int, int) override {}
  void pointer(const PointerShape&, int, int, rect) override {}
  void frame(const bitmap&, rect pixels, rect clip) override {
    const std::string& pc = ui_.state.viewedPc;
    const rect shown{std::max(pixels.L, clip.L), std::max(pixels.T, clip.T), std::min(pixels.R, clip.R),
                     std::min(pixels.B, clip.B)};
    items.push_back({Role::graphic, pc.empty() ? "Scherm van de andere pc" : "Scherm van " + pc, shown});
  }

  std::vector<AccessibleItem> items;

 private:
  const Ui& ui_;
};

// Fields without a caption of their own above them.
std::string fieldName(int id) {
  switch (id) {
    case idText: return "Tekst voor de andere pc";
    case idMonitor: return "Monitor van de andere pc";
    case idHistoryList: return "Geschiedenis";
    default: return "";
  }
}

bool overlapsColumn(const rect& a, const rect& b) { return a.L < b.R && b.L < a.R; }

// The painted item a control reads after: the nearest above it in its column, else the
// last painted one above it; none puts it first.
std::optional<std::size_t> captionOf(const std::vector<AccessibleItem>& painted, const rect& control) {
  std::optional<std::size_t> best, lastAbove;
  for (std::size_t i = 0; i < painted.size(); ++i) {
    const rect& p = painted[i].pixels;
    if (p.T > control.T) continue;
    lastAbove = i;
    if (!overlapsColumn(p, control)) continue;
    if (!best) {
      best = i;
      continue;
    }
    const rect& b = painted[*best].pixels;
    const bool nearer = p.T > b.T || (p.T == b.T && std::abs(p.L - control.L) <= std::abs(b.L - control.L));
    if (nearer) best = i;
  }
  return best ? best : lastAbove;
}

// Top to bottom; controls whose tops lie within `slack` of a row's first form that row and
// read left to right (a field and its button beside it, two pixels apart).
void inRows(std::vector<AccessibleItem>& controls, int slack) {
  std::ranges::sort(controls, {}, [](const AccessibleItem& c) { return c.pixels.T; });
  for (auto row = controls.begin(); row != controls.end();) {
    const auto end = std::find_if(row, controls.end(), [&](const AccessibleItem& c) { return c.pixels.T > row->pixels.T + slack; });
    std::stable_sort(row, end, [](const AccessibleItem& a, const AccessibleItem& b) { return a.pixels.L < b.pixels.L; });
    row = end;
  }
}

bool isField(Role role) { return role == Role::editableText || role == Role::comboBox || role == Role::list; }

}  // namespace

Role roleOf(std::string_view className, std::uint32_t style) {
  if (className == "EDIT") return Role::editableText;
  if (className == "COMBOBOX") return Role::comboBox;
  if (className == "LISTBOX") return Role::list;
  if (className == "BUTTON") {
    const std::uint32_t type = style & 0xF;  // BS_TYPEMASK
    return type == styles::bsAutoCheckBox || type == 2 /* BS_CHECKBOX */ ? Role::checkBox : Role::pushButton;
  }
  return Role::text;
}

std::vector<AccessibleItem> accessibleItems(Ui& ui) {
  Collector painted(ui);
  paint(ui, painted);
  // The controls of the screen, each under its caption, top to bottom and left to right.
  std::vector<AccessibleItem> controls;
  for (const auto& rows : {placements(ui.state), rememberedPlacements(ui.state)}) {
    for (const Placement& p : rows) {
      const auto role = ui.roles.find(p.id);
      controls.push_back({role != ui.roles.end() ? role->second : Role::text, "", pixelsOf(ui, p), p.id});
    }
  }
  inRows(controls, ui.scale(8));
  std::vector<std::vector<AccessibleItem>> under(painted.items.size() + 1);  // [0]: before every text
  for (AccessibleItem& control : controls) {
    const auto caption = captionOf(painted.items, control.pixels);
    auto& group = under[caption ? *caption + 1 : 0];
    if (isField(control.role)) {
      const bool firstField = std::ranges::none_of(group, [](const AccessibleItem& c) { return isField(c.role); });
      const bool captioned = caption && firstField && painted.items[*caption].role == Role::text &&
                             fieldName(control.id).empty();
      control.name = captioned ? painted.items[*caption].name : fieldName(control.id);
    } else {
      control.name = ui.controls.text(control.id);
    }
    group.push_back(std::move(control));
  }
  std::vector<AccessibleItem> items(under[0].begin(), under[0].end());
  for (std::size_t i = 0; i < painted.items.size(); ++i) {
    items.push_back(painted.items[i]);
    items.insert(items.end(), under[i + 1].begin(), under[i + 1].end());
  }
  return items;
}

void announceChanges(Ui& ui) {
  if (!ui.controlsCreated) return;
  UiState& s = ui.state;
  const bool asking = s.pendingQuestion && (s.screen == screenShare || s.screen == screenAskAccess);
  const bool newQuestion = asking && ui.announcedQuestion.lock() != s.pendingQuestion;
  const bool newStatus = s.statusLine != ui.announcedStatus;
  if (!newQuestion && !newStatus) return;
  ui.announcedStatus = s.statusLine;
  if (asking) ui.announcedQuestion = s.pendingQuestion;
  if (newQuestion) ui.controls.focus(idAllow);  // as a dialog's default button
  const std::vector<AccessibleItem> items = accessibleItems(ui);
  const auto find = [&items](const std::string& text) {
    return std::ranges::find_if(items, [&text](const AccessibleItem& item) { return item.id == 0 && item.name == text; });
  };
  if (newQuestion) {
    if (auto asked = find(questionText(s)); asked != items.end()) {
      ui.window.announce(Announcement::alert, static_cast<std::size_t>(asked - items.begin()));
    }
  }
  if (newStatus && !s.statusLine.empty()) {
    if (auto status = find(s.statusLine); status != items.end()) {
      ui.window.announce(Announcement::nameChanged, static_cast<std::size_t>(status - items.begin()));
    }
  }
}

}  // namespace kolibrant::app
