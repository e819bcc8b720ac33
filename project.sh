#!/usr/bin/env bash
# Sets up what the project needs on a fresh Debian machine, builds, and runs either
# the demo or the tests.
#
#   ./project.sh demo [ARGS...]   build, then run `mirvae demo ARGS...`
#   ./project.sh test             build normally and under ASan+UBSan, run every test in both,
#                                 and fuzz the readers of scripts, amounts, dates, requests and statements a short while
#   ./project.sh fuzz [SECONDS]   build the fuzz target with clang and run it (default 25 s)
#   ./project.sh build            build the normal tree only (build/)
#   ./project.sh bench [NAME...]  build, then run the benchmarks (bench/README.md): posting, list, memory, action, print, serve, export
#   ./project.sh stats            test lines against the rest of the code (kept at most 0.33)
set -euo pipefail
cd "$(dirname "$0")"

# What the build needs, then what only the program and the tests run.
build_packages=(build-essential cmake ninja-build pkg-config libsqlite3-dev libpq-dev libboost-dev libcli11-dev
                libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev libpango1.0-dev libcpp-httplib-dev
                nlohmann-json3-dev libsodium-dev libssl-dev libxml2-dev libqpdf-dev libtcmalloc-minimal4
                libutf8proc-dev)
run_packages=(sqlite3 postgresql hledger clang libclang-rt-14-dev fonts-dejavu-core poppler-utils openssl
              chromium chromium-driver python3-selenium libxml2-utils qpdf icc-profiles-free libsaxonhe-java
              default-jre-headless)

install_missing() {  # install_missing PACKAGE...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# The accessibility checker the browser test injects into the page, at the version
# tools/package-lock.json pins, into tools/node_modules (not kept in git). Debian's npm
# is installed only where no npm is (a Node.js of another origin brings its own).
install_accessibility_checker() {
  [ -f tools/node_modules/axe-core/axe.min.js ] && return
  if ! command -v npm >/dev/null; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq npm >/dev/null
  fi
  (cd tools && npm ci --no-audit --no-fund --silent)
}

build() {  # build DIR [extra cmake args]
  local dir=$1
  shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$(nproc)"
}

configure() {  # configure DIR [extra cmake args]
  local dir=$1
  shift
  # Line tables only (-g1): backtraces and profiles keep every file and line, and the
  # tree builds in a fifth less time than with full debug information.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "$@" >/dev/null
}

# Lines of the tests (tests/: .cc, .h, .py) against the lines of the rest of the code
# (.cc, .h, the benchmarks included), blank lines counted. The project keeps the ratio
# at most 0.33: past that, tests prove the same thing twice.
stats() {
  local tests code
  tests=$(find tests -type f \( -name '*.cc' -o -name '*.h' -o -name '*.py' \) -print0 | xargs -0 cat | wc -l)
  code=$(find . \( -path ./tests -o -path './build*' -o -path ./.git \) -prune -o -type f \( -name '*.cc' -o -name '*.h' \) \
    -print0 | xargs -0 cat | wc -l)
  awk -v t="$tests" -v c="$code" 'BEGIN {
    r = t / c
    printf "tests %d lines, code %d lines: ratio %.3f (at most 0.33)\n", t, c, r
    exit r > 0.33
  }'
}

# Fuzzes the readers of what people write (session scripts, amounts, dates, gesture
# requests and Host headers) under
# libFuzzer with ASan and UBSan, from the seeds in tests/fuzz. What it finds new goes
# to a scratch folder; a crash leaves its input in build-fuzz/ and fails the run.
fuzz() {  # fuzz SECONDS
  build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMIRVAE_FUZZ=ON
  local found
  found=$(mktemp -d)
  local status=0
  ./build-fuzz/mirvae_fuzz -max_total_time="$1" -timeout=10 -print_final_stats=0 \
    -dict=tests/fuzz/script.dict -artifact_prefix=build-fuzz/ "$found" tests/fuzz/seeds \
    >build-fuzz/fuzz.log 2>&1 || status=$?
  rm -rf "$found"
  grep -E '^(#[0-9]+[[:space:]]+INITED|Done )' build-fuzz/fuzz.log || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 build-fuzz/fuzz.log
    echo "fuzz: failed (build-fuzz/fuzz.log)" >&2
    return "$status"
  fi
}

command=${1:-demo}
shift || true
if [ "$command" = stats ]; then
  stats
  exit
fi
if [ "$command" != test ]; then
  install_missing "${build_packages[@]}" "${run_packages[@]}"
fi
case "$command" in
  demo)
    # The demo needs the program only; the tests and the benchmarks are built by their
    # own commands.
    configure build
    cmake --build build -j "$(nproc)" --target mirvae
    exec ./build/mirvae demo "$@"
    ;;
  build)
    build build
    ;;
  bench)
    build build
    names=("$@")
    [ ${#names[@]} -gt 0 ] || names=(posting list memory action print serve export)
    for name in "${names[@]}"; do
      echo "== ${name}_bench"
      ./build/bench/"${name}"_bench
    done
    ;;
  test)
    # Each step says when it ends and how long the run has taken, for a slow run to be read.
    step() { echo "== $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
    install_missing "${build_packages[@]}"
    step "build packages ready"
    # What only the tests run is installed while the tree builds.
    mkdir -p build
    install_missing "${run_packages[@]}" >build/install.log 2>&1 &
    installing=$!
    build build
    step "normal tree built"
    wait "$installing" || { cat build/install.log; exit 1; }
    install_accessibility_checker
    # The sanitizers' tree builds meanwhile, at a lower priority: a third of the tests'
    # time goes waiting on the disk and on the programs they start, and fuzzing uses one
    # core. At -O1 with line tables only, as the sanitizers advise: their reports keep
    # every file and line, and the tree builds in much less time than a full debug one.
    mkdir -p build-asan
    setsid nice -n 10 bash -c "$(declare -f configure build); build build-asan -DMIRVAE_SANITIZE=ON -DMIRVAE_BENCH=OFF \
      '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG'" >build-asan/build.log 2>&1 &
    building=$!
    trap 'kill -- -"$building" 2>/dev/null || true' EXIT  # a failed step leaves no build behind
    # One test more than the cores, for the same reason.
    jobs=$(($(nproc) + 1))
    (cd build && ctest --output-on-failure -j "$jobs")
    step "normal tree tested"
    fuzz 25
    step "fuzzed"
    wait "$building" || { tail -n 80 build-asan/build.log; exit 1; }
    step "ASan+UBSan tree built"
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
    step "ASan+UBSan tree tested"
    ;;
  fuzz)
    fuzz "${1:-25}"
    ;;
  *)
    echo "usage: $0 demo|test|build|bench|fuzz|stats" >&2
    exit 2
    ;;
esac
