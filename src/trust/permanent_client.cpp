/*
 * Talks to a permanent host for a helper: pairing, opening a new session and asking its status.
 * pairDevice and reconnect share requestPermanent, which checks the reply against the pinned
 * device before they take the session invite from it. The savedDevice that pairDevice returns is
 * what reconnect and checkDevice later need; nothing is kept here between calls.
 */
#include "trust/permanent_client.h"

#include <algorithm>

#include "base/encoding.h"
#include "net/address.h"
#include "trust/names.h"
#include "trust/pairing.h"

namespace kolibrant {
namespace {

// A view into the response, which must outlive it.
std::string_view bodyText(const ClientResponse& response) {
  return {reinterpret_cast<const char*>(response.body.data()), response.body.size()};
}

// The saved pc as the three values of an invite; the vault only keeps 32-byte
// fingerprints, so anything else is a damaged entry.
Result<Invite> inviteOf(const savedDevice& device) {
  Invite invite{device.Address, {}, device.Token};
  // The target has a fixed size, so this test must come before the copy, which would otherwise run
  // past its end or leave it partly filled.
  if (device.Fingerprint.size() != invite.Fingerprint.size()) return fail("Ongeldige opgeslagen identiteit.");
  std::ranges::copy(device.Fingerprint, invite.Fingerprint.begin());
  return invite;
}

bool sameIP(const std::string& a, const std::string& b) {
  auto left = parseAddressPort(a);
  auto right = parseAddressPort(b);
  return left && right && left->ip == right->ip;
}

}  // namespace

Result<pairReply> requestPermanent(const Context& ctx, const Invite& invite, std::string_view path,
                                   std::string_view name, ViewerTimings timings) {
  auto v = pinnedViewer(invite.Address, invite.Fingerprint, invite.Secret, timings);
  // The secret serves as the bearer credential. An empty name, as reconnect passes, goes out as
  // the default device name, since cleanName never returns an empty text.
  auto response = v->request(ctx, "POST", path, invite.Secret, encodePairRequest(cleanName(name)), pairReplyLimit);
  if (!response) return fail(response.error());
  auto reply = decodePairReply(bodyText(*response), pairReplyLimit);
  if (!reply) return fail(reply.error());
  // The ID is recomputed from the pinned fingerprint, so a reply cannot make the helper store an
  // ID that belongs to another device.
  if (reply->ID != deviceID(invite.Fingerprint)) return fail("Apparaat-ID wijkt af.");
  auto session = parseInvite(reply->Invite);
  if (!session) return fail(session.error());
  // Keeps a reply from sending the helper on to a different machine.
  if (!sameIP(session->Address, invite.Address)) return fail("Onverwacht sessieadres.");
  return reply;
}

Result<pairedDevice> pairDevice(const Context& ctx, std::string_view code, std::string_view name,
                                ViewerTimings timings) {
  auto invite = parsePair(code);
  if (!invite) return fail(invite.error());
  auto reply = requestPermanent(ctx, *invite, "/pair", name, timings);
  if (!reply) return fail(reply.error());
  // Decoded only to check it: the host refuses credentials that are not 24 bytes, so another
  // length would be useless once saved. The text form is what gets stored.
  auto token = urlBase64Decode(reply->Token);
  if (!token || token->size() != 24) return fail("Ongeldige toegangssleutel.");
  auto session = parseInvite(reply->Invite);
  if (!session) return fail(session.error());
  // Address and fingerprint come from the pairing code, not from the session invite, because later
  // requests go to the permanent listener again.
  savedDevice device{reply->ID, cleanName(reply->Name), invite->Address,
                     Bytes(invite->Fingerprint.begin(), invite->Fingerprint.end()), reply->Token};
  return pairedDevice{*session, std::move(device)};
}

Result<std::shared_ptr<viewer>> reconnect(const Context& ctx, const savedDevice& device, ViewerTimings timings) {
  auto invite = inviteOf(device);
  if (!invite) return fail(invite.error());
  auto reply = requestPermanent(ctx, *invite, "/connect", "", timings);
  if (!reply) return fail(reply.error());
  auto session = parseInvite(reply->Invite);
  if (!session) return fail(session.error());
  // The new session has its own address, fingerprint and secret; the saved ones served only to ask
  // for it.
  return dial(ctx, session->Address, session->Fingerprint, session->Secret, timings);
}

Result<std::string> checkDevice(const Context& ctx, const savedDevice& device, ViewerTimings timings) {
  auto v = pinnedViewer(device.Address, device.Fingerprint, device.Token, timings);
  auto response = v->request(ctx, "POST", "/status", device.Token, {}, statusReplyLimit);
  if (!response) return fail(response.error());
  auto reply = decodeStatusReply(bodyText(*response), statusReplyLimit);
  // An unreadable reply and a reply with another ID get the same message.
  if (!reply || reply->ID != device.ID) return fail("Onverwacht apparaat.");
  return std::string(reply->Busy ? "Online · in gebruik" : "Online · beschikbaar");
}

}  // namespace kolibrant
