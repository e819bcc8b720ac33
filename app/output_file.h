// A file that appears whole or not at all.
#pragma once

#include <fstream>
#include <string>

namespace app {

// Written aside, beside `path` under a name of its own, and put at `path` only by
// commit(): a failure half-way, or a process killed, leaves what was at `path` as it
// was. Dropped without a commit, the aside file is removed.
class OutputFile {
 public:
  // Throws HostError when the aside file cannot be made, or when `path` names a
  // dossier or its journal (host::refuseOutputOverDossier): nothing is written then.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return out_; }
  // Ends the writing and checks that the file can take its name: written whole, and
  // `path` neither a dossier nor a folder. Throws HostError otherwise. Files that go
  // together are each closed before the first is committed, so that a refusal leaves
  // them all as they were.
  void close();
  // Puts the file in place (closed first when it is not), replacing what was there.
  // Throws HostError when close() refuses, or when the file cannot take its name.
  void commit();

 private:
  std::string path_, aside_;
  std::ofstream out_;
  bool closed_ = false, committed_ = false;
};

}  // namespace app
