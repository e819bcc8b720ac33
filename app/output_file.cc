/*
 * The constructor makes a uniquely named sibling of the target with mkstemp and opens it. close()
 * checks the write and re-checks the target, and commit() renames the sibling over the target. The
 * destructor deletes the sibling unless commit() succeeded. Because the sibling sits in the
 * target's directory, the rename replaces the target in a single step.
 */
#include "app/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "host/database.h"
#include "host/error.h"
#include "host/output_guard.h"

namespace app {

// aside_ can be built from path_ because path_ is declared first in the class; mkstemp replaces
// the six X in place, through data().
OutputFile::OutputFile(std::string path) : path_(std::move(path)), aside_(path_ + ".XXXXXX") {
  host::refuseOutputOverDossier(path_);
  int fd = ::mkstemp(aside_.data());
  if (fd < 0) throw host::HostError("écriture impossible dans « " + path_ + " » : " + host::systemReason(errno));
  // Made private by mkstemp; the file is read by every user the umask lets in.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  out_.open(aside_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    const int error = errno;
    std::remove(aside_.c_str());
    throw host::HostError("écriture impossible dans « " + path_ + " » : " + host::systemReason(error));
  }
}

OutputFile::~OutputFile() {
  if (committed_) return;
  out_.close();
  std::remove(aside_.c_str());
}

void OutputFile::close() {
  out_.close();
  if (!out_) throw host::HostError("écriture impossible dans « " + path_ + " »");
  host::refuseOutputOverDossier(path_);  // a dossier may have come there meanwhile
  std::error_code unknown;
  if (std::filesystem::is_directory(path_, unknown))
    throw host::HostError("écriture impossible dans « " + path_ + " » : " + host::systemReason(EISDIR));
  closed_ = true;
}

void OutputFile::commit() {
  // A commit without an explicit close still runs every check of close().
  if (!closed_) close();
  std::error_code failed;
  std::filesystem::rename(aside_, path_, failed);
  if (failed) throw host::HostError("écriture impossible dans « " + path_ + " » : " + host::systemReason(failed.value()));
  committed_ = true;
}

}  // namespace app
