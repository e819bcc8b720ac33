// A gesture: one user action on the screen in front, as a script line or the page in
// a browser makes it, played through the user's hands (model/mains.h). Each front
// end reads gestures in its own words; this is the one place they are played.
#pragma once

#include <string>

#include "host/session.h"

namespace app {

struct Gesture {
  enum class Kind {
    Open,          // name: the module
    Close,
    Type,          // name: the object; text
    Press,         // name: the action
    Choices,       // name: the control whose choice window opens
    NewLine,
    GoToLine,      // row
    ValidateLine,
    DeleteLine,
    AbandonLine,
    Select,        // row, of an access list
    ReadOn,        // row: reads an access list on to that row
  };
  Kind kind;
  std::string name{};
  std::string text{};
  int row = 0;  // from 1
};

// Plays `gesture` on `session` as one user action; true when it was accepted. Throws
// HostError for a mistake of the caller, as the hands do (no screen in front, an
// object the screen does not know, a list to read on where the screen has none).
bool perform(host::Session& session, const Gesture& gesture);

}  // namespace app
