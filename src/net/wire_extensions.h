#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolibrant {

// Our host tells our viewer what it can do beyond the plain protocol (what a request
// cannot ask for by itself, such as a new input kind) in one response header of every
// join and frame answer; a plain peer ignores it, and a plain host sends none.
inline constexpr std::string_view offerHeader = "Kolibrant-Offer";
// The list changes seldom, and a frame answer for a keystroke is not much larger than it:
// our viewer names the list it holds with `Prefer: offers=<offersTag>`, and a frame answer
// then leaves the header out while the list is still that one; a viewer that names none
// gets it every time.
inline constexpr std::string_view offersPreference = "offers";
// What our viewer wishes of a frame travels in the standard Prefer request header; the
// host names what it did in Preference-Applied and its cost in Server-Timing.
inline constexpr std::string_view preferHeader = "Prefer";
inline constexpr std::string_view preferenceAppliedHeader = "Preference-Applied";
inline constexpr std::string_view serverTimingHeader = "Server-Timing";

inline constexpr std::size_t maxWireTokens = 16;
inline constexpr std::size_t maxWireTokenName = 32;
inline constexpr std::size_t maxWireTokenValue = 256;

// One entry of an offer or preference list: `name` or `name=value`.
struct WireToken {
  std::string name;   // lower case: letters, digits and '-'
  std::string value;  // empty when the entry has none; visible ASCII without , ; or "
  bool operator==(const WireToken&) const = default;
};
using WireList = std::vector<WireToken>;

// Reads a comma-separated list of `name` or `name=value` (a value may be quoted; what
// follows a ';' in an entry is ignored). Names are read without regard to case. Entries
// that break the rules are skipped, later repeats of a name too; at most maxWireTokens
// entries are kept, the rest ignored. Never fails: the other side may speak a newer list.
WireList parseWireList(std::string_view header);
inline WireList parseOffers(std::string_view header) { return parseWireList(header); }
inline WireList parsePreferences(std::string_view header) { return parseWireList(header); }

// The header value for `list`, entries that break the rules left out.
std::string formatWireList(const WireList& list);
inline std::string formatOffers(const WireList& list) { return formatWireList(list); }

// A short name for an offer header's value: the first 8 hex digits of its SHA-256.
std::string offersTag(std::string_view offerValue);

// The value of the entry called `name` as a small whole number, at most `most` (any number
// of two digits or more, leading zeros aside, is `most`); none without the entry or when its
// value is not plain digits.
std::optional<int> smallNumberOf(const WireList& list, std::string_view name, int most);

// The entry called `name`, or nullptr.
const WireToken* findToken(const WireList& list, std::string_view name);

}  // namespace kolibrant
