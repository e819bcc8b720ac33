// The people who may work on a dossier, what each role may do, and their passwords.
//
// A dossier without any user is worked as it always was, by whoever can reach it
// (the command line, or the server on this computer only). Once it has one, every
// command that changes it acts as a named user, and the server asks who is there.
// A password is kept only as its Argon2id hash; none is ever read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/database.h"

namespace users {

enum class Role { administrateur, saisie, consultation };

// What a person asks to do, as the rule of the roles sees it.
enum class Act {
  Read,        // open the screens and lists, consult an operation
  Print,       // print forms and lists, export
  Write,       // enter, modify, remove operations (and what they post)
  ManageUsers, // add, disable a user, change another's password
  SetOptions,  // change the dossier's options
  Import,      // bring accounts, tiers or rates in from a file
  Close,       // validate pieces, close a journal's month or the exercise, file a VAT return
};

// Whether `role` may do `act`: the one rule the server and the commands follow.
bool allows(Role role, Act act);
// "consultation" for Role::consultation, and back; nothing for another word.
const char* roleName(Role role);
std::optional<Role> roleNamed(std::string_view name);
// Why `user` (of `role`) may not do `act`, in French, for a refusal.
std::string refusal(const std::string& user, Role role, Act act);

inline constexpr std::size_t kMinPasswordLength = 12;  // characters, not bytes

struct User {
  std::string name;
  Role role;
  bool disabled;
};

// Whether the dossier has a user at all (disabled ones count: it had people once).
bool anyUser(host::Database& db);
std::vector<User> list(host::Database& db);
std::optional<User> find(host::Database& db, const std::string& name);

// Whether a user may bear `name`: 1 to 64 characters, no spaces around it, valid
// UTF-8 without control characters. A name that no user can bear is refused at the
// sign-in before it is written anywhere.
bool possibleName(const std::string& name);
// Adds a user. HostError for a name already used or not fit to type (not a
// possibleName), a password too short, or a first user who is not an administrateur
// (nobody could then manage the others).
void add(host::Database& db, const std::string& name, Role role, const std::string& password);
// Sets a user's password and ends their sign-ins to the server (whoever held the old
// one is signed out); HostError for an unknown user or a password too short.
void changePassword(host::Database& db, const std::string& name, const std::string& password);
// Disables a user, who can no longer sign in nor act (their sign-ins end); HostError for an unknown user or
// the last active administrateur (the dossier would have nobody to manage it).
void disable(host::Database& db, const std::string& name);

// The user `name` when `password` is theirs and they are not disabled; nothing
// otherwise, after the same work whichever the reason, so that the time taken does
// not tell a name that exists from one that does not.
std::optional<User> authenticate(host::Database& db, const std::string& name, const std::string& password);

// Checks that `name` may do `act` on a dossier that has users: HostError saying why
// not (unknown, disabled, or the role). A dossier without users lets anyone act.
void authorize(host::Database& db, const std::string& name, Act act);

// The Argon2id hash of `password` (a text that holds its salt and its costs), and
// whether `password` matches a hash made so. HostError when memory runs short.
std::string hashPassword(const std::string& password);
bool matches(const std::string& hash, const std::string& password);

}  // namespace users
