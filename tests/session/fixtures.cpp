#include "fixtures.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "net/runtime.h"
#include "synthetic_screen.h"

namespace kolibrant::testing {

HostTimings fastTimings() {
  HostTimings t;
  t.lifetime = 10min;
  t.approvalWait = 2s;
  t.idleLimit = 10s;
  t.watchdogTick = 50ms;
  // With looks 5 ms apart, a hold of 200 ms has room for about 40 of them.
  t.frameHold.longest = 200ms;
  t.frameHold.between = 5ms;
  return t;
}

inputFunction InputRecorder::function() {
  return [this](const event& e) -> Status {
    std::lock_guard lock(mu_);
    events_.push_back(e);
    return {};
  };
}

std::vector<event> InputRecorder::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

// Point and monitor are added under one lock, so the same index in both lists is the same event.
// The two getters lock separately: a point that arrives between them makes the second list longer.
pointFunction PointRecorder::function() {
  return [this](double x, double y, const std::optional<MonitorArea>& monitor) {
    std::lock_guard lock(mu_);
    points_.emplace_back(x, y);
    monitors_.push_back(monitor);
  };
}

std::vector<std::optional<MonitorArea>> PointRecorder::monitors() const {
  std::lock_guard lock(mu_);
  return monitors_;
}

std::vector<std::pair<double, double>> PointRecorder::points() const {
  std::lock_guard lock(mu_);
  return points_;
}

std::function<void()> StopCounter::function() {
  return [this] {
    {
      // Counting under the mutex keeps a stop from slipping in between the waiter's check and its
      // sleep, where the notification would be lost.
      std::lock_guard lock(mu_);
      ++count_;
    }
    cv_.notify_all();
  };
}

bool StopCounter::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // A stop that came before the wait counts too, and the count is not reset, so after the first
  // stop this returns true at once.
  return cv_.wait_for(lock, timeout, [&] { return count_ > 0; });
}

captureFunction MonitorDesk::capture() {
  return [this](const CaptureWish& wish) -> Result<Image> {
    std::lock_guard lock(mu_);
    asked_.push_back(wish.monitor);
    // `front()` is evaluated even when the wish names a monitor, so the list must not be empty at
    // any capture.
    const MonitorArea area = wish.monitor.value_or(list_.front());
    Image image = Image::blank(area.width, area.height);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{128});
    return image;
  };
}

monitorsFunction MonitorDesk::monitors() {
  return [this] { return list(); };
}

inputFunction MonitorDesk::input() {
  return [this](const event& e, const std::optional<MonitorArea>& monitor) -> Status {
    std::lock_guard lock(mu_);
    got_.emplace_back(e, monitor);
    return {};
  };
}

void MonitorDesk::set(MonitorList now) {
  std::lock_guard lock(mu_);
  list_ = std::move(now);
}

MonitorList MonitorDesk::list() const {
  std::lock_guard lock(mu_);
  return list_;
}

std::vector<std::optional<MonitorArea>> MonitorDesk::takeAsked() {
  std::lock_guard lock(mu_);
  // Taking empties the record under the same lock, so a test sees only what came since its last
  // take.
  return std::exchange(asked_, {});
}

std::vector<std::pair<event, std::optional<MonitorArea>>> MonitorDesk::takeInput() {
  std::lock_guard lock(mu_);
  return std::exchange(got_, {});
}

bool MonitorDesk::anyInput() const {
  std::lock_guard lock(mu_);
  return !got_.empty();
}

approval alwaysYes() {
  return [](const Context&, const std::string&) { return true; };
}
approval alwaysNo() {
  return [](const Context&, const std::string&) { return false; };
}

std::shared_ptr<host> startHost(HostParts parts) {
  if (!parts.capture) parts.capture = [] { return Result<Image>(syntheticScreen(320, 200)); };
  auto h = newHost("127.0.0.1", parts.control, parts.ask, parts.capture, parts.input, parts.onStop, parts.timings);
  // This marks the test as failed but does not end it; the caller then gets a null pointer.
  if (!h) ADD_FAILURE() << h.error().text();
  return h ? *h : nullptr;
}

PinnedClient clientFor(const host& h) { return PinnedClient(h.invite().Address, h.invite().Fingerprint); }

Reply call(PinnedClient& client, const std::string& method, const std::string& path,
           const std::string& authorization, std::string body) {
  auto response = client.send(Context(), method, path, authorization, std::move(body), 64 * 1024 * 1024);
  Reply reply;
  if (!response) {
    // The status stays 0 here, which is how `ok()` tells a missing reply from an HTTP refusal such
    // as 429.
    reply.error = response.error();
    return reply;
  }
  reply.status = response->status;
  reply.body.assign(response->body.begin(), response->body.end());
  reply.contentType = response->contentType;
  reply.cacheControl = response->cacheControl;
  return reply;
}

Reply call(const host& h, const std::string& method, const std::string& path, const std::string& authorization,
           std::string body) {
  PinnedClient client = clientFor(h);
  return call(client, method, path, authorization, std::move(body));
}

std::string bearer(const std::string& token) { return "Bearer " + token; }

std::string admit(const host& h) {
  Reply reply = call(h, "POST", "/join", bearer(h.invite().Secret));
  // ASSERT cannot be used in a function that returns a value, so a refused join goes on and gives
  // an empty token.
  EXPECT_EQ(reply.status, 200) << reply.body << reply.error.text();
  auto json = parseFirstJson(reply.body, 1024);
  std::string token;
  if (json) (void)readField(*json, "Token", token);
  return token;
}

void warmUpProcess() {
  runtime::warmUp();
  auto h = startHost({});
  std::string token = admit(*h);
  EXPECT_EQ(call(*h, "GET", "/frame", bearer(token)).status, 200);
}

const IssuedCertificate& testCertificate() {
  static const IssuedCertificate issued = *certificateFor(std::chrono::hours(1));
  return issued;
}

}  // namespace kolibrant::testing
