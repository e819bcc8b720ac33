/*
 * Appends rows to the AUDIT table as a hash chain and walks the chain back to check it. record()
 * reads the last row's anchor, fills a Row with the next SEQ, the acting user and the event's
 * fields, hashes it over the previous row's hash and inserts it inside the caller's unit of work.
 * verify() reads every row in SEQ order, recomputes the same hash and compares each PREV_HASH with
 * the HASH before it, then with an anchor kept outside. The json() and row() helpers build the
 * BEFORE and AFTER texts. The user named outside a session is one process-wide string.
 */
#include "host/audit.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/clock.h"
#include "host/database.h"
#include "host/error.h"
#include "host/session.h"
#include "host/table.h"

namespace host::audit {

namespace {

// PREV_HASH of row 1 and the hash anchor() reports for an empty trail: 64 characters, the width of
// a SHA-256 in hex.
const std::string kFirstPrevious(64, '0');

// A row of the trail, in the order its hash covers the fields.
struct Row {
  long long seq = 0;
  std::string at, user, action, kind, ident, npiec, before, after, previous, hash;
};

// SHA-256 of the previous hash and every field, each written as its length, a colon
// and its bytes: no two rows encode alike, whatever their texts hold.
std::string hashOf(const Row& r) {
  // Length-prefixed encoding: fields "a" then "bc" give "1:a2:bc", while "ab" then "c" give
  // "2:ab1:c", so moving text between fields changes the hash.
  std::string encoded;
  auto field = [&](const std::string& text) {
    encoded += std::to_string(text.size());
    encoded += ':';
    encoded += text;
  };
  field(r.previous);
  // The HASH field itself is never encoded, so record() can hash a row whose hash is still empty.
  field(std::to_string(r.seq));
  for (const std::string* text : {&r.at, &r.user, &r.action, &r.kind, &r.ident, &r.npiec, &r.before, &r.after})
    field(*text);
  // sodium_init returns 0 on first success and 1 when already initialised, so calling it for every
  // hash is allowed; only a negative result throws.
  if (sodium_init() < 0) throw HostError("la bibliothèque de hachage est indisponible");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  // Writes 64 hex digits and a terminator, hence a buffer of twice the digest size plus one.
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string& userOutsideSession() {
  // Read once from USER on the first call; an unset or empty USER falls back to the fixed name.
  // The returned reference is what actOutsideSessionAs replaces.
  static std::string user = [] {
    const char* name = std::getenv("USER");
    return std::string(name && *name ? name : "mirvae");
  }();
  return user;
}

// Who acts: the one named, the session's user, or outside any session (a command on a
// dossier) the one the command line named.
std::string actingUser(const std::string& named) {
  // A name given wins even inside a session, as a sign-in needs before anyone is signed in.
  if (!named.empty()) return named;
  if (Session::existe()) return Session::courante().utilisateur();
  return userOutsideSession();
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string object(const std::vector<std::pair<std::string_view, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields)
    out += (out.empty() ? "{" : ",") + jsonString(name) + ":" + jsonString(value);
  return out.empty() ? "{}" : out + "}";
}

// Same order as Row's fields, so verify() fills a Row column by column and the insert binds ?1 to
// ?11 in that order.
constexpr const char* kColumns =
    "\"SEQ\", \"AT\", \"USERNAME\", \"ACTION\", \"KIND\", \"IDENT\", \"NPIEC\", \"BEFORE\", \"AFTER\", "
    "\"PREV_HASH\", \"HASH\"";

}  // namespace

void actOutsideSessionAs(std::string user) { userOutsideSession() = std::move(user); }

void record(Database& db, const Event& event, const std::string& user) {
  // Depth 0 means no unit is open; refusing then keeps the record and what it records in one
  // commit.
  if (db.profondeur() == 0) throw HostError("le journal d'audit s'écrit dans l'unité de travail de ce qu'il consigne");
  // Two appends at once never fork the chain: SQLite lets one writer at a time write
  // on the latest reading; a server's serializable unit that read the last link
  // another has since appended to is played again, and SEQ is the key besides.
  const Anchor last = anchor(db);
  // Example: with 41 rows the new one gets SEQ 42 and row 41's hash as PREV_HASH; on an empty
  // trail SEQ 1 and the 64 zeros.
  Row row{.seq = last.count + 1,
          .at = clock::utcNow(),
          .user = actingUser(user),
          .action = event.action,
          .kind = event.kind,
          .ident = event.ident,
          .npiec = event.npiec,
          .before = event.before,
          .after = event.after,
          .previous = last.hash,
          .hash = ""};
  row.hash = hashOf(row);
  Statement insert = db.prepare(std::string("INSERT INTO \"AUDIT\" (") + kColumns +
                                ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  insert.bind(1, row.seq).bind(2, row.at).bind(3, row.user).bind(4, row.action).bind(5, row.kind);
  insert.bind(6, row.ident).bind(7, row.npiec).bind(8, row.before).bind(9, row.after).bind(10, row.previous);
  insert.bind(11, row.hash).step();
}

std::string json(std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  return object(std::vector<std::pair<std::string_view, std::string>>(fields));
}

std::string json(const std::vector<std::pair<std::string, std::string>>& fields) {
  return object(std::vector<std::pair<std::string_view, std::string>>(fields.begin(), fields.end()));
}

std::string row(Table& table, std::initializer_list<const char*> columns) {
  std::vector<std::pair<std::string_view, std::string>> fields;
  for (const char* column : columns) fields.emplace_back(column, table.valeur(column).stockage());
  return object(fields);
}

Anchor anchor(Database& db) {
  Statement last = db.prepare("SELECT \"SEQ\", \"HASH\" FROM \"AUDIT\" ORDER BY \"SEQ\" DESC LIMIT 1");
  // An empty trail answers count 0 and the zero hash, the same start verify() walks from.
  if (!last.step()) return {0, kFirstPrevious};
  return {last.integer(0), last.text(1)};
}

Check verify(Database& db, const std::optional<Anchor>& kept) {
  Check check;
  check.now = anchor(db);
  Statement count = db.prepare("SELECT count(*) FROM \"AUDIT\"");
  // Rows present; now.count is the last SEQ, so fewer rows than that means some were removed.
  if (count.step()) check.rows = count.integer(0);
  // Records the first break and returns the check, so each test below ends the walk at the first
  // faulty row.
  auto broken = [&](long long seq, std::string why) {
    check.broken = seq;
    check.fault = std::move(why);
    return check;
  };
  Statement rows = db.prepare(std::string("SELECT ") + kColumns + " FROM \"AUDIT\" ORDER BY \"SEQ\"");
  std::string previous = kFirstPrevious, hashAtKept;
  // SEQ must run 1, 2, 3 with no gap: a first row with SEQ 2 is reported as row 1 removed.
  long long expected = 1;
  for (; rows.step(); ++expected) {
    Row r{rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4), rows.text(5),
          rows.text(6),    rows.text(7), rows.text(8), rows.text(9), rows.text(10)};
    const std::string at = "ligne " + std::to_string(r.seq) + " : ";
    if (r.seq != expected)
      return broken(r.seq, at + "la ligne " + std::to_string(expected) + " qui la précédait a été retirée");
    if (r.previous != previous)
      return broken(r.seq, at + "elle ne suit plus la ligne " + std::to_string(r.seq - 1) +
                               " (une ligne a été retirée, insérée ou réécrite avant elle)");
    if (hashOf(r) != r.hash) return broken(r.seq, at + "son contenu a été modifié depuis son enregistrement");
    previous = r.hash;
    // Keeps the hash of the row at the anchored count, compared once the whole chain is known to
    // hold.
    if (kept && r.seq == kept->count) hashAtKept = r.hash;
  }
  if (!kept || kept->count == 0) return check;
  // Example: anchored at 50 rows, 47 now: reported broken at 48, the tail cut.
  if (check.now.count < kept->count)
    return broken(check.now.count + 1, "la fin du journal a été coupée : " + std::to_string(kept->count) +
                                           " lignes ancrées, " + std::to_string(check.now.count) + " maintenant");
  // Enough rows and an intact chain, yet another hash at the anchored row: the chain was computed
  // again.
  if (hashAtKept != kept->hash)
    return broken(kept->count, "le journal a été réécrit : la ligne " + std::to_string(kept->count) +
                                   " n'a plus l'empreinte ancrée");
  return check;
}

}  // namespace host::audit
