/*
 * Keeps a disk-backed queue of texts, each stored as a 32-bit size followed by its bytes. The
 * first read flushes and rewinds, so texts come back in the order they were written. The work file
 * is created exclusively and unlinked at once, so it lives only as long as the stream that the
 * destructor closes.
 */
#include "model/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "host/database.h"
#include "host/error.h"

namespace model {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw host::HostError("impression impossible : " + what + " : " + host::systemReason(errno));
}

}  // namespace

Spool::Spool(const std::string& folder) {
  // The pid plus this counter keeps spools of one process from sharing a name. O_EXCL makes a
  // leftover file of that name fail instead of being reused.
  static std::atomic<int> spools{0};  // sessions of one process print side by side
  std::filesystem::path dir = folder.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(folder);
  std::string path =
      (dir / (".spool-" + std::to_string(::getpid()) + "-" + std::to_string(++spools))).string();
  // Named by its folder, the one the person chose: the work file's name is ours.
  const std::string named = "répertoire « " + dir.string() + " »";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // The error names the folder, together with the errno reason that fail appends.
  if (fd < 0) fail(named);
  ::unlink(path.c_str());
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    fail(named);
  }
}

Spool::~Spool() { std::fclose(file_); }

void Spool::write(std::string_view text) {
  auto size = static_cast<std::uint32_t>(text.size());
  if (std::fwrite(&size, sizeof size, 1, file_) != 1 || std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    fail("fichier de travail");
}

bool Spool::read(std::string& text) {
  if (!reading_) {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) fail("fichier de travail");
    reading_ = true;
  }
  std::uint32_t size = 0;
  // A clean end of file where a size should be means the last text has been read.
  if (std::fread(&size, sizeof size, 1, file_) != 1) return false;
  text.resize(size);
  // A size that was read but has fewer bytes after it is a truncated file. It throws rather than
  // returning false.
  if (size && std::fread(text.data(), 1, size, file_) != size) throw host::HostError("impression : fichier de travail tronqué");
  return true;
}

}  // namespace model
