/*
 * Keeps a dossier's users in the USERS table, hashes and checks their passwords with libsodium,
 * and decides from a fixed table what each role may do. Each change (add, changePassword, disable)
 * runs one transaction: it checks the user inside it, writes the row, records an audit entry, and
 * commits last. changePassword and disable also delete the user's SIGNIN rows in that same
 * transaction. authenticate and authorize both read users through readUser, and authorize lets
 * every act through while the table is empty.
 */
#include "users/users.h"

#include <sodium.h>

#include "host/audit.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/text.h"

namespace users {

namespace {

// What each role may do. Reading and printing are everyone's; the books are
// written by the people who keep them; the dossier itself (its people, options and
// reference data) by its administrateurs.
struct Rule {
  // One flag per role; allows picks the flag that matches the role it is given.
  Act act;
  bool administrateur, saisie, consultation;
};
// allows returns false for an act with no row here. For example, allows(saisie, Import) finds the
// Import row, whose saisie flag is false.
constexpr Rule kRules[] = {
    {Act::Read, true, true, true},         {Act::Print, true, true, true},
    {Act::Write, true, true, false},       {Act::ManageUsers, true, false, false},
    {Act::SetOptions, true, false, false}, {Act::Import, true, false, false},
    {Act::Close, true, false, false},
};

// The phrase ends refusal's sentence after "de" or "d'", so each one starts with a verb in the
// infinitive.
const char* actWords(Act act) {
  switch (act) {
    case Act::Read: return "consulter le dossier";
    case Act::Print: return "imprimer";
    case Act::Write: return "saisir, modifier ou supprimer des opérations";
    case Act::ManageUsers: return "gérer les utilisateurs";
    case Act::SetOptions: return "changer les options du dossier";
    case Act::Import: return "importer";
    case Act::Close: return "valider les écritures, clôturer ou déclarer la TVA";
  }
  return "";
}

// Shows the text on a single visible line between French guillemets, so a name with odd characters
// stays readable in a message.
std::string quoted(const std::string& s) { return "« " + host::text::visibleInLine(s) + " »"; }

// The length is counted by host::text::length, in characters as kMinPasswordLength says: an
// 11-character password is refused, even when its UTF-8 takes 12 bytes or more.
void requirePassword(const std::string& password) {
  if (host::text::flaw(password) || host::text::length(password) < kMinPasswordLength)
    throw host::HostError("mot de passe trop court : " + std::to_string(kMinPasswordLength) +
                          " caractères au moins, sans caractère de contrôle");
}

User readUser(host::Statement& row) {
  // A ROLE word that roleNamed does not know reads as consultation, the role with the fewest
  // rights; any nonzero DISABLED means disabled.
  return {row.text(0), roleNamed(row.text(1)).value_or(Role::consultation), row.integer(2) != 0};
}

// Counts only administrateurs who are not disabled; disable relies on this count.
int activeAdministrators(host::Database& db) {
  host::Statement count = db.prepare("SELECT count(*) FROM \"USERS\" WHERE \"ROLE\" = 'administrateur' AND \"DISABLED\" = 0");
  count.step();
  return static_cast<int>(count.integer(0));
}

User existing(host::Database& db, const std::string& name) {
  auto user = find(db, name);
  if (!user) throw host::HostError(quoted(name) + " n'est pas un utilisateur du dossier");
  return *user;
}

// Ends the server's sign-ins of `name` (app/web/signin.h): their cookies open nothing more.
void endSignIns(host::Database& db, const std::string& name) {
  db.prepare("DELETE FROM \"SIGNIN\" WHERE \"USERNAME\" = ?1").bind(1, name).step();
}

}  // namespace

// Finds the act's row, then returns that row's flag for the role.
bool allows(Role role, Act act) {
  for (const Rule& rule : kRules)
    if (rule.act == act)
      return role == Role::administrateur ? rule.administrateur : role == Role::saisie ? rule.saisie : rule.consultation;
  return false;
}

const char* roleName(Role role) {
  switch (role) {
    case Role::administrateur: return "administrateur";
    case Role::saisie: return "saisie";
    case Role::consultation: return "consultation";
  }
  return "";
}

std::optional<Role> roleNamed(std::string_view name) {
  for (Role role : {Role::administrateur, Role::saisie, Role::consultation})
    if (name == roleName(role)) return role;
  return std::nullopt;
}

std::string refusal(const std::string& user, Role role, Act act) {
  // "de" elided before a vowel: "d'importer".
  const std::string words = actWords(act);
  // "é" takes more than one byte in UTF-8, so front() cannot match it and it is tested with
  // starts_with. For example, "importer" gives "d'importer" and "gérer…" gives "de gérer…".
  const bool vowel = std::string_view("aeiou").find(words.front()) != std::string_view::npos || words.starts_with("é");
  return quoted(user) + " (" + roleName(role) + ") n'a pas le droit " + (vowel ? "d'" : "de ") + words;
}

bool anyUser(host::Database& db) {
  host::Statement any = db.prepare("SELECT 1 FROM \"USERS\" LIMIT 1");
  return any.step();
}

std::vector<User> list(host::Database& db) {
  std::vector<User> out;
  host::Statement rows = db.prepare("SELECT \"NAME\", \"ROLE\", \"DISABLED\" FROM \"USERS\" ORDER BY \"NAME\"");
  while (rows.step()) out.push_back(readUser(rows));
  return out;
}

std::optional<User> find(host::Database& db, const std::string& name) {
  host::Statement row = db.prepare("SELECT \"NAME\", \"ROLE\", \"DISABLED\" FROM \"USERS\" WHERE \"NAME\" = ?1");
  row.bind(1, name);
  if (!row.step()) return std::nullopt;
  return readUser(row);
}

bool possibleName(const std::string& name) {
  // trim(name) == name refuses spaces at either end, and the 64 is counted in characters.
  return !name.empty() && host::text::length(name) <= 64 && host::text::trim(name) == name && !host::text::flaw(name);
}

void add(host::Database& db, const std::string& name, Role role, const std::string& password) {
  if (!possibleName(name))
    throw host::HostError("nom d'utilisateur " + quoted(name) +
                          " refusé : de 1 à 64 caractères, sans espace autour ni caractère de contrôle");
  requirePassword(password);
  // The slow Argon2 hashing runs before the transaction opens, so its cost is not paid inside it.
  std::string hash = hashPassword(password);
  host::Transaction unit(db);
  // The duplicate check and the insert share one transaction.
  if (find(db, name)) throw host::HostError(quoted(name) + " est déjà un utilisateur du dossier");
  // anyUser counts disabled users too, so only a dossier that never had a user forces an
  // administrateur.
  if (!anyUser(db) && role != Role::administrateur)
    throw host::HostError("le premier utilisateur d'un dossier est un administrateur : --role administrateur");
  host::Statement insert = db.prepare(
      "INSERT INTO \"USERS\" (\"NAME\", \"ROLE\", \"PASSWORD_HASH\", \"DISABLED\", \"CREATED_AT\", \"CHANGED_AT\") "
      "VALUES (?1, ?2, ?3, 0, ?4, ?4)");
  insert.bind(1, name).bind(2, roleName(role)).bind(3, hash).bind(4, host::clock::utcNow());
  insert.step();
  host::audit::record(db, {host::audit::kUser, roleName(role), name, "", "",
                           host::audit::json({{"role", roleName(role)}, {"actif", "oui"}})});
  // Nothing is committed if an exception is thrown before this line.
  unit.commit();
}

void changePassword(host::Database& db, const std::string& name, const std::string& password) {
  requirePassword(password);
  std::string hash = hashPassword(password);
  host::Transaction unit(db);
  User user = existing(db, name);
  host::Statement update =
      db.prepare("UPDATE \"USERS\" SET \"PASSWORD_HASH\" = ?2, \"CHANGED_AT\" = ?3 WHERE \"NAME\" = ?1");
  update.bind(1, name).bind(2, hash).bind(3, host::clock::utcNow());
  update.step();
  // Deleting the SIGNIN rows in the same transaction signs out whoever held the old password, and
  // only if the new one is stored.
  endSignIns(db, name);
  host::audit::record(db, {host::audit::kUser, roleName(user.role), name, "", "",
                           host::audit::json({{"mot_de_passe", "changé"}})});
  unit.commit();
}

void disable(host::Database& db, const std::string& name) {
  host::Transaction unit(db);
  User user = existing(db, name);
  // Disabling a user who is already disabled returns without writing anything or adding an audit
  // entry.
  if (user.disabled) return;
  // The count includes this user, so a count of 1 means they are the only active administrateur.
  if (user.role == Role::administrateur && activeAdministrators(db) <= 1)
    throw host::HostError(quoted(name) + " est le dernier administrateur actif : ajoutez-en un autre avant");
  host::Statement update =
      db.prepare("UPDATE \"USERS\" SET \"DISABLED\" = 1, \"CHANGED_AT\" = ?2 WHERE \"NAME\" = ?1");
  update.bind(1, name).bind(2, host::clock::utcNow());
  update.step();
  endSignIns(db, name);
  host::audit::record(db, {host::audit::kUser, roleName(user.role), name, "", host::audit::json({{"actif", "oui"}}),
                           host::audit::json({{"actif", "non"}})});
  unit.commit();
}

std::optional<User> authenticate(host::Database& db, const std::string& name, const std::string& password) {
  // An unknown name is checked against a hash of its own: the same work either way.
  static const std::string decoy = hashPassword("aucun mot de passe ne correspond");
  std::string hash = decoy;
  std::optional<User> user;
  {
    host::Statement row =
        db.prepare("SELECT \"NAME\", \"ROLE\", \"DISABLED\", \"PASSWORD_HASH\" FROM \"USERS\" WHERE \"NAME\" = ?1");
    row.bind(1, name);
    if (row.step()) {
      user = readUser(row);
      hash = row.text(3);
    }
  }
  // The verification runs before the user and the disabled flag are checked, so the
  // wrong-password, unknown-user and disabled cases all do the same work.
  bool good = matches(hash, password);
  if (!good || !user || user->disabled) return std::nullopt;
  return user;
}

void authorize(host::Database& db, const std::string& name, Act act) {
  // A dossier with no users at all performs no checks.
  if (!anyUser(db)) return;
  auto user = find(db, name);
  if (!user) throw host::HostError(quoted(name) + " n'est pas un utilisateur du dossier (--user NOM)");
  if (user->disabled) throw host::HostError(quoted(name) + " est désactivé");
  if (!allows(user->role, act)) throw host::HostError(refusal(name, user->role, act));
}

std::string hashPassword(const std::string& password) {
  // sodium_init returns 0 or 1 on success and -1 on failure, and calling it again is harmless.
  if (sodium_init() < 0) throw host::HostError("bibliothèque cryptographique indisponible");
  char hash[crypto_pwhash_STRBYTES];
  // crypto_pwhash_str writes a NUL-terminated text holding the algorithm, the costs and the salt,
  // which the return line copies up to the NUL.
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw host::HostError("mémoire insuffisante pour chiffrer le mot de passe");
  return hash;
}

bool matches(const std::string& hash, const std::string& password) {
  if (sodium_init() < 0) return false;
  // crypto_pwhash_str_verify reads the costs and the salt from the hash itself, and returns 0 only
  // on a match.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace users
