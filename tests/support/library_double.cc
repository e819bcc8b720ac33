/*
 * Replaces a library's registry entry with a stand whose instances wrap the real library. Each
 * branch of the real library is re-exposed: every call is recorded, then answered by the test's
 * answer for that procedure, or else passed to the real instance, and the chosen code is set as
 * the method result. The two active slots and the two factories in kStands pair each live double
 * with its own Stand<N>.
 */
#include "tests/support/library_double.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "app/script.h"
#include "host/error.h"

namespace testing_support {

namespace {

// A null entry is a free slot; an entry holds the double whose stand Stand<N> builds.
LibraryDouble* active[2] = {};

// The instance a session builds while double N lives: it wraps an instance of the
// real library and takes every branch the real one has.
template <int N>
class Stand : public host::Automate {
 public:
  // The double is bound when the instance is built, so the instance depends on that double staying
  // alive.
  explicit Stand(host::Evt* e) : Automate(e), double_(*active[N]) {
    real_.reset(const_cast<host::Automate*>(double_.realFactory()(e)));
    if (!real_) throw host::HostError("mémoire insuffisante pour créer le module « " + double_.name() + " »");
    real_->setCode(double_.name());
    for (const std::string& procedure : real_->branches())
      addBranch(procedure, [this, procedure](host::Evt* call) {
        double_.calls.push_back(procedure);
        auto answer = double_.answers.find(procedure);
        int code;
        if (answer != double_.answers.end()) {
          code = answer->second(*real_, call);
        } else {
          real_->executer(procedure, call);
          code = real_->erreurMethode();
        }
        // The answer's code, or the real one's result, becomes this instance's method result,
        // which is what the caller reads.
        erreurMethode(code, call);
      });
  }

  void keepState(host::Snapshot& snapshot) override {
    Automate::keepState(snapshot);
    real_->keepState(snapshot);
  }
  void endOfUnit() override {
    if (double_.atEndOfUnit) double_.atEndOfUnit(*real_);
    real_->endOfUnit();
  }

 private:
  LibraryDouble& double_;
  host::AutomatePtr real_;
};

// One factory per slot, so that two doubles alive at once each reach their own entry in active.
constexpr host::Fabrique kStands[] = {&host::fabriquer<Stand<0>>, &host::fabriquer<Stand<1>>};

}  // namespace

LibraryDouble::LibraryDouble(std::string name) : name_(std::move(name)) {
  app::chargerModules();
  auto free = std::find(std::begin(active), std::end(active), nullptr);
  // A third double at once has no slot and throws.
  if (free == std::end(active)) throw std::logic_error("trop de doublures de bibliothèques à la fois");
  slot_ = static_cast<int>(free - std::begin(active));
  real_ = host::Registre::instance().substituer(name_, kStands[slot_]);
  *free = this;
}

void LibraryDouble::fail(const std::string& procedure, int occurrence, int code) {
  // seen counts the calls from now on. With occurrence 2, call 1 goes to the real library, call 2
  // returns code without running it, and call 3 goes to the real library again. Calling fail again
  // for the same procedure replaces this answer.
  answers[procedure] = [procedure, occurrence, code, seen = 0](host::Automate& real, host::Evt* e) mutable {
    if (++seen == occurrence) return code;
    real.executer(procedure, e);
    return real.erreurMethode();
  };
}

LibraryDouble::~LibraryDouble() {
  // The real factory goes back into the registry, and the slot is freed for another double.
  host::Registre::instance().substituer(name_, real_);
  active[slot_] = nullptr;
}

}  // namespace testing_support
