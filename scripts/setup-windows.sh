#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests under Wine need, and makes Debian's source
# packages reachable (a deb-src entry beside each deb entry the machine already has).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  dpkg-dev unicode-data python3-six perl make cmake
  wine wine64 ninja-build
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
export DEBIAN_FRONTEND=noninteractive
updated=no
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  apt-get update -qq
  updated=yes
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The dependencies are built from Debian's own sources. Without a deb-src entry, derive one from
# the existing deb entries, so no archive address is written anywhere by this project.
if ! apt-cache showsrc re2 2>/dev/null | grep -q '^Version:'; then
  generated=/etc/apt/sources.list.d/vget-deb-src.sources
  : >"$generated.new"
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ $f == "$generated" ]] && continue
    # deb822 stanzas: keep those that have a "deb" type, with the type changed to deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" \
      >>"$generated.new"
  done
  legacy=/etc/apt/sources.list.d/vget-deb-src.list
  : >"$legacy.new"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f && $f != "$legacy" ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$legacy.new"
  done
  mv "$generated.new" "$generated"
  mv "$legacy.new" "$legacy"
  [[ -s $generated ]] || rm -f "$generated"
  [[ -s $legacy ]] || rm -f "$legacy"
  updated=no
fi
if [[ $updated == no ]] && ! apt-cache showsrc re2 2>/dev/null | grep -q '^Version:'; then
  apt-get update -qq
fi
