// Texts set aside on disk while a long document is made, then read back in the order
// they were written: what a print must keep of every row does not stay in memory.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace model {

class Spool {
 public:
  // Made in `folder` (the temporary directory when empty) under a name removed at
  // once: nothing is left behind, whatever happens. Throws HostError when it cannot
  // be made.
  explicit Spool(const std::string& folder = "");
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Throws HostError when the disk refuses it.
  void write(std::string_view text);
  // The next text into `text`, from the first written on; false after the last.
  // Nothing is written once reading has begun.
  bool read(std::string& text);

 private:
  std::FILE* file_ = nullptr;
  bool reading_ = false;
};

}  // namespace model
