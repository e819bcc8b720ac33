/*
 * Keeps a process-wide table, behind a mutex, of the device and inode of each dossier file an
 * owner has open, so that an output path is matched by the file it reaches and not by its
 * spelling. refuseOutputOverDossier stats the path and, when its name ends in a journal suffix,
 * the database it would belong to. It throws HostError when either is an open dossier, or a
 * regular file that starts with SQLite's header.
 */
#include "host/output_guard.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/error.h"

namespace host {

namespace {

using FileId = std::pair<dev_t, ino_t>;

struct OpenDossiers {
  std::mutex mutex;
  // Keyed by owner, so noting again for the same owner replaces its file.
  std::map<const void*, FileId> files;  // the servers' sessions open dossiers side by side
};

OpenDossiers& openDossiers() {
  static OpenDossiers open;
  return open;
}

bool isOpenDossier(const FileId& id) {
  OpenDossiers& open = openDossiers();
  std::lock_guard<std::mutex> lock(open.mutex);
  for (const auto& [owner, file] : open.files)
    if (file == id) return true;
  return false;
}

bool isSqliteDatabase(const std::string& path) {
  static constexpr char kHeader[16] = "SQLite format 3";  // its NUL included
  std::array<char, sizeof kHeader> head{};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than the header fails the read and counts as no database.
  return in.read(head.data(), head.size()) && std::memcmp(head.data(), kHeader, sizeof kHeader) == 0;
}

}  // namespace

void noteOpenDossier(const void* owner, const std::string& path) {
  struct stat s {};
  // A path that cannot be stat'ed is not noted at all.
  if (::stat(path.c_str(), &s) != 0) return;
  OpenDossiers& open = openDossiers();
  std::lock_guard<std::mutex> lock(open.mutex);
  open.files[owner] = {s.st_dev, s.st_ino};
}

void forgetOpenDossier(const void* owner) {
  OpenDossiers& open = openDossiers();
  std::lock_guard<std::mutex> lock(open.mutex);
  open.files.erase(owner);
}

void refuseOutputOverDossier(const std::string& path) {
  // The path itself, then the database whose journal its name would make it: SQLite
  // would read a file put there as that database's unfinished writes.
  std::string database = path;
  bool journal = false;
  for (const char* suffix : {"-wal", "-journal", "-shm"}) {
    const std::size_t length = std::strlen(suffix);
    // For example, "books.db-wal" gives the database "books.db"; a path that is only the suffix
    // keeps itself.
    if (path.size() > length && path.compare(path.size() - length, length, suffix) == 0) {
      database = path.substr(0, path.size() - length);
      journal = true;
    }
  }
  std::vector<std::string> files{path};
  if (journal) files.push_back(database);
  for (const std::string& file : files) {
    struct stat s {};
    // A file that does not exist yet stands in the way of nothing.
    if (::stat(file.c_str(), &s) != 0) continue;
    const bool ofDatabase = journal && file == database;
    if (isOpenDossier({s.st_dev, s.st_ino}))
      throw HostError("« " + path + (ofDatabase ? " » désigne le journal du dossier lui-même" : " » désigne le dossier lui-même") +
                      " : rien n'est écrit, choisissez un autre fichier");
    if (S_ISREG(s.st_mode) && isSqliteDatabase(file))
      throw HostError("« " + path + (ofDatabase ? " » est le journal du dossier « " + database + " »" : " » est un dossier") +
                      " : il ne sera pas remplacé, choisissez un autre fichier");
  }
}

}  // namespace host
