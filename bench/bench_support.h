// What the benchmark programs share: sizes read from the environment, fresh demo
// dossiers and generated company years with a session open on them, the user who
// answers the validation dialog, peak memory, and the figures of a run, from which
// each program prints its ratio on its last line.
//
// Every figure is compared with a baseline measured in the same run: these machines
// are shared and noisy, and only a ratio survives that.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/generate.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/memory.h"
#include "host/session.h"
#include "dossier/dossier.h"
#include "registration/library.h"
#include "services/services.h"

namespace bench {

// A size from the environment (MIRVAE_BENCH_...), or `fallback` when unset. A value
// that is not a positive whole number stops the program: a benchmark run on a size
// nobody asked for would report figures nobody can compare.
inline long long size(const char* variable, long long fallback) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long long n = std::strtoll(text, &end, 10);
  if (*end != '\0' || n <= 0) {
    std::fprintf(stderr, "%s=%s: a positive whole number is expected\n", variable, text);
    std::exit(2);
  }
  return n;
}

// The day the benchmarks work on: the demo dossier's exercise is its calendar year.
inline std::chrono::year_month_day today() {
  return std::chrono::year{2024} / 3 / 15;
}

// Loads the library and fixes the clock; once per process.
inline void prepareProcess() {
  host::keepFreedMemory();  // as the program does
  registration::chargerBibliotheque();
  services::chargerServices();
  host::clock::setToday(today());
  host::clock::setTimeOfDay("10:30:00");
}

// Where dossiers are made: MIRVAE_BENCH_DIR, or the temporary directory. The disk
// matters (each saved invoice is one commit), so the README says which was used.
inline std::string dossierPath(const std::string& stem) {
  static int counter = 0;
  const char* dir = std::getenv("MIRVAE_BENCH_DIR");
  std::filesystem::path base = dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
  return (base / (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".db")).string();
}

inline void removeDossier(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

// MIRVAE_BENCH_SERVER, a PostgreSQL server's URL without a schema
// ("postgresql:///bench?host=/run/postgresql"): the benchmarks' dossiers are made
// there, a schema each, rather than in files. Their schemas are left on the server.
inline const char* server() {
  const char* url = std::getenv("MIRVAE_BENCH_SERVER");
  return url && *url ? url : nullptr;
}
enum class Engine { asAsked, file };

// A new dossier's name: a file as dossierPath gives it, or a schema of the server.
inline std::string dossierName(const std::string& stem, Engine engine) {
  if (engine == Engine::file || !server()) return dossierPath(stem);
  static int counter = 0;
  std::string url = server(), schema = stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  std::replace(schema.begin(), schema.end(), '-', '_');
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "schema=" + schema;
}

// The user of the benchmarks: answers every validation dialog with "1" (save), as
// if that answer had been given in advance for each invoice. Any other question is
// unexpected, and an error that names it: a benchmark that silently answered would
// measure a road nobody asked for.
class ValidatingUser : public host::UserAgent {
 public:
  bool oui(const std::string& question) override {
    throw host::HostError("question inattendue pendant la mesure : « " + question + " »");
  }
  std::string dialogue(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return saveChoice;
  }
  std::optional<std::string> choisir(const std::string& window, const std::vector<std::string>&,
                                     const std::vector<std::string>&) override {
    throw host::HostError("fenêtre de choix inattendue pendant la mesure : « " + window + " »");
  }
  void piloter(host::Session&, host::Automate&) override {}

  // The save dialog's answer: "1" saves, "2" saves and starts the next operation on
  // the same screen.
  std::string saveChoice = "1";
};

// A company's year of `operations` operations (app::generateCompanyYear, seed 1),
// generated once per size into MIRVAE_BENCH_DIR (or the temporary directory) and kept
// there for the next runs as "mirvae-year-<operations>.db" (remove it after a change to
// the generator or to what the posting writes). A benchmark works on a copy (Dossier),
// since opening a session writes to the dossier.
inline std::string companyYearDossier(long operations) {
  prepareProcess();
  const char* dir = std::getenv("MIRVAE_BENCH_DIR");
  std::filesystem::path base = dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
  std::string path = (base / ("mirvae-year-" + std::to_string(operations) + ".db")).string();
  if (!std::filesystem::exists(path)) {
    // Made under another name first: a run stopped halfway leaves no dossier to reuse.
    std::string making = path + "-" + std::to_string(::getpid());
    removeDossier(making);
    auto start = std::chrono::steady_clock::now();
    app::generateCompanyYear(making, operations, 1);
    std::filesystem::rename(making, path);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("company year of %ld operations generated in %.1f s: %s\n", operations, took.count(), path.c_str());
  } else {
    std::printf("company year of %ld operations reused: %s\n", operations, path.c_str());
  }
  std::fflush(stdout);
  return path;
}

// A fresh demo dossier, or a copy of a company's year, removed with the object, and a
// session on it.
class Dossier {
 public:
  explicit Dossier(const std::string& stem, Engine engine = Engine::asAsked) : path_(dossierName(stem, engine)) {
    prepareProcess();
    dossier::creerDossier(path_, true, today());
  }
  // On a server, the year is copied into the dossier's schema as `mirvae copier` does.
  Dossier(const std::string& stem, long companyYear) : path_(dossierName(stem, Engine::asAsked)) {
    std::string year = companyYearDossier(companyYear);
    if (!server()) {
      std::filesystem::copy_file(year, path_);
      // On the disk before anything is timed: otherwise the first saves' forced writes
      // wait behind the copy's gigabytes (a save's p99 of 2.3 s among twenty typists on
      // the million-operation year, 17 to 24 ms once the copy was on the disk).
      int fd = ::open(path_.c_str(), O_RDONLY);
      bool written = fd >= 0 && ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
      if (!written) throw std::runtime_error("copy of the year not written out: " + path_);
      return;
    }
    auto start = std::chrono::steady_clock::now();
    dossier::copyDossier(*dossier::ouvrirDossier(year), path_, [](host::Database&) {});
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("company year copied to the server in %.1f s\n", took.count());
  }
  ~Dossier() {
    close();
    if (!host::Database::surServeur(path_)) removeDossier(path_);
  }
  Dossier(const Dossier&) = delete;
  Dossier& operator=(const Dossier&) = delete;

  const std::string& path() const { return path_; }
  host::Session& open() {
    if (!session_) session_ = std::make_unique<host::Session>(dossier::ouvrirDossier(path_), user_, "banc");
    return *session_;
  }
  void close() { session_.reset(); }
  host::Session& session() { return *session_; }
  ValidatingUser& user() { return user_; }

 private:
  std::string path_;
  ValidatingUser user_;
  std::unique_ptr<host::Session> session_;
};

// Counts the commits that wrote to the dossier file on a connection: each is forced
// to disk before the user goes on, and on most disks that wait is what a commit
// costs. Changes to the session's private tables do not count.
class DossierCommits {
 public:
  explicit DossierCommits(sqlite3* db) : db_(db) {
    sqlite3_update_hook(
        db_,
        [](void* self, int, const char* database, const char*, sqlite3_int64) {
          if (std::string(database) == "main") static_cast<DossierCommits*>(self)->changed_ = true;
        },
        this);
    sqlite3_commit_hook(
        db_,
        [](void* self) {
          auto* counter = static_cast<DossierCommits*>(self);
          if (counter->changed_) ++counter->commits_;
          counter->changed_ = false;
          return 0;
        },
        this);
    sqlite3_rollback_hook(db_, [](void* self) { static_cast<DossierCommits*>(self)->changed_ = false; }, this);
  }
  ~DossierCommits() {
    sqlite3_update_hook(db_, nullptr, nullptr);
    sqlite3_commit_hook(db_, nullptr, nullptr);
    sqlite3_rollback_hook(db_, nullptr, nullptr);
  }
  DossierCommits(const DossierCommits&) = delete;
  DossierCommits& operator=(const DossierCommits&) = delete;
  long long commits() const { return commits_; }

 private:
  sqlite3* db_;
  bool changed_ = false;
  long long commits_ = 0;
};

// Peak resident memory of this process in kB (VmHWM), 0 when the system does not say.
inline long long peakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Shows the runs as the console reporter does, and keeps the real time of each run
// (seconds per iteration) and its counters, by benchmark name without repetitions.
class Figures : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      seconds_[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      cpu_[name].push_back(run.cpu_accumulated_time / static_cast<double>(run.iterations));
      for (const auto& [counter, value] : run.counters) counters_[name][counter].push_back(value.value);
    }
  }

  bool has(const std::string& name) const { return seconds_.count(name) > 0; }
  // Median over the repetitions of the real time of one iteration, in seconds.
  double seconds(const std::string& name) const { return median(seconds_.at(name)); }
  // Median over the repetitions of the processor time of one iteration, in seconds.
  double cpuSeconds(const std::string& name) const { return median(cpu_.at(name)); }
  // Median over the repetitions of a counter.
  double counter(const std::string& name, const std::string& counter) const {
    return median(counters_.at(name).at(counter));
  }
  bool hasCounter(const std::string& name, const std::string& counter) const {
    auto of = counters_.find(name);
    return of != counters_.end() && of->second.count(counter) > 0;
  }
  std::size_t repetitions(const std::string& name) const { return seconds_.at(name).size(); }
  // Spread of the repetitions: (slowest - fastest) / median.
  double spread(const std::string& name) const {
    const auto& v = seconds_.at(name);
    return (*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end())) / median(v);
  }

 private:
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> seconds_, cpu_;
  std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
};

// Runs the registered benchmarks with `figures` as the console reporter. With
// `interleave`, repetitions of different benchmarks are interleaved at random unless
// the command line says otherwise, so that a burst of load elsewhere falls on both
// sides of a ratio. Returns false when the command line was wrong or nothing ran.
inline bool run(int argc, char** argv, Figures& figures, bool interleave = true) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  bool chosen = false;
  for (int i = 1; i < argc; ++i)
    chosen = chosen || std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (interleave && !chosen) args.push_back(interleaving.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
  std::size_t ran = benchmark::RunSpecifiedBenchmarks(&figures);
  benchmark::Shutdown();
  std::fflush(stdout);
  return ran > 0;
}

}  // namespace bench
