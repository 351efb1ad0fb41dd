#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, only those missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libespeak-ng-dev espeak-ng-data
  librubberband-dev
  libfluidsynth-dev timgm6mb-soundfont
  libpulse-dev libasound2-dev libsndfile1-dev
  pulseaudio pulseaudio-utils
  # pitch read apart from the engine, for the tests and benchmarks (tests/support)
  libaubio-dev libsamplerate0-dev
  fonts-noto-cjk
  clang libclang-rt-14-dev
  python3
  qt6-translations-l10n locales
)

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)

# The Japanese locale, for the tests and for users whose system has none: the window and
# the C library's messages speak Japanese under it. Generated once, listed in
# /etc/locale.gen so that locale-gen after an upgrade of locales keeps it.
japanese_locale() {
  locale -a 2>/dev/null | grep -qiE '^ja_JP\.utf-?8$' && return 0
  grep -qxF 'ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo 'ja_JP.UTF-8 UTF-8' | "${SUDO[@]}" tee -a /etc/locale.gen >/dev/null
  "${SUDO[@]}" locale-gen
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
japanese_locale
