/*
 * Counts the GDI objects of this process for the leak tests, asking the system first and walking
 * the shared handle table only where that call is not implemented.
 */
#include "gdi_objects.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kolibrant::wintest {
namespace {

// One entry of the shared GDI handle table (64-bit layout, as Windows and Wine share it).
struct GdiHandleEntry {
  std::uint64_t object;
  std::uint16_t processId;
  std::uint16_t count;
  std::uint16_t unique;
  std::uint8_t type;  // 0 for a free entry
  std::uint8_t flags;
  std::uint64_t user;
};
// The table is read as raw memory in steps of this size; any other size would misread every entry
// after the first.
static_assert(sizeof(GdiHandleEntry) == 24);

constexpr std::size_t gdiTableOffset = 0xF8;  // PEB.GdiSharedHandleTable on x64
constexpr int gdiTableEntries = 0x10000;

std::optional<int> countFromHandleTable() {
  PROCESS_BASIC_INFORMATION process{};
  if (::NtQueryInformationProcess(::GetCurrentProcess(), ProcessBasicInformation, &process, sizeof process, nullptr) !=
      0) {
    return std::nullopt;
  }
  auto* peb = reinterpret_cast<const std::uint8_t*>(process.PebBaseAddress);
  const GdiHandleEntry* table = nullptr;
  // Copies the pointer out byte by byte, since the block is only known here as bytes.
  std::memcpy(&table, peb + gdiTableOffset, sizeof table);
  if (table == nullptr) return std::nullopt;
  int live = 0;
  for (int i = 0; i < gdiTableEntries; ++i) live += table[i].type != 0 ? 1 : 0;
  return live;
}

}  // namespace

std::optional<int> gdiObjectCount() {
  ::SetLastError(ERROR_SUCCESS);
  DWORD counted = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  // Zero may be a true count, so the last error decides; it is cleared before the call so that an
  // older one cannot be mistaken for the answer.
  if (counted != 0 || ::GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return static_cast<int>(counted);
  return countFromHandleTable();
}

}  // namespace kolibrant::wintest
