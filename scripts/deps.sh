#!/usr/bin/env bash
# Installs the Debian packages that are missing, and changes nothing else of the machine: no
# package is removed or replaced (an install that would remove one stops before it starts),
# and nothing is enabled, started or written in the user's session.
#   scripts/deps.sh [--test] [PACKAGE...]
# Without --test, what building and running the program needs (scripts/run); with --test, what
# the tests need besides (scripts/test). PACKAGEs are installed with them.
set -euo pipefail
cd "$(dirname "$0")/.."

# Building and running the program: the sound server's client library, not a server.
PROGRAM=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev libxkbcommon-dev libxcb1-dev
  libespeak-ng-dev espeak-ng-data
  librubberband-dev
  libfluidsynth-dev timgm6mb-soundfont
  libpulse-dev libasound2-dev libsndfile1-dev
  fonts-noto-cjk
  qt6-translations-l10n locales
)
# The tests: pitch read apart from the engine (tests/support), clang and its sanitizer runtime
# (the second build and the fuzz targets), python3 (scripts/check-layers), ALSA's pulse plugin
# (the ALSA route to a server). The sound server for the live tests is chosen below.
TESTS=(libaubio-dev libsamplerate0-dev clang libclang-rt-14-dev python3 libasound2-plugins)

test=0
extra=()
for a in "$@"; do
  case "$a" in
    --test) test=1 ;;
    -*) echo "usage: scripts/deps.sh [--test] [PACKAGE...]" >&2; exit 2 ;;
    *) extra+=("$a") ;;
  esac
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# A PipeWire desktop: pipewire-pulse installed, or the server answering says so. Asked with
# autospawn off and a cookie of its own, so that asking starts no server and writes nothing in
# the user's home.
runs_pipewire() {
  installed pipewire-pulse && return 0
  command -v pactl >/dev/null || return 1
  local dir info
  dir=$(mktemp -d)
  printf 'autospawn = no\n' >"$dir/client.conf"
  info=$(PULSE_CLIENTCONFIG=$dir/client.conf PULSE_COOKIE=$dir/cookie timeout 5 pactl info 2>/dev/null) || true
  rm -rf "$dir"
  [[ $info == *"Server Name: PulseAudio (on PipeWire"* ]]
}

wanted=("${PROGRAM[@]}")
if [ "$test" = 1 ]; then
  wanted+=("${TESTS[@]}")
  # The live sound tests start a private server of the kind the machine runs. PulseAudio's server
  # would replace a PipeWire desktop's pipewire-audio, so there only PipeWire's own parts and
  # PulseAudio's client tools (pactl) are taken; elsewhere PulseAudio, and no pipewire-pulse,
  # whose package switches its user service on for every user.
  if runs_pipewire; then
    wanted+=(pipewire wireplumber pipewire-pulse dbus-daemon pulseaudio-utils)
  else
    wanted+=(pulseaudio pulseaudio-utils)
  fi
fi
wanted+=("${extra[@]}")

missing=()
for p in "${wanted[@]}"; do
  installed "$p" || missing+=("$p")
done
# The Japanese locale: the window and the C library's messages speak Japanese under it, and
# the tests use it. Listed in /etc/locale.gen, so that locale-gen after an upgrade keeps it.
need_locale=0
locale -a 2>/dev/null | grep -qiE '^ja_JP\.utf-?8$' || need_locale=1
[ ${#missing[@]} -eq 0 ] && [ "$need_locale" = 0 ] && exit 0

locale_command="grep -qxF 'ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen; locale-gen"
if [ "$(id -u)" -eq 0 ]; then
  apt_get() { DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
  root() { "$@"; }
elif command -v sudo >/dev/null; then
  apt_get() { sudo DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
  root() { sudo "$@"; }
else
  how=()
  [ ${#missing[@]} -gt 0 ] && how+=("apt-get update && apt-get install --no-install-recommends --no-remove ${missing[*]}")
  [ "$need_locale" = 1 ] && how+=("$locale_command")
  what=${missing[*]}
  [ "$need_locale" = 1 ] && what=${what:+$what and }"the locale ja_JP.UTF-8"
  joined=$(printf '%s && ' "${how[@]}")
  echo "deps: missing, and no sudo to install them: $what; as root, run: ${joined% && }" >&2
  exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/velmora-deps.XXXXXX.log")
failed() { # failed WHAT
  echo "deps: $1 failed; the whole log is $log:" >&2
  tail -n 15 "$log" | sed 's/^/  /' >&2
  exit 1
}

# apt's own progress (its status lines): one line rewritten on a terminal, a line every tenth
# otherwise; everything else into the log.
progress() {
  local line kind pkg pct what shown=-10 shownKind='' open=0
  while IFS= read -r line; do
    case "$line" in
      dlstatus:*|pmstatus:*) IFS=: read -r kind pkg pct what <<<"$line" ;;
      *) printf '%s\n' "$line" >>"$log"; continue ;;
    esac
    pct=${pct%%.*}
    [ "$kind" = dlstatus ] && what="Downloading: $what"
    if [ -t 1 ]; then
      printf '\r\033[K  %3s%% %s' "$pct" "$what"; open=1
    elif [ "$kind" != "$shownKind" ] || [ "$pct" -ge $(( shown + 10 )) ]; then
      printf '  %3s%% %s\n' "$pct" "$what"; shown=$pct; shownKind=$kind
    fi
  done
  [ "$open" = 0 ] || printf '\n'
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: to install (${#missing[@]}): ${missing[*]}"
  echo "deps: updating the package lists"
  apt_get update -q >>"$log" 2>&1 || failed "apt-get update"

  echo "deps: checking that nothing would be removed"
  sim=$(apt_get install -s --no-install-recommends "${missing[@]}" 2>>"$log") || { echo "$sim" >>"$log"; failed "apt-get install -s"; }
  echo "$sim" >>"$log"
  mapfile -t removed < <(awk '$1 == "Remv" { print $2 }' <<<"$sim")
  if [ ${#removed[@]} -gt 0 ]; then
    mapfile -t new < <(awk '$1 == "Inst" { print $2 }' <<<"$sim")
    # Which package to install conflicts with (or breaks) which one to go, from both sides.
    fields() { awk 'BEGIN { RS = ""; FS = "\n" }
      { name = ""; rel = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Package: /) name = substr($i, 10)
          if ($i ~ /^(Conflicts|Breaks): /) rel = rel "," substr($i, index($i, ":") + 2)
        }
        n = split(rel, r, /[,|]/)
        for (j = 1; j <= n; j++) { x = r[j]; sub(/\(.*/, "", x); gsub(/[ \t]/, "", x); sub(/:.*/, "", x); if (x != "") print name, x } }'; }
    pairs=$( { apt-cache show --no-all-versions "${new[@]}" 2>/dev/null | fields
               dpkg-query -s "${removed[@]}" 2>/dev/null | fields | awk '{ print $2, $1 }'; } | sort -u)
    why=()
    for r in "${removed[@]}"; do
      for n in "${new[@]}"; do
        grep -qxF "$n $r" <<<"$pairs" && why+=("$n conflicts with $r")
      done
    done
    reasons=$(printf '%s; ' "${why[@]}")
    echo "deps: stopped before changing anything: the install would remove ${removed[*]}" \
      "(${reasons%; }). To keep what you have, leave out what conflicts with it and install" \
      "the rest yourself (apt-get install --no-install-recommends --no-remove ...), or run the" \
      "tests in a Debian root of their own: sudo scripts/fresh-test. The whole log: $log" >&2
    exit 1
  fi

  echo "deps: installing (the whole log: $log)"
  # Status lines on standard output, dpkg's own words with them into the log.
  apt_get install -y -q --no-install-recommends --no-remove -o APT::Status-Fd=1 "${missing[@]}" 2>>"$log" |
    progress || failed "apt-get install"
fi

if [ "$need_locale" = 1 ]; then
  echo "deps: making the locale ja_JP.UTF-8"
  { grep -qxF 'ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
      echo 'ja_JP.UTF-8 UTF-8' | root tee -a /etc/locale.gen >/dev/null
    root locale-gen; } >>"$log" 2>&1 || failed "locale-gen"
fi
echo "deps: done"
