#include <gtest/gtest.h>

#include <vector>

#include "picture/link_gauge.h"

using namespace kolibrant;
using namespace std::chrono_literals;

namespace {

// One answer: its bytes, how long it took, the host's part of that, the part of the
// screen it carried and the step it took.
AnswerCost answer(std::size_t bytes, std::chrono::microseconds took, double share = 1, int lighter = 0,
                  std::chrono::microseconds hostCost = 0us, long long pixels = 0) {
  return AnswerCost{bytes, took, hostCost, share, lighter, pixels};
}

// An answer from a screen of 1920 x 1080.
AnswerCost ofFullHd(std::size_t bytes, std::chrono::microseconds took, double share = 1, int lighter = 0) {
  return answer(bytes, took, share, lighter, 0us, 1920 * 1080);
}

const AnswerCost still = answer(300, 600us, 0);

}  // namespace

TEST(LinkGauge, ChoosesTheStepByHowLongAWholeFrameWouldTake) {
  struct Case {
    const char* what;
    std::vector<AnswerCost> answers;
    std::vector<int> steps;  // after each answer
  } cases[] = {
      {"loopback: a whole busy frame in milliseconds stays plain",
       {answer(600'000, 8ms), answer(30'000, 1ms, 0.05), still, still, answer(900'000, 12ms)},
       {0, 0, 0, 0, 0}},
      // 300 ms for a whole frame is past the budget, but 200 ms of it is the link's delay,
      // which a lighter picture would not shorten.
      {"a far link's delay alone is no reason",
       {answer(300, 200ms, 0), answer(300, 201ms, 0), answer(600'000, 300ms), answer(600'000, 310ms)},
       {0, 0, 0, 0}},
      {"the host's own work is not the link's",
       {answer(600'000, 300ms, 1, 0, 290ms), answer(600'000, 290ms, 1, 0, 280ms)},
       {0, 0}},
      {"2 Mbit/s: a busy frame in 800 ms goes to the step that fits at once", {answer(200'000, 800ms)}, {2}},
      {"2 Mbit/s: a busier one goes to the lightest", {answer(300'000, 1200ms)}, {3}},
      {"a link just too slow for the plain frame goes one step", {answer(100'000, 450ms)}, {1}},
      {"small answers tell nothing of the speed", {answer(10'000, 300ms, 0.1), answer(15'000, 400ms, 0.1)}, {0, 0}},
      {"half a screen tells what the whole would weigh", {answer(50'000, 400ms, 0.5)}, {2}},
      {"a link fast again steps back one step an answer",
       {answer(300'000, 1200ms), answer(30'000, 2ms, 1, 3), answer(30'000, 2ms, 1, 3), answer(60'000, 2ms, 1, 2),
        answer(80'000, 2ms, 1, 1)},
       {3, 2, 1, 0, 0}},
      {"near the edge it stays rather than swing back",
       {answer(100'000, 450ms), answer(45'000, 75ms, 1, 1), answer(45'000, 75ms, 1, 1), answer(45'000, 75ms, 1, 1)},
       {1, 1, 1, 1}},
      {"still answers keep the step", {answer(300'000, 1200ms), still, still, still}, {3, 3, 3, 3}},
      // A calm desktop of 50 kB whole says the link takes 250 kB a second; the first busy
      // screen would take well over a second at the plain step.
      {"2 Mbit/s learnt from a calm screen: ready for a busy one", {ofFullHd(50'000, 200ms)}, {3}},
      {"a LAN learnt from a calm screen stays plain", {ofFullHd(50'000, 2ms), ofFullHd(20'000, 1ms, 0.3)}, {0, 0}},
      {"a link of some 20 Mbit/s stays plain", {ofFullHd(50'000, 20ms)}, {0}},
      {"a link of some 10 Mbit/s goes a step lighter", {ofFullHd(50'000, 40ms)}, {1}},
      // A LAN's pace averaged with the new one would keep the plain step for several more
      // busy frames of a second and more each.
      {"a link that becomes slow is believed at once",
       {ofFullHd(600'000, 8ms), ofFullHd(400'000, 1600ms, 1)},
       {0, 3}},
  };
  for (const Case& c : cases) {
    LinkGauge gauge(250ms);
    std::vector<int> steps;
    for (const AnswerCost& a : c.answers) steps.push_back(gauge.take(a));
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_EQ(gauge.step(), steps.back()) << c.what;
  }
}
