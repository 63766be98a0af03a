// What the presence frame shows for the state: a helper who was admitted but has not
// joined is not there yet.

#include <gtest/gtest.h>

#include "app/core/state.h"
#include "app/presence/presence.h"
#include "session/fixtures.h"

namespace kolibrant::app {
namespace {

TEST(Presence, TheFrameWaitsForTheAdmittedHelperToJoin) {
  auto h = testing::startHost({});
  UiState s;
  s.present = HelperOnThisPc{h, "Jan", true, 0};
  EXPECT_FALSE(presenceOf(s).shown) << "admitted by the service, but nobody is there";
  (void)testing::admit(*h);
  const Presence shown = presenceOf(s);
  EXPECT_TRUE(shown.shown);
  EXPECT_EQ(shown.text, "Jan bedient deze pc");
  EXPECT_TRUE(shown.timeLeft.empty()) << "a paired helper has no countdown";
  h->stop();
  EXPECT_TRUE(presenceOf(s).shown) << "what the frame shows until the session is followed to its end";
}

}  // namespace
}  // namespace kolibrant::app
