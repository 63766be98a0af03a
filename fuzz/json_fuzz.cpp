// The JSON reading rules every message and the device file share: first value only,
// members without regard to case, malformed UTF-8 as U+FFFD.
#include "base/json.h"
#include "base/utf.h"
#include "fuzz_input.h"

using namespace kolibrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::text(data, size);
  auto first = parseFirstJson(input, 64 * 1024);
  auto whole = parseWholeJson(input);
  // A text that is one value and nothing more is also read as its first value.
  if (whole && (!first || *first != *whole)) fuzz::broken();
  if (first) {
    std::string text;
    bool flag = false;
    double number = 0;
    std::int64_t integer = 0;
    Bytes blob;
    for (std::string_view name : {"Name", "kind", "X", "Token", "Cert"}) {
      (void)findMember(*first, name);
      (void)readField(*first, name, text);
      (void)readField(*first, name, flag);
      (void)readField(*first, name, number);
      (void)readField(*first, name, integer);
      (void)readBase64Field(*first, name, blob);
    }
    if (first->is_string() && !isValidUtf8(first->get<std::string>())) fuzz::broken();
  }
  return 0;
}
