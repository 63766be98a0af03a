#include "trust/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "trust/atomic_file.h"

namespace kolibrant {
namespace {

// rename() alone makes the switch atomic but not durable: the new folder entry reaches
// the disk only when the folder itself is flushed. Once the rename has happened the
// new record is in place, so a failure here is not reported: saying "not saved" about
// a file that is there would be the larger lie.
void flushFolder(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status replaceFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    std::error_code code(errno, std::generic_category());
    return fail(Error(code.message()).wrap("Vervangen van " + pathText(target) + " mislukt"));
  }
  flushFolder(target);
  return {};
}

}  // namespace kolibrant
