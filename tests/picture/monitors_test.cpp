/*
 * Checks how a list of monitors is written, read back and ordered, and then how a host and a
 * viewer use it over a real session. The list tests work on plain text and rectangles. The session
 * tests put a fake desk behind a host, ask for pictures or send input, and compare what came back
 * with the areas the desk was asked for. The desk can be changed while the host runs, so several
 * tests depend on whether the viewer has refreshed since the change. Taking the desk's records
 * empties them, so each check sees just what happened since the last one.
 */
#include <algorithm>
#include "picture/monitors.h"

#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "net/wire_extensions.h"
#include "picture/frame_tiles.h"
#include "session/fixtures.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

TEST(MonitorList, ReadsBackWhatItWritesNegativeCornersIncluded) {
  const MonitorList cases[] = {
      {{0, 0, 1920, 1080}},
      {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
      {{0, 0, 2560, 1440}, {-1280, 56, 1280, 1024}, {2560, -2160, 3840, 2160}},
      {{-32767, -32767, 7680, 4320}, {32767, 32767, 1, 1}},
  };
  for (const MonitorList& monitors : cases) {
    const std::string value = formatMonitors(monitors);
    EXPECT_EQ(parseMonitors(value), monitors) << value;
    // It travels as one offer value.
    auto offers = parseOffers(formatOffers({{std::string(monitorsOffer), value}}));
    // Were a character of the value special to the offer syntax, the list would split here or come
    // back altered.
    ASSERT_EQ(offers.size(), 1u) << value;
    EXPECT_EQ(offers[0].value, value);
  }
  // Pins the wire form itself, which a round trip alone would not: left, top, width and height
  // joined by dots, entries by slashes, in the order given.
  EXPECT_EQ(formatMonitors({{0, 0, 1920, 1080}, {-1280, 56, 1280, 1024}}), "0.0.1920.1080/-1280.56.1280.1024");
}

TEST(MonitorList, AListBrokenAnywhereOffersNothing) {
  const char* broken[] = {
      "",
      "0.0.1920",                        // three numbers
      "0.0.1920.1080.5",                 // five
      "0.0.1920.1080/",                  // an empty entry
      "/0.0.1920.1080",
      "0.0.0.1080",                      // no width
      "0.0.1920.0",
      "0.0.7681.1080",                   // wider than a capture may be
      "0.0.1920.4321",
      "-32768.0.1920.1080",              // outside the virtual screen
      "0.32768.1920.1080",
      "0.0.1920.-1080",
      "0.0.+1920.1080",
      "0.0.19x0.1080",
      "0..1920.1080",
      "0.0.1920.1080 ",
      "0.0.000001920.1080",              // more digits than a coordinate has
      "0.0.99999999999999999999.1080",
  };
  // One bad entry voids the whole list, since keeping the good ones would shift the indexes by
  // which monitors are chosen.
  for (const char* value : broken) EXPECT_TRUE(parseMonitors(value).empty()) << '"' << value << '"';
  // Thirteen monitors are more than a list carries, however short each entry.
  std::string thirteen = "0.0.1.1";
  // One entry is there already and i runs from 1 to 12, which makes thirteen.
  for (int i = 1; i < 13; ++i) thirteen += "/" + std::to_string(i) + ".0.1.1";
  EXPECT_TRUE(parseMonitors(thirteen).empty());
  // Cutting at the last slash drops the thirteenth entry. The remaining twelve are read, so the
  // count was the only thing wrong.
  EXPECT_EQ(parseMonitors(thirteen.substr(0, thirteen.rfind('/'))).size(), 12u);
}

TEST(MonitorList, WritesOnlyWhatFitsIntoOneValue) {
  MonitorList many;
  // The left edges run from -30000 to 8000, so each area is valid. An entry such as
  // -30000.-30000.7680.4320 takes 23 characters, which makes the whole list long.
  for (int i = 0; i < 20; ++i) many.push_back({-30000 + i * 2000, -30000, 7680, 4320});
  const std::string value = formatMonitors(many);
  EXPECT_LE(value.size(), maxWireTokenValue);
  const MonitorList read = parseMonitors(value);
  // A value cut in the middle of an entry would read as an empty list, so this also shows that the
  // writer stops between entries.
  ASSERT_FALSE(read.empty());
  EXPECT_LT(read.size(), many.size());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), many.begin())) << "the first ones, in their order";
  // These entries are 7 characters each, so here the count is the limit and not the length. Equal
  // areas are not merged.
  MonitorList twenty(20, MonitorArea{0, 0, 1, 1});
  EXPECT_EQ(parseMonitors(formatMonitors(twenty)).size(), maxMonitors);
}

TEST(MonitorList, PrimaryFirstThenLeftToRightAndTopToBottom) {
  const MonitorArea primary{0, 0, 1920, 1080}, left{-1280, 56, 1280, 1024}, rightTop{1920, -300, 1080, 1920},
      rightBelow{1920, 1620, 1280, 1024}, farRight{3000, 0, 800, 600}, huge{4000, 0, 8000, 4000};
  // The 2 is the primary's index in the list as given. The others sort by left edge, then top:
  // -1280, then 1920 with top -300 before 1920 with top 1620, then 3000.
  EXPECT_EQ(orderedMonitors({farRight, rightBelow, primary, left, rightTop}, 2),
            (MonitorList{primary, left, rightTop, rightBelow, farRight}));
  // The index counts before anything is dropped: huge, 8000 wide, leaves the list, yet index 2
  // still means the primary.
  EXPECT_EQ(orderedMonitors({left, huge, primary}, 2), (MonitorList{primary, left})) << "too large to capture";
  EXPECT_TRUE(orderedMonitors({left, primary}, 5).empty()) << "no primary known";
  EXPECT_TRUE(orderedMonitors({left, huge}, 1).empty()) << "a primary too large to capture";
}

TEST(MonitorList, AnIndexIsASmallDecimalNumber) {
  EXPECT_EQ(parseMonitorIndex("0"), 0u);
  EXPECT_EQ(parseMonitorIndex("11"), 11u);
  // Twelve is refused because a list holds at most twelve monitors, so 11 is the last index.
  for (const char* wrong : {"", "12", "-1", "1 ", "01x", "x", "100"}) EXPECT_FALSE(parseMonitorIndex(wrong)) << wrong;
}

// The sizes differ, so a picture's width tells which monitor it shows. The second lies left of the
// primary and still has index 1.
const MonitorList twoMonitors{{0, 0, 320, 200}, {-240, 20, 240, 160}};

// The host gets functions, not a snapshot: a later desk.set shows in a host that is already
// running.
std::shared_ptr<host> deskHost(MonitorDesk& desk) {
  auto h = startHost({.capture = desk.capture(), .input = desk.input()});
  h->offerMonitors(desk.monitors());
  return h;
}

// Returns null after a failed join, because ASSERT cannot be used in a function that returns a
// value. Callers must therefore assert the result before using it.
std::shared_ptr<viewer> joined(const host& h) {
  auto v = dial(Context(), h.invite().Address, h.invite().Fingerprint, h.invite().Secret);
  EXPECT_TRUE(v) << v.error().text();
  return v ? *v : nullptr;
}

TEST(Monitors, TheViewerSeesThePrimaryFirstThenTheMonitorItChoosesAsAWholeFrame) {
  MonitorDesk desk(twoMonitors);
  auto h = deskHost(desk);
  auto v = joined(*h);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->monitors(), twoMonitors) << "offered with the join";

  auto first = v->refresh(Context());
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->monitor, 0u);
  EXPECT_EQ(first->picture.width, 320);
  EXPECT_FALSE(h->seenMonitor()) << "the primary, as a plain viewer sees it";
  auto still = v->refresh(Context());
  ASSERT_TRUE(still) << still.error().text();
  EXPECT_FALSE(still->changed);

  v->chooseMonitor(1);
  auto second = v->refresh(Context());
  ASSERT_TRUE(second) << second.error().text();
  // Its grey is the same as the primary's: only a frame of its own shows its size.
  EXPECT_TRUE(second->changed);
  EXPECT_EQ(second->monitor, 1u);
  EXPECT_EQ(second->picture.width, 240);
  EXPECT_EQ(second->picture.height, 160);
  EXPECT_EQ(h->seenMonitor(), twoMonitors[1]);
  // The still screen may be looked at more than once while its request is held.
  const auto asked = desk.takeAsked();
  // Two refreshes of the primary and one of the second monitor make at least three captures. The
  // assertion also guards back() and end() - 1 below.
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(asked.back(), twoMonitors[1]);
  // The primary is captured without naming an area, so every request before the last one is empty.
  EXPECT_TRUE(std::all_of(asked.begin(), asked.end() - 1, [](const auto& m) { return !m; }));
}

TEST(Monitors, AMonitorOfTheSameSizeAndPictureIsStillSentWhole) {
  MonitorDesk desk(twoMonitors);
  // With equal sizes, neither the width nor the picture could reveal a mix-up; the tag and the
  // named monitor have to.
  desk.set({{0, 0, 320, 200}, {320, 0, 320, 200}});
  auto h = deskHost(desk);
  PinnedClient client = clientFor(*h);
  const std::string token = admit(*h);
  const std::string accept = "image/jpeg, " + std::string(tilesMediaType);
  // An empty tag leaves If-None-Match out, so the first request is unconditional and must bring a
  // picture.
  auto ask = [&](std::string prefer, std::string tag) {
    std::vector<HeaderField> headers = {{"Accept", accept}, {preferHeader, prefer}};
    if (!tag.empty()) headers.push_back({"If-None-Match", tag});
    return client.send(Context(), "GET", "/frame", bearer(token), {}, frameBodyLimit, headers);
  };
  auto primary = ask("monitor=0", "");
  ASSERT_TRUE(primary) << primary.error().text();
  auto again = ask("monitor=0", primary->etag);
  ASSERT_TRUE(again) << again.error().text();
  // The control case: the same tag for the same monitor does match, so the 200 below comes from
  // the change of monitor alone.
  EXPECT_EQ(again->status, 304);
  auto other = ask("monitor=1", primary->etag);
  ASSERT_TRUE(other) << other.error().text();
  EXPECT_EQ(other->status, 200) << "a tag of the other monitor never matches";
  // The request accepts tiles as well, but tiles would build on a picture of the other monitor, so
  // a whole JPEG has to come.
  EXPECT_EQ(other->contentType, "image/jpeg");
  EXPECT_EQ(other->header(preferenceAppliedHeader), "monitor=1");
  EXPECT_NE(other->etag, primary->etag);
}

TEST(Monitors, AMonitorThatGoesAwayFallsBackToThePrimaryAndTheListFollows) {
  MonitorDesk desk(twoMonitors);
  auto h = deskHost(desk);
  auto v = joined(*h);
  ASSERT_TRUE(v);
  v->chooseMonitor(1);
  auto second = v->refresh(Context());
  ASSERT_TRUE(second) << second.error().text();
  ASSERT_EQ(second->monitor, 1u);

  desk.set({{0, 0, 320, 200}});
  // The viewer still asks for monitor 1 here. The one reply brings the primary's picture, the
  // shorter list and the reset choice.
  auto fallen = v->refresh(Context());
  ASSERT_TRUE(fallen) << fallen.error().text();
  EXPECT_TRUE(fallen->changed);
  EXPECT_EQ(fallen->monitor, 0u);
  EXPECT_EQ(fallen->picture.width, 320) << "a whole frame of the primary, never the lost monitor's picture";
  EXPECT_EQ(v->monitors().size(), 1u);
  EXPECT_EQ(v->chosenMonitor(), 0u);

  // A monitor that comes back is not chosen again by itself.
  desk.set({{0, 0, 320, 200}, {-240, 20, 240, 160}});
  // The viewer learns of the returned monitor through this refresh; its own list does not change
  // before it.
  ASSERT_TRUE(v->refresh(Context()));
  EXPECT_EQ(v->monitors().size(), 2u);
  EXPECT_EQ(v->chosenMonitor(), 0u);
  // A choice outside the list is the primary.
  v->chooseMonitor(7);
  EXPECT_EQ(v->chosenMonitor(), 0u);
}

TEST(Monitors, APlainViewerGetsThePrimaryAsEver) {
  MonitorDesk desk(twoMonitors);
  auto h = deskHost(desk);
  PinnedClient client = clientFor(*h);
  const std::string token = admit(*h);
  for (const char* prefer : {"", "pointer", "monitor", "monitor=x"}) {
    std::vector<HeaderField> headers;
    if (*prefer) headers.push_back({preferHeader, prefer});
    auto reply = client.send(Context(), "GET", "/frame", bearer(token), {}, frameBodyLimit, headers);
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ(reply->status, 200);
    auto size = readJpegSize(reply->body);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 320) << prefer;
    // A wish the host cannot read is the primary too, and named as such.
    const bool asked = std::string_view(prefer).starts_with("monitor");
    const bool namedPrimary =
        parsePreferences(reply->header(preferenceAppliedHeader)) == WireList{{std::string(monitorPreference), "0"}};
    EXPECT_EQ(namedPrimary, asked) << prefer;
    // Exactly one capture per request, with no area named. Taking the record in each pass keeps
    // the passes apart.
    EXPECT_EQ(desk.takeAsked(), (std::vector<std::optional<MonitorArea>>{std::nullopt})) << prefer;
  }
  // A host that cannot tell its monitors offers none, and an asking viewer gets the primary.
  MonitorDesk blind({});
  auto plain = startHost({.capture = [](const CaptureWish& wish) -> Result<Image> {
    // Fails the capture if an area is ever passed on, so the successful refresh below proves that
    // none was.
    if (wish.monitor) return fail("Er is om een scherm gevraagd.");
    return Image::blank(64, 48);
  }});
  plain->offerMonitors(blind.monitors());
  auto v = joined(*plain);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->offered(monitorsOffer));
  auto frame = v->refresh(Context());
  ASSERT_TRUE(frame) << frame.error().text();
  // No monitor is named at all, which differs from index 0, the answer of a host that does offer a
  // list.
  EXPECT_FALSE(frame->monitor);
}

TEST(Monitors, InputGoesToTheMonitorItNamesAndAMissingOneIsRefused) {
  MonitorDesk desk(twoMonitors);
  auto h = deskHost(desk);
  auto v = joined(*h);
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->send(Context(), "click", "", 0.5, 0.5, 1));
  ASSERT_TRUE(v->send(Context(), "text", "hoi", 0, 0, 0));
  // Without the last argument the event names no monitor, and the desk gets no area. Naming index
  // 0, as the text event does, passes the primary's area.
  ASSERT_TRUE(v->send(Context(), "right", "", 0.5, 0.5));
  // Which monitor each injected event was given, by kind.
  using Got = std::vector<std::pair<std::string, std::optional<MonitorArea>>>;
  const auto given = [](MonitorDesk& d) {
    Got kinds;
    for (const auto& [e, monitor] : d.takeInput()) kinds.emplace_back(e.Kind, monitor);
    return kinds;
  };
  EXPECT_EQ(given(desk), (Got{{"click", twoMonitors[1]}, {"text", twoMonitors[0]}, {"right", std::nullopt}}));

  desk.set({{0, 0, 320, 200}});
  auto refused = v->send(Context(), "click", "", 0.5, 0.5, 1);
  EXPECT_EQ(errorText(refused), "Dit scherm is er niet meer. Kies een ander scherm.");
  // A malformed index gets status 400: below zero, 12 as the first past the largest list, a
  // string, and a fraction.
  for (const char* body : {R"({"Kind":"click","X":0.5,"Y":0.5,"Text":"","Monitor":-1})",
                           R"({"Kind":"click","X":0.5,"Y":0.5,"Text":"","Monitor":12})",
                           R"({"Kind":"click","X":0.5,"Y":0.5,"Text":"","Monitor":"1"})",
                           R"({"Kind":"click","X":0.5,"Y":0.5,"Text":"","Monitor":1.5})"}) {
    Reply reply = call(*h, "POST", "/input", bearer(v->token()), body);
    EXPECT_EQ(reply.status, 400) << body;
  }
  // The record was emptied before these refusals, so anything found here would be an event
  // injected in spite of one.
  EXPECT_TRUE(given(desk).empty());

  // A host that offers no monitors reads the member as a plain host would: not at all.
  MonitorDesk plainDesk(twoMonitors);
  auto plain = startHost({.capture = plainDesk.capture(), .input = plainDesk.input()});
  Reply reply = call(*plain, "POST", "/input", bearer(admit(*plain)),
                     R"({"Kind":"click","X":0.5,"Y":0.5,"Text":"","Monitor":5})");
  // The host was never given a monitor list, so index 5 is neither checked nor refused, and the
  // click arrives without an area.
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(given(plainDesk), (Got{{"click", std::nullopt}}));
}

TEST(Monitors, AnEventForAMonitorThatMovedSinceThePictureIsRefusedUntilTheNextOne) {
  MonitorDesk desk(twoMonitors);
  auto h = deskHost(desk);
  PointRecorder points;
  h->offerPointing(points.function());
  auto v = joined(*h);
  ASSERT_TRUE(v);
  v->chooseMonitor(1);
  // This picture ties the viewer's events to the monitor's place at this moment, with its top at
  // 20.
  ASSERT_TRUE(v->refresh(Context()));
  // The ring goes where the helper pointed: on the monitor the event names.
  ASSERT_TRUE(v->send(Context(), std::string(pointKind), "", 0.25, 0.75, 1));
  EXPECT_EQ(points.monitors(), (std::vector<std::optional<MonitorArea>>{twoMonitors[1]}));

  // The second monitor is moved to the other side: index 1 is now somewhere else.
  const MonitorList moved = {twoMonitors[0], {-240, 0, 240, 160}};
  // Only the top changes, from 20 to 0; index and size stay the same. Checking that the index
  // exists would not notice this, and the click would land in the wrong spot.
  desk.set(moved);
  // Clicks go to the desk and pointing goes to the recorder, so both paths are tried.
  for (const char* kind : {"click", pointKind.data()}) {
    auto refused = v->send(Context(), kind, "", 0.5, 0.5, 1);
    EXPECT_EQ(errorText(refused), "De schermen van de andere pc zijn veranderd. Probeer het opnieuw.") << kind;
  }
  EXPECT_TRUE(desk.takeInput().empty());
  // The one entry is from the pointing before the move; the refused one added nothing.
  EXPECT_EQ(points.monitors().size(), 1u);

  // Once the helper has a picture of the monitor where it is now, its events count again.
  ASSERT_TRUE(v->refresh(Context()));
  ASSERT_TRUE(v->send(Context(), "click", "", 0.5, 0.5, 1));
  const auto input = desk.takeInput();
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(input[0].second, moved[1]);
}

}  // namespace
