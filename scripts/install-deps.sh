#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev libmpg123-dev zlib1g-dev libcairo2-dev libcups2-dev
  poppler-utils
  fonts-dejavu-core fonts-liberation
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth sox xdotool
)

# The fuzz targets (make fuzz) alone need clang and its libFuzzer.
if [ -n "${KOLV_FUZZ_DEPS:-}" ]; then
  PACKAGES+=(clang libclang-rt-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
