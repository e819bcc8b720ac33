#include "tests/support/postgres_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/fixture.h"

namespace testing_support {

namespace {

// The newest server of the machine's (one folder per major version under /usr/lib/postgresql).
std::string serverPrograms() {
  if (const char* given = std::getenv("MIRVAE_PG_BIN")) return given;
  std::string best;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    std::string bin = entry.path().string() + "/bin";
    if (std::filesystem::exists(bin + "/initdb") && std::filesystem::exists(bin + "/pg_ctl") &&
        (best.empty() || std::atoi(entry.path().filename().c_str()) > std::atoi(best.substr(20).c_str())))
      best = bin;
  }
  return best;
}

class Cluster {
 public:
  Cluster() {
    std::string bin = serverPrograms();
    if (bin.empty()) {
      why_ = "PostgreSQL n'est pas installé (paquet postgresql) : les cas sur PostgreSQL sont sautés";
      return;
    }
    // The server refuses to run as root: root runs it as the unprivileged user.
    std::string as;
    if (::geteuid() == 0) {
      const passwd* user = ::getpwnam("postgres");
      if (!user) {
        why_ = "aucun utilisateur « postgres » pour faire tourner le serveur : les cas sur PostgreSQL sont sautés";
        return;
      }
      as = "runuser -u postgres -- ";
      owner_ = user->pw_uid;
      group_ = user->pw_gid;
    }
    folder_ = cheminTemporaire("mirvae-pg");
    std::filesystem::create_directory(folder_);
    if (owner_ >= 0 && ::chown(folder_.c_str(), static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0) {
      why_ = "le dossier du serveur ne peut être donné à « postgres »";
      return;
    }
    const std::string data = folder_ + "/data";
    const std::string stop = as + bin + "/pg_ctl -D " + data + " -m immediate stop";
    // Nothing of a throw-away cluster needs to reach the disk.
    for (const std::string& step :
         {as + bin + "/initdb -D " + data + " -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync",
          as + bin + "/pg_ctl -D " + data + " -l " + folder_ + "/server.log -w -o \"-c listen_addresses='' " +
              "-c unix_socket_directories=" + folder_ + " -c fsync=off -c full_page_writes=off\" start",
          as + bin + "/createdb -h " + folder_ + " -U postgres tests"}) {
      CommandResult result = runCommand(step);
      if (result.status != 0) {
        why_ = "le serveur PostgreSQL de test n'a pu démarrer : " + result.out;
        return;
      }
      if (step.find("pg_ctl") != std::string::npos) stop_ = stop;
    }
    ready_ = true;
  }
  ~Cluster() {
    if (!stop_.empty()) runCommand(stop_);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::optional<std::string> dossier(std::string* why) {
    if (!ready_) {
      *why = why_;
      return std::nullopt;
    }
    return "postgresql:///tests?host=" + folder_ + "&user=postgres&schema=essai" + std::to_string(++dossiers_);
  }

 private:
  std::string folder_, why_, stop_;  // stop_: how to stop the server, once started
  long owner_ = -1, group_ = -1;
  bool ready_ = false;
  int dossiers_ = 0;
};

}  // namespace

std::optional<std::string> dossierPostgres(std::string* why) {
  static Cluster cluster;
  return cluster.dossier(why);
}

}  // namespace testing_support
