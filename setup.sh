#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Quillform.
# Says what it will install or change before doing it; does nothing when
# everything is present. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ binutils pkgconf clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev locales)
# Sessions: socat is the independent peer of the raw socket tests, lxi-tools a
# client of the simulator we did not write.
packages+=(socat lxi-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The number text tests run once under a decimal-comma C locale.
need_locale=0
locale -a 2>/dev/null | grep -qix 'de_DE.utf8' || need_locale=1

if ((${#missing[@]} == 0 && need_locale == 0)); then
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
[ -z "$sudo" ] || echo "setup: not root, so these steps run through sudo"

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
