#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Quillform.
# Says what it will install or change before doing it; does nothing when
# everything is present. Needs root (or sudo) only when something is missing.
#
#   ./setup.sh            what the Linux build, tests and benchmarks need
#   ./setup.sh --windows  that, plus the Windows DLL build and its tests under
#                         Wine: the i386 architecture, 32- and 64-bit Wine, the
#                         two mingw-w64 C++ compilers (threads: posix), the IDL
#                         compiler and the GoogleTest sources built for mingw
set -euo pipefail

windows=0
for arg in "$@"; do
  case $arg in
    --windows) windows=1 ;;
    *) echo "setup: unknown option $arg (known: --windows)" >&2; exit 2 ;;
  esac
done

packages=(cmake ninja-build g++ binutils pkgconf clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libfast-float-dev libcli11-dev locales)
# Sessions: socat is the independent peer of the raw socket tests, lxi-tools a
# client of the simulator we did not write.
packages+=(socat lxi-tools)
# The command-line client: JSON output, number text, line editing (found
# through pkg-config); its tests check the SVG plots with xmllint.
packages+=(nlohmann-json3-dev libfmt-dev libedit-dev libxml2-utils)
# widl (in mingw-w64-tools) reads the platform's IDL files from Wine's
# development files (libwine-dev).
windows_packages=(wine wine64 wine32:i386 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 mingw-w64-tools libwine-dev googletest)
need_i386=0
if ((windows)); then
  packages+=("${windows_packages[@]}")
  dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The number text tests run once under a decimal-comma C locale.
need_locale=0
locale -a 2>/dev/null | grep -qix 'de_DE.utf8' || need_locale=1

if ((${#missing[@]} == 0 && need_locale == 0 && need_i386 == 0)); then
  echo "setup: everything needed is installed; nothing to do"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ((${#missing[@]})); then
  echo "setup: installing with apt-get (after apt-get update): ${missing[*]}"
fi
if ((need_locale)); then
  echo "setup: generating the locale de_DE.UTF-8 (enabled in /etc/locale.gen, then locale-gen)"
fi
if ((need_i386)); then
  echo "setup: adding the i386 architecture (dpkg --add-architecture i386) for 32-bit Wine"
fi
[ -z "$sudo" ] || echo "setup: not root, so these steps run through sudo"

if ((need_i386)); then
  $sudo dpkg --add-architecture i386
fi

if ((${#missing[@]})); then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ((need_locale)); then
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
echo "setup: done"
