// A file the program writes at a path a person gave (an export, a print, an anchor)
// never takes the place of a dossier: neither the one the command reads, however it
// is named, nor another.
#pragma once

#include <string>

namespace host {

// Throws HostError naming `path` when a file put at `path` would replace a dossier's
// file or its journal: one this process has open (the same file, reached through a
// link or another spelling of its path), any other SQLite database, or the journal of
// one (`NAME-wal`, `NAME-journal`, `NAME-shm` beside a database `NAME`). Writers call
// it before they begin and again just before their file takes its name.
void refuseOutputOverDossier(const std::string& path);

// Kept by the host's Database: the files of the dossiers this process has open.
void noteOpenDossier(const void* owner, const std::string& path);
void forgetOpenDossier(const void* owner);

}  // namespace host
