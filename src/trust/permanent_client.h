#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "net/credentials.h"
#include "session/viewer.h"
#include "trust/device_data.h"
#include "trust/permanent_wire.h"

namespace kolibrant {

// The helper's side of permanent access. Every call makes its own client pinned to the
// device certificate it expects, keeps no state and closes its connections on return.

// One request to a permanent host: `invite` names its address, its device fingerprint
// and the bearer credential (pairing key or access token). The reply must come from the
// expected device and name a session on the same IP address.
Result<pairReply> requestPermanent(const Context& ctx, const Invite& invite, std::string_view path,
                                   std::string_view name, ViewerTimings timings = {});

struct pairedDevice {
  Invite session;      // the session to join now
  savedDevice device;  // to store before joining
};

// Pairs with the pc of a pasted pairing code; `name` is this pc's own name. Waits while
// the other pc's owner is asked.
Result<pairedDevice> pairDevice(const Context& ctx, std::string_view code, std::string_view name,
                                ViewerTimings timings = {});

// A viewer joined to a new session on a saved pc, without a question on the other side.
Result<std::shared_ptr<viewer>> reconnect(const Context& ctx, const savedDevice& device, ViewerTimings timings = {});

// "Online · beschikbaar" or "Online · in gebruik".
Result<std::string> checkDevice(const Context& ctx, const savedDevice& device, ViewerTimings timings = {});

}  // namespace kolibrant
