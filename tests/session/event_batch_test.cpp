/*
 * Checks the JSON array that carries several events at once. encodeBatch writes the events in
 * order, decodeBatch reads them back or refuses the whole array, and looksLikeBatch tells from the
 * start of a body whether it is an array. The limits maxBatchEvents and batchBodyLimit are tested
 * through the decoder.
 */
#include "session/event_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kolibrant;

namespace {

// Equal, small events, so that only their number decides whether the array decodes.
std::string manyMoves(std::size_t n) {
  std::vector<event> events(n, event{"move", 0.5, 0.5, ""});
  return encodeBatch(events);
}

}  // namespace

TEST(EventBatch, EncodesInOrderAndDecodesBack) {
  event wheel{"wheel", 0.5, 0.25, ""};
  wheel.Delta = -60;
  wheel.Monitor = 1;
  const std::vector<event> events = {
      {"press", 0.1, 0.2, "left"}, {"move", 0.3, 0.4, ""}, {"release", 0.3, 0.4, "left"}, wheel, {"text", 0, 0, "hé"}};
  const std::string json = encodeBatch(events);
  EXPECT_TRUE(json.starts_with(R"([{"Kind":"press","X":0.1,"Y":0.2,"Text":"left"},{"Kind":"move")")) << json;
  EXPECT_TRUE(json.ends_with("}]")) << json;
  auto back = decodeBatch(json);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ((*back)[i].Kind, events[i].Kind);
    EXPECT_EQ((*back)[i].Text, events[i].Text);
    // Compared exactly, without a tolerance: a number such as 0.1 must be written with enough
    // digits to read back as the same double.
    EXPECT_EQ((*back)[i].X, events[i].X);
    EXPECT_EQ((*back)[i].Delta, events[i].Delta);
    EXPECT_EQ((*back)[i].Monitor, events[i].Monitor);
  }
}

TEST(EventBatch, BoundsAndShapes) {
  // The text alone fills the byte limit, so the JSON around it is certain to pass it, whatever the
  // limit is.
  const std::string longText(batchBodyLimit, 'x');
  struct Case {
    const char* what;
    std::string json;
    bool decodes;
  };
  // One bad element refuses the array; the good ones before it are not returned.
  const Case cases[] = {
      {"one event", R"([{"Kind":"keydown","Text":"Tab"}])", true},
      {"the most events", manyMoves(maxBatchEvents), true},
      {"one event too many", manyMoves(maxBatchEvents + 1), false},
      {"no events", "[]", false},
      {"one event, no array", R"({"Kind":"click"})", false},
      {"a number in the array", R"([{"Kind":"move"},1])", false},
      {"a null in the array", R"([null])", false},
      {"a nested array", R"([[{"Kind":"move"}]])", false},
      {"a member of the wrong type", R"([{"Kind":"move","X":"0.5"}])", false},
      {"a bad turn", R"([{"Kind":"wheel","Delta":"1"}])", false},
      {"what follows the array is ignored", R"([{"Kind":"move"}] trailing)", true},
      {"more bytes than a batch may have", R"([{"Kind":"text","Text":")" + longText + R"("}])", false},
      {"not JSON", "[{", false},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<bool>(decodeBatch(c.json)), c.decodes) << c.what;
  // A full batch of moves also fits the byte limit, so in the rows above it is the count that
  // separates maxBatchEvents from one more.
  EXPECT_LE(manyMoves(maxBatchEvents).size(), batchBodyLimit);
}

// Leading white space is skipped and nothing is parsed: an unfinished "[{" counts as a batch, and
// decodeBatch has to refuse it later.
TEST(EventBatch, AnArrayIsToldFromAnObjectByItsFirstByte) {
  struct Case {
    const char* body;
    bool batch;
  } cases[] = {{"[]", true}, {" \r\n\t[{", true}, {"{\"Kind\":\"click\"}", false}, {"", false}, {"  ", false},
               {"x[", false}};
  for (const auto& c : cases) EXPECT_EQ(looksLikeBatch(c.body), c.batch) << c.body;
}
