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
  // Throws HostError when the aside file cannot be made.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return out_; }
  // Puts the file in place, replacing what was there. Throws HostError when it could
  // not be written whole.
  void commit();

 private:
  std::string path_, aside_;
  std::ofstream out_;
  bool committed_ = false;
};

}  // namespace app
