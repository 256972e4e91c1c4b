#!/usr/bin/env bash
# Installs the Debian packages Quellmar needs, then configures and builds it in build/ (Release).
#   scripts/setup.sh [--no-install] [CMAKE_ARGS...]
#     --no-install   build only
#     CMAKE_ARGS     passed to the configure step (the test script adds -DQUELLMAR_WERROR=ON)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev qt6-translations-l10n
    xvfb xauth
    dbus-daemon at-spi2-core
    liblua5.1-0-dev lua5.1
    libgtest-dev libgmock-dev libbenchmark-dev
    libudev-dev
    clang-format
    dpkg-dev file ccache
    fonts-noto-cjk
    appstream desktop-file-utils bash-completion shared-mime-info
)

install=yes
if [ "${1:-}" = "--no-install" ]; then
    install=no
    shift
fi

if [ $install = yes ]; then
    missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}"
    fi
fi

# A compiler cache, when the machine has one, makes rebuilds cheap.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
cmake --build build -j"$(nproc)"
