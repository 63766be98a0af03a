#include "trust/permanent_wire.h"

#include "base/json.h"

namespace kolibrant {

std::string encodePairReply(const pairReply& reply) {
  JsonWriter json;
  json.beginObject()
      .field("Invite", reply.Invite)
      .field("Token", reply.Token)
      .field("ID", reply.ID)
      .field("Name", reply.Name)
      .endObject();
  return json.take() + "\n";
}

std::string encodeStatusReply(const statusReply& reply) {
  JsonWriter json;
  json.beginObject().field("Busy", reply.Busy).field("ID", reply.ID).endObject();
  return json.take() + "\n";
}

std::string encodePairRequest(std::string_view name) {
  JsonWriter json;
  json.beginObject().field("Name", name).endObject();
  return json.take();
}

Result<pairReply> decodePairReply(std::string_view text, std::size_t limit) {
  auto json = parseFirstJson(text, limit);
  if (!json) return fail(json.error());
  pairReply reply;
  for (auto [name, field] : {std::pair{"Invite", &reply.Invite}, std::pair{"Token", &reply.Token},
                             std::pair{"ID", &reply.ID}, std::pair{"Name", &reply.Name}}) {
    if (auto status = readField(*json, name, *field); !status) return fail(status.error());
  }
  return reply;
}

Result<statusReply> decodeStatusReply(std::string_view text, std::size_t limit) {
  auto json = parseFirstJson(text, limit);
  if (!json) return fail(json.error());
  statusReply reply;
  if (auto status = readField(*json, "Busy", reply.Busy); !status) return fail(status.error());
  if (auto status = readField(*json, "ID", reply.ID); !status) return fail(status.error());
  return reply;
}

Result<std::string> decodePairRequest(std::string_view text, std::size_t limit) {
  // Only the first `limit` bytes count: an object that ends within them is read and
  // whatever follows it is not looked at.
  auto json = parseFirstJson(text.substr(0, limit), limit);
  // Unlike the lenient field readers, a missing or null name is no pairing request.
  const Json* name = json ? findMember(*json, "Name") : nullptr;
  if (name == nullptr || !name->is_string()) return fail("Ongeldig verzoek.");
  return name->get<std::string>();
}

}  // namespace kolibrant
