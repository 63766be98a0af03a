/*
 * Plays one session from invite to end, with a host and a viewer in the same process: consent,
 * three frames, seven input events and the leave. Each step rests on the one before, so ASSERT
 * stops the test where the next step would have nothing to work with.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

TEST(WholeSession, JoinWatchControlAndLeave) {
  InputRecorder recorder;
  StopCounter stops;
  std::string askedPeer;
  auto h = startHost({.ask =
                          [&](const Context& ctx, const std::string& peer) {
                            askedPeer = peer;
                            // Consents as long as the joining request has not ended.
                            return !ctx.done();
                          },
                      .capture = [] { return Result<Image>(syntheticScreen(640, 360)); },
                      .input = recorder.function(),
                      .onStop = stops.function()});
  ASSERT_TRUE(h);

  // The invite goes through its text form and back, so dial works with what survives both
  // conversions.
  auto invite = parseInvite(h->invite().String());
  ASSERT_TRUE(invite);
  auto v = dial(Context(), invite->Address, invite->Fingerprint, invite->Secret);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(askedPeer, "127.0.0.1");
  EXPECT_TRUE((*v)->control());
  EXPECT_EQ(h->peer(), "127.0.0.1");

  for (int i = 0; i < 3; ++i) {
    auto frame = (*v)->frame(Context());
    ASSERT_TRUE(frame) << frame.error().text();
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 360);
    // The title bar's colour survives the trip, in drawing (BGRA) order.
    const auto* p = frame->at(10, 5);
    // Red sits at index 2 and blue at 0. The margin of 10 allows for JPEG loss.
    EXPECT_NEAR(p[2], 30, 10);
    EXPECT_NEAR(p[1], 60, 10);
    EXPECT_NEAR(p[0], 120, 10);
    EXPECT_EQ(p[3], 255);
  }

  struct Sent {
    const char* kind;
    const char* text;
    double x, y;
  } sent[] = {{"click", "", 0.25, 0.75}, {"right", "", 1, 0}, {"up", "", 0.5, 0.5}, {"down", "", 0, 1},
              {"text", "hé \xF0\x9F\x98\x80", 0, 0}, {"enter", "", 0, 0}, {"backspace", "", 0, 0}};
  for (const auto& s : sent) ASSERT_TRUE((*v)->send(Context(), s.kind, s.text, s.x, s.y)) << s.kind;
  auto events = recorder.events();
  ASSERT_EQ(events.size(), std::size(sent));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].Kind, sent[i].kind);
    EXPECT_EQ(events[i].Text, sent[i].text);
    // Exact comparison works because 0, 0.25, 0.5, 0.75 and 1 have exact binary forms.
    EXPECT_EQ(events[i].X, sent[i].x);
    EXPECT_EQ(events[i].Y, sent[i].y);
  }

  (*v)->leave();
  // Waiting for the stop first makes sure the frame request below meets a session that is over.
  ASSERT_TRUE(stops.waitFor(5s));
  auto after = (*v)->frame(Context());
  EXPECT_FALSE(after);
  h->stop();
  // Stopping the host after the viewer has left must not report a second end.
  EXPECT_EQ(stops.count(), 1);
}
