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

# Builds the round-trip fuzzer in build/fuzz and runs it for a minute on the
# sample photos; non-zero on any crash, leak, timeout or sanitizer report.
tv_fuzz() {
  local dir=${TV_BUILD_FUZZ:-$TV_ROOT/build/fuzz} fuzzer corpus rc=0
  fuzzer=$dir/tests/fuzz/MetadataRoundTrip_fuzz
  mkdir -p "$dir"
  echo "fuzzer: building MetadataRoundTrip_fuzz in $dir (log: $dir/build.log)"
  if ! { CC=clang CXX=clang++ cmake -S "$TV_ROOT" -B "$dir" -G Ninja -DTV_NATIVE=ON -DTV_FUZZ=ON -DTV_TESTS=OFF \
           -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
         cmake --build "$dir" -j "$TV_JOBS" --target MetadataRoundTrip_fuzz; } >"$dir/build.log" 2>&1; then
    tail -n 20 "$dir/build.log"
    return 1
  fi
  corpus=$(mktemp -d) || return 1
  # Seeds: the sample photos, the small files of each kind of metadata and the
  # kept regressions.
  local seeds=("$TV_ROOT"/tests/fixtures/photos/*.jpg "$TV_ROOT"/tests/fixtures/metadata/*.jpg
               "$TV_ROOT"/tests/fuzz/regressions/*.jpg)
  if ! cp -- "${seeds[@]}" "$corpus"/ || [ -z "$(ls -A "$corpus")" ]; then
    echo "fuzzer: no seed input copied from tests/fixtures and tests/fuzz/regressions" >&2
    rm -rf "$corpus"
    return 1
  fi
  chmod -R u+w "$corpus"
  rm -rf "$dir/artifacts" && mkdir -p "$dir/artifacts"
  echo "fuzzer: running for 60 s on ${#seeds[@]} seed files (log: $dir/fuzz.log)"
  # A fixed seed: a run repeats the same inputs, so a finding can be reproduced.
  "$fuzzer" -seed=1 -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/" \
    -dict="$TV_ROOT/tests/fuzz/MetadataRoundTrip.dict" \
    "$corpus" >"$dir/fuzz.log" 2>&1 || rc=$?
  rm -rf "$corpus"
  if [ $rc -eq 0 ] && grep -qE 'ERROR: [A-Za-z]*Sanitizer|runtime error:|ERROR: libFuzzer' "$dir/fuzz.log"; then rc=1; fi
  if [ $rc -ne 0 ]; then
    grep -E '(ERROR|WARNING): |runtime error:|^metadata round trip|^E[A-Za-z]* - ' "$dir/fuzz.log" | head -n 6
    tail -n 4 "$dir/fuzz.log"
    echo "fuzzer failed (exit $rc): input in $dir/artifacts/, log $dir/fuzz.log"
    return 1
  fi
  echo "fuzzer: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/fuzz.log" | tail -n 1), no crash"
}
