#include "app/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "host/database.h"
#include "host/error.h"

namespace app {

OutputFile::OutputFile(std::string path) : path_(std::move(path)), aside_(path_ + ".XXXXXX") {
  int fd = ::mkstemp(aside_.data());
  if (fd < 0) throw host::HostError("écriture impossible dans « " + path_ + " » : " + host::systemReason(errno));
  // Made private by mkstemp; the file is read by every user the umask lets in.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  out_.open(aside_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    std::remove(aside_.c_str());
    throw host::HostError("écriture impossible dans « " + path_ + " »");
  }
}

OutputFile::~OutputFile() {
  if (committed_) return;
  out_.close();
  std::remove(aside_.c_str());
}

void OutputFile::commit() {
  out_.close();
  if (!out_) throw host::HostError("écriture impossible dans « " + path_ + " »");
  std::error_code failed;
  std::filesystem::rename(aside_, path_, failed);
  if (failed) throw host::HostError("écriture impossible dans « " + path_ + " » : " + host::systemReason(failed.value()));
  committed_ = true;
}

}  // namespace app
