// The host's error type. Handlers catch it, stamp it with their event name and hand
// it to Automate::exception; the host reports it and undoes the user action.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(withoutNul(message)) {}

  // Name of the event whose handler raised or caught the error ("" until stamped).
  const std::string& evenement() const { return event_; }
  void setEvenement(std::string event) { event_ = std::move(event); }

 private:
  // A text a message quotes may hold a NUL byte (a file's bytes, a typed value): the
  // message would end there, so it is written as the other control bytes are shown.
  static std::string withoutNul(const std::string& message) {
    if (message.find('\0') == std::string::npos) return message;
    std::string out;
    for (char c : message) out += c == '\0' ? std::string("\\x00") : std::string(1, c);
    return out;
  }

  std::string event_;
};

}  // namespace host
