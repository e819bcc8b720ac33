/*
 * Builds the `user` command tree on a CLI11 program and, once the command line is parsed, runs
 * whichever of its commands was chosen. The constructor binds `dossier_`, `name_`, `role_` and
 * `acting_user_` to options and appends add, passwd and disable to `acting_`. `run` first
 * authorizes the parsed commands of `acting_` against the dossier's roles, then does the work. It
 * must be called after parsing; it returns an exit code for a `user` command and nothing for any
 * other.
 */
#include "app/user_commands.h"

#include <termios.h>
#include <unistd.h>

#include "app/command_line.h"
#include "app/script.h"
#include "dossier/dossier.h"
#include "host/error.h"
#include "host/text.h"

namespace app {

namespace {

// While it lives, what is typed on the terminal is not shown.
class NoEcho {
 public:
  // saved_ is declared before restore_, so it is value-initialized first and then filled by
  // tcgetattr. When stdin is no terminal, tcgetattr fails and restore_ stays false, so neither
  // constructor nor destructor touches the settings. TCSAFLUSH also drops input typed but not yet
  // read.
  NoEcho() : saved_(), restore_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (restore_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~NoEcho() {
    if (restore_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  termios saved_;
  bool restore_;
};

std::string readLine(std::istream& in) {
  std::string line;
  // End of input before any line is an error, never an empty password. A trailing carriage return
  // is dropped, so "abc\r\n" gives "abc".
  if (!std::getline(in, line)) throw host::HostError("aucun mot de passe lu sur l'entrée standard");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// On a terminal the password is typed twice with echo off and both must match. Otherwise one line
// is read with no prompt, so a script can pipe it in. The newlines written after each read stand
// in for the Enter the hidden echo did not show.
std::string readPassword(std::istream& in, bool terminal, std::ostream& out) {
  if (!terminal) return readLine(in);
  NoEcho quiet;
  out << "Mot de passe (" << users::kMinPasswordLength << " caractères au moins) : " << std::flush;
  std::string first = readLine(in);
  out << "\nLe même, encore une fois : " << std::flush;
  std::string second = readLine(in);
  out << "\n";
  if (first != second) throw host::HostError("les deux mots de passe tapés diffèrent : rien n'est changé");
  return first;
}

}  // namespace

// acting_user_ starts as the system user's name in composed form; a --user given on the command
// line overwrites it at parse time.
UserCommands::UserCommands(CLI::App& program, std::vector<std::pair<CLI::App*, users::Act>> acting)
    : acting_(std::move(acting)), acting_user_(host::text::composed(userName())) {
  CLI::App* user = program.add_subcommand("user", "Gère les utilisateurs du dossier et leurs rôles");
  user->require_subcommand(1);
  add_ = user->add_subcommand("add", "Ajoute un utilisateur (mot de passe tapé deux fois, ou lu sur l'entrée standard)");
  passwd_ = user->add_subcommand("passwd", "Change le mot de passe d'un utilisateur");
  disable_ = user->add_subcommand("disable", "Désactive un utilisateur : il ne peut plus se connecter");
  list_ = user->add_subcommand("list", "Liste les utilisateurs, leur rôle et s'ils sont actifs");
  for (CLI::App* command : {add_, passwd_, disable_, list_}) {
    command->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());
    // `list` takes no NAME and is not put in acting_, so no role is checked for it.
    if (command == list_) continue;
    command->add_option("NOM", name_, "Nom de l'utilisateur")->required()->transform(composedText());
    acting_.push_back({command, users::Act::ManageUsers});
  }
  add_->add_option("--role", role_, "administrateur (utilisateurs, options, imports), saisie (opérations) ou consultation (lecture, impression)")
      ->required()
      ->check(oneOf({"administrateur", "saisie", "consultation"}));
  // Runs after the loop so that add, passwd and disable get --user too; every command shares the
  // single acting_user_ binding.
  for (auto& [command, act] : acting_)
    command->add_option("--user", acting_user_, "Utilisateur au nom duquel agir (l'utilisateur du système sinon)")
        ->transform(composedText());
}

std::optional<int> UserCommands::run(std::istream& in, bool terminal, std::ostream& out) {
  for (auto& [command, act] : acting_) {
    if (!command->parsed()) continue;
    // Each parsed command opens the dossier named by its own DOSSIER option before it is
    // authorized.
    auto db = dossier::ouvrirDossier(command->get_option("DOSSIER")->as<std::string>());
    // Anyone may change their own password.
    bool own = command == passwd_ && name_ == acting_user_;
    // A supplier's e-invoice is entered on the entry screen, as a bookkeeper enters it.
    bool entry = command->get_name() == "import" && command->get_option("TYPE")->as<std::string>() == "facture";
    // The invoices received are listed to anyone, as the books are; entered or set
    // aside by a bookkeeper.
    if (command->get_name() == "received" && !command->count("--accept") && !command->count("--set-aside")) continue;
    // The act checked is Read for someone changing their own password, Write for an invoice
    // import, and otherwise the act registered with the command. For example, `user passwd D alice
    // --user alice` needs only Read.
    users::authorize(*db, acting_user_, own ? users::Act::Read : entry ? users::Act::Write : act);
  }
  if (add_->parsed() || passwd_->parsed()) {
    auto db = dossier::ouvrirDossier(dossier_);
    // Authorization has already passed. The name is checked before the password is read, so nobody
    // types a password for a missing user.
    if (passwd_->parsed() && !users::find(*db, name_))
      throw host::HostError(inQuotes(name_) + " n'est pas un utilisateur du dossier");
    std::string password = readPassword(in, terminal, out);
    if (add_->parsed()) {
      users::add(*db, name_, *users::roleNamed(role_), password);
      out << "Utilisateur " << inQuotes(name_) << " ajouté (" << role_ << ")\n";
    } else {
      users::changePassword(*db, name_, password);
      out << "Mot de passe de " << inQuotes(name_) << " changé\n";
    }
    // require_subcommand(1) lets only one `user` command be parsed, so each branch returns at
    // once.
    return 0;
  }
  if (disable_->parsed()) {
    users::disable(*dossier::ouvrirDossier(dossier_), name_);
    out << "Utilisateur " << inQuotes(name_) << " désactivé\n";
    return 0;
  }
  if (list_->parsed()) {
    auto db = dossier::ouvrirDossier(dossier_);
    std::vector<users::User> all = users::list(*db);
    // Each user prints as "name : role, actif" or "name : role, désactivé".
    if (all.empty()) out << "Aucun utilisateur : le dossier s'ouvre sans connexion, sur cet ordinateur seulement\n";
    for (const users::User& u : all)
      out << u.name << " : " << users::roleName(u.role) << ", " << (u.disabled ? "désactivé" : "actif") << "\n";
    return 0;
  }
  // Another command was parsed; the caller runs it once the authorization above has passed.
  return std::nullopt;
}

}  // namespace app
