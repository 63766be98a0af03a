#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "base/bytes.h"

// The few file calls that differ between platforms (file_io_posix.cpp,
// file_io_windows.cpp). They give the C runtime's error code and leave the wording to
// their callers.
namespace kolibrant {

// A C runtime file descriptor, closed when dropped.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  [[nodiscard]] int get() const { return fd_; }
  // Closes now and says how it went; the handle is empty afterwards in every case.
  std::error_code close();

 private:
  int fd_ = -1;
};

template <class T>
using IoResult = std::expected<T, std::error_code>;

IoResult<FileHandle> openForReading(const std::filesystem::path& path);
// Fails with std::errc::file_exists when the name is taken, so that a file of someone
// else is never opened. Readable and writable by the owner only where there are modes.
IoResult<FileHandle> createNewFile(const std::filesystem::path& path);
// Up to buffer.size() bytes; 0 at the end of the file.
IoResult<std::size_t> readSome(FileHandle& file, std::span<std::uint8_t> buffer);
std::error_code writeAll(FileHandle& file, ByteView data);
// Returns once the file's content has reached stable storage.
std::error_code syncToDisk(FileHandle& file);
// One folder, owner-only where there are modes; std::errc::file_exists when the name is taken.
std::error_code makeFolder(const std::filesystem::path& path);

}  // namespace kolibrant
