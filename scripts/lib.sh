# Shared by scripts/run and scripts/test: install what is missing, configure, build.
set -euo pipefail
TV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TV_BUILD=${TV_BUILD:-$TV_ROOT/build/windows}
TV_BUILD_NATIVE=${TV_BUILD_NATIVE:-$TV_ROOT/build/native}
TV_JOBS=$(nproc)

TV_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest
             clang libclang-rt-14-dev exiv2 libimage-exiftool-perl xvfb)

tv_install() {
  local missing=()
  for p in "${TV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

tv_build_windows() {
  cmake -S "$TV_ROOT" -B "$TV_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TV_ROOT/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$TV_BUILD" -j "$TV_JOBS"
}

tv_build_native() {
  CC=clang CXX=clang++ cmake -S "$TV_ROOT" -B "$TV_BUILD_NATIVE" -G Ninja \
    -DTV_NATIVE=ON -DTV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$TV_BUILD_NATIVE" -j "$TV_JOBS"
}
