#!/bin/sh
# Installs, with apt-get, every Debian package the build and the tests need that is missing.
# The sanitizer runtimes of g++ (AddressSanitizer, UBSan, ThreadSanitizer) come with it, in
# libgcc-12-dev. clang-format (14 on Debian 12, the version the tree's layout is checked with,
# scripts/format.sh) comes with no other package, so it is named here.
set -e
PKGS="cmake ninja-build g++ g++-multilib pkg-config
googletest libgtest-dev libbenchmark-dev
regina-rexx libregina3-dev
libfreetype-dev fonts-dejavu-core libpng-dev libx11-dev libxext-dev libxtst-dev xvfb xauth
ghostscript imagemagick attr clang libclang-rt-dev clang-format"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
