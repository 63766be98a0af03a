#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "synthetic_screen.h"
#include "session/host.h"
#include "net/https_client.h"
#include "net/https_server.h"

namespace kolibrant::testing {

using namespace std::chrono_literals;

// Product durations cut down so that no test waits for seconds.
HostTimings fastTimings();

class InputRecorder {
 public:
  inputFunction function();
  std::vector<event> events() const;

 private:
  mutable std::mutex mu_;
  std::vector<event> events_;
};

// Records where a host was told to show a pointing event.
class PointRecorder {
 public:
  pointFunction function();
  std::vector<std::pair<double, double>> points() const;
  // The monitor each point was on; none for the primary as a plain viewer means.
  std::vector<std::optional<MonitorArea>> monitors() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<double, double>> points_;
  std::vector<std::optional<MonitorArea>> monitors_;
};

// Counts `onStop` calls and lets a test wait for the first.
class StopCounter {
 public:
  std::function<void()> function();
  int count() const { return count_; }
  bool waitFor(std::chrono::milliseconds timeout);

 private:
  std::atomic<int> count_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
};

// A desk of monitors whose list a test changes. Each capture is a plain grey picture of the
// monitor asked for (the list's first without a wish), so that only its size and the wire
// tell the monitors apart. Records which monitor each capture was asked for, and each event
// the host injected with the monitor it gave.
class MonitorDesk {
 public:
  explicit MonitorDesk(MonitorList list) : list_(std::move(list)) {}
  captureFunction capture();
  monitorsFunction monitors();
  inputFunction input();
  void set(MonitorList now);
  MonitorList list() const;
  std::vector<std::optional<MonitorArea>> takeAsked();
  std::vector<std::pair<event, std::optional<MonitorArea>>> takeInput();
  bool anyInput() const;

 private:
  mutable std::mutex mu_;
  MonitorList list_;                                               // guarded
  std::vector<std::optional<MonitorArea>> asked_;                  // guarded
  std::vector<std::pair<event, std::optional<MonitorArea>>> got_;  // guarded
};

// The shared screen, which the test changes between frames.
class Screen {
 public:
  explicit Screen(Image image) : image_(std::move(image)) {}
  captureFunction function() {
    return [this]() -> Result<Image> {
      std::lock_guard lock(mu_);
      return image_;
    };
  }
  void set(Image image) {
    std::lock_guard lock(mu_);
    image_ = std::move(image);
  }
  Image get() const {
    std::lock_guard lock(mu_);
    return image_;
  }

 private:
  mutable std::mutex mu_;
  Image image_;
};

approval alwaysYes();
approval alwaysNo();

struct HostParts {
  bool control = true;
  approval ask = alwaysYes();
  captureFunction capture;
  inputFunction input;
  std::function<void()> onStop;
  HostTimings timings = fastTimings();
};
std::shared_ptr<host> startHost(HostParts parts);

struct Reply {
  int status = 0;
  std::string body;
  std::string contentType;
  std::string cacheControl;
  Error error;  // when no reply came
  bool ok() const { return status != 0; }
};

// One request with an arbitrary Authorization value, pinned to the host's certificate.
Reply call(const host& h, const std::string& method, const std::string& path, const std::string& authorization,
           std::string body = {});
Reply call(PinnedClient& client, const std::string& method, const std::string& path,
           const std::string& authorization, std::string body = {});
PinnedClient clientFor(const host& h);
std::string bearer(const std::string& token);
// Joins with the invite secret and gives the session token.
std::string admit(const host& h);

// The error's text, or "(no error)" for a success, so that a wrong success fails a test
// instead of reading a missing error.
template <class T>
std::string errorText(const Result<T>& result) {
  return result ? std::string("(no error)") : result.error().text();
}

// Brings up what a process starts only once (the runtime, TLS, the other one-time threads)
// with one host that a helper joins and reads a frame from, so that tests counting threads
// and descriptors count only their own.
void warmUpProcess();

// A certificate made once per test run.
const IssuedCertificate& testCertificate();

}  // namespace kolibrant::testing
