/*
 * Checks the record of held keys and buttons from which the releases still owed are worked out
 * when input is cut off. Events go in through note() in the order they were sent, and releases()
 * lists what is still down, newest first. Asking for the releases doesn't change the record;
 * noting them, or calling clear(), empties it.
 */
#include "session/pressed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kolibrant;

namespace {

// Without a monitor the field stays unset, which describe() prints as "-", so that case can't be
// mistaken for monitor 0.
event at(std::string kind, double x, double y, std::string text = "", std::optional<std::int64_t> monitor = {}) {
  event e{std::move(kind), x, y, std::move(text)};
  e.Monitor = monitor;
  return e;
}

// Keys have no place, so x and y are 0 and describe() leaves them out; the key's name travels in
// the text field.
event key(std::string kind, std::string name) { return {std::move(kind), 0, 0, std::move(name)}; }

// "kind text x y monitor" per release, for a readable comparison.
std::vector<std::string> describe(const std::vector<event>& events) {
  std::vector<std::string> out;
  for (const event& e : events) {
    // Appended piece by piece: mingw's GCC 12 warns wrongly about a chain of + on strings.
    std::string line = e.Kind;
    // std::to_string prints six decimals, so a place of 0.25 must be written 0.250000 in the
    // expected lists.
    for (const std::string& part :
         e.Kind == "release"
             ? std::vector<std::string>{e.Text, std::to_string(e.X), std::to_string(e.Y),
                                        e.Monitor ? std::to_string(*e.Monitor) : std::string("-")}
             : std::vector<std::string>{e.Text}) {
      line.append(1, ' ').append(part);
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace

TEST(PressedInput, LetsGoOfWhatIsStillHeldNewestFirst) {
  struct Case {
    const char* what;
    std::vector<event> sent;
    std::vector<std::string> releases;
  };
  // Button releases are expected at the last place sent by any event, not where the press was: a
  // press at 0.1, 0.2 followed by a move to 0.25, 0.75 on monitor 1 ends at the latter. A release
  // counts as such an event too, even one for another button.
  const Case cases[] = {
      {"nothing pressed", {at("move", 0.1, 0.1), key("text", "abc"), at("click", 0.5, 0.5)}, {}},
      {"a press let go", {at("press", 0.1, 0.2, "left"), at("release", 0.3, 0.4, "left")}, {}},
      {"a key let go", {key("keydown", "Control"), key("keyup", "Control")}, {}},
      {"a drag cut off: the button goes up where the pointer was sent last",
       {at("press", 0.1, 0.2, "left"), at("move", 0.25, 0.75, "", 1)},
       {"release left 0.250000 0.750000 1"}},
      {"Ctrl+Shift held, then a left button: newest first",
       {key("keydown", "Control"), key("keydown", "Shift"), at("press", 0.5, 0.5, "left")},
       {"release left 0.500000 0.500000 -", "keyup Shift", "keyup Control"}},
      {"a repeating key is held once, in its first place",
       {key("keydown", "Alt"), key("keydown", "Tab"), key("keydown", "Alt"), key("keyup", "Tab")},
       {"keyup Alt"}},
      {"a release of what was never pressed changes nothing",
       {at("release", 0.5, 0.5, "right"), key("keyup", "Win"), key("keydown", "Win")},
       {"keyup Win"}},
      {"two buttons, one let go",
       {at("press", 0, 0, "right"), at("press", 0, 0, "middle"), at("release", 1, 1, "right")},
       {"release middle 1.000000 1.000000 -"}},
      {"a wheel moves the place too",
       {at("press", 0, 0, "left"), at("wheel", 0.5, 0.125, "", 2)},
       {"release left 0.500000 0.125000 2"}},
  };
  for (const Case& c : cases) {
    PressedInput pressed;
    for (const event& e : c.sent) pressed.note(e);
    EXPECT_EQ(describe(pressed.releases()), c.releases) << c.what;
    EXPECT_EQ(pressed.empty(), c.releases.empty()) << c.what;
  }
}

TEST(PressedInput, ItsReleasesEmptyItAndClearForgets) {
  PressedInput pressed;
  pressed.note(key("keydown", "Shift"));
  pressed.note(at("press", 0.5, 0.5, "left"));
  // A copy takes the releases, so the original shows that neither releases() nor changes to the
  // copy touch it.
  PressedInput released = pressed;
  for (const event& e : pressed.releases()) released.note(e);
  EXPECT_TRUE(released.empty());
  EXPECT_FALSE(pressed.empty());
  pressed.clear();
  EXPECT_TRUE(pressed.empty());
  EXPECT_TRUE(pressed.releases().empty());
}
