# Shared by scripts/run and scripts/test: install what is missing, configure, build.
set -euo pipefail
TV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TV_BUILD=${TV_BUILD:-$TV_ROOT/build/windows}
TV_BUILD_NATIVE=${TV_BUILD_NATIVE:-$TV_ROOT/build/native}
TV_JOBS=${TV_JOBS:-$(nproc)}

TV_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest
             clang libclang-rt-14-dev exiv2 libimage-exiftool-perl python3 xvfb groff)

tv_install() {
  local missing=()
  for p in "${TV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${#missing[@]} missing packages with apt-get (a few minutes): ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

tv_configure_windows() {
  cmake -S "$TV_ROOT" -B "$TV_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TV_ROOT/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
}

tv_build_windows() {
  tv_configure_windows
  cmake --build "$TV_BUILD" -j "$TV_JOBS"
}

tv_build_native() {
  CC=clang CXX=clang++ cmake -S "$TV_ROOT" -B "$TV_BUILD_NATIVE" -G Ninja \
    -DTV_NATIVE=ON -DTV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$TV_BUILD_NATIVE" -j "$TV_JOBS"
}

TV_BUILD_FUZZ=${TV_BUILD_FUZZ:-$TV_ROOT/build/fuzz}
TV_FUZZER=$TV_BUILD_FUZZ/tests/fuzz/MetadataRoundTrip_fuzz
# Inputs of the fuzz step of scripts/test: with the fixed seed every machine
# runs the same ones (about a minute on a 15-core machine when idle).
TV_FUZZ_RUNS=${TV_FUZZ_RUNS:-150000}

# Builds the round-trip fuzzer in build/fuzz.
tv_build_fuzz() {
  mkdir -p "$TV_BUILD_FUZZ"
  echo "fuzzer: building MetadataRoundTrip_fuzz in $TV_BUILD_FUZZ (log: $TV_BUILD_FUZZ/build.log)"
  if ! { CC=clang CXX=clang++ cmake -S "$TV_ROOT" -B "$TV_BUILD_FUZZ" -G Ninja -DTV_NATIVE=ON -DTV_FUZZ=ON \
           -DTV_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
         cmake --build "$TV_BUILD_FUZZ" -j "$TV_JOBS" --target MetadataRoundTrip_fuzz; } >"$TV_BUILD_FUZZ/build.log" 2>&1
  then
    tail -n 20 "$TV_BUILD_FUZZ/build.log"
    return 1
  fi
}

# Copies the fuzzer's seeds into the folder: the sample photos, the small
# files of each kind of metadata and the kept regressions.
tv_fuzz_seeds() {
  local seeds=("$TV_ROOT"/tests/fixtures/photos/*.jpg "$TV_ROOT"/tests/fixtures/metadata/*.jpg
               "$TV_ROOT"/tests/fuzz/regressions/*.jpg)
  if ! cp -- "${seeds[@]}" "$1"/ || [ -z "$(ls -A "$1")" ]; then
    echo "fuzzer: no seed input copied from tests/fixtures and tests/fuzz/regressions" >&2
    return 1
  fi
  chmod -R u+w "$1"
}

# A fuzzer log's findings: sanitizer reports, libFuzzer errors and failed
# round trips.
tv_fuzz_failed() { grep -qE 'ERROR: [A-Za-z]*Sanitizer|runtime error:|ERROR: libFuzzer|^metadata round trip' "$1"; }

# The fuzz step: builds the fuzzer, replays every kept regression input,
# then runs TV_FUZZ_RUNS inputs with a fixed seed (the same inputs on every
# machine). Non-zero on any crash, leak, timeout or sanitizer report.
tv_fuzz() {
  local dir=$TV_BUILD_FUZZ corpus rc=0
  tv_build_fuzz || return 1
  rm -rf "$dir/artifacts" && mkdir -p "$dir/artifacts"
  local regressions=("$TV_ROOT"/tests/fuzz/regressions/*.jpg)
  echo "fuzzer: replaying ${#regressions[@]} regression inputs (log: $dir/replay.log)"
  "$TV_FUZZER" -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/" "${regressions[@]}" \
    >"$dir/replay.log" 2>&1 || rc=$?
  if [ $rc -ne 0 ] || tv_fuzz_failed "$dir/replay.log"; then
    grep -E '(ERROR|WARNING): |runtime error:|^metadata round trip|^Running: ' "$dir/replay.log" | tail -n 6
    echo "fuzzer failed on a regression input (exit $rc): log $dir/replay.log"
    return 1
  fi
  corpus=$(mktemp -d) || return 1
  tv_fuzz_seeds "$corpus" || { rm -rf "$corpus"; return 1; }
  echo "fuzzer: running $TV_FUZZ_RUNS inputs with seed 1 from $(ls "$corpus" | wc -l) seed files (log: $dir/fuzz.log)"
  # A timeout long enough for a slow machine: the verdict must not depend on
  # the machine's speed.
  "$TV_FUZZER" -seed=1 -runs="$TV_FUZZ_RUNS" -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/" \
    -dict="$TV_ROOT/tests/fuzz/MetadataRoundTrip.dict" "$corpus" >"$dir/fuzz.log" 2>&1 || rc=$?
  rm -rf "$corpus"
  if [ $rc -eq 0 ] && tv_fuzz_failed "$dir/fuzz.log"; then rc=1; fi
  if [ $rc -ne 0 ]; then
    grep -E '(ERROR|WARNING): |runtime error:|^metadata round trip|^E[A-Za-z]* - ' "$dir/fuzz.log" | head -n 6
    tail -n 4 "$dir/fuzz.log"
    echo "fuzzer failed (exit $rc): input in $dir/artifacts/, log $dir/fuzz.log"
    return 1
  fi
  echo "fuzzer: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/fuzz.log" | tail -n 1), no crash"
}
