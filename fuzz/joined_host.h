#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "session/host.h"

// A session host with its helper joined, for the targets that fuzz the host's requests.
namespace kolibrant::fuzz {

struct JoinedHost {
  std::shared_ptr<host> h;
  std::string token;
};

// The host of the run on 127.0.0.1: it admits at once, captures a tiny grey screen and
// takes every input. When it has stopped (after /leave, or when its helper was quiet too
// long) a new one takes its place, with a helper joined again.
inline JoinedHost& joinedHost(const HostTimings& timings) {
  static JoinedHost joined;
  if (joined.h && !joined.h->closed()) return joined;
  auto made = newHost(
      "127.0.0.1", true, [](const Context&, const std::string&) { return true; },
      []() -> Result<Image> {
        Image image = Image::blank(16, 8);
        std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{90});
        return image;
      },
      [](const event&) -> Status { return {}; }, nullptr, timings);
  if (!made) broken();
  joined.h = *made;
  ServerRequest join{.method = "POST", .path = "/join", .authorization = "Bearer " + joined.h->invite().Secret,
                     .remoteIP = "127.0.0.1", .ctx = Context::background().withCancel()};
  if (joined.h->handle(join).status != 200) broken();
  joined.token = joined.h->session();
  return joined;
}

inline void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The input with "SECRET" and "TOKEN" standing for the credentials that a server asks
// for (a session host's invite secret and session token), so that the fuzzer reaches what
// lies behind the checks.
inline std::string withCredentials(std::string_view input, const std::string& secret, const std::string& token) {
  std::string text(input);
  replaceAll(text, "SECRET", secret);
  replaceAll(text, "TOKEN", token);
  return text;
}

}  // namespace kolibrant::fuzz
