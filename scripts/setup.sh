#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ca-certificates
  libcurl4-openssl-dev libre2-dev openssl libssl-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libcpp-httplib-dev
  util-linux curl
  # tmux for the terminal tests; dpkg-dev for cpack's library dependencies of the package.
  tmux dpkg-dev
  # Real proxies for the proxy tests: tinyproxy's binary alone (not its system service), and
  # a SOCKS5 server.
  tinyproxy-bin microsocks
  # Real video for the end-to-end tests: made with ffmpeg, read back with its ffprobe.
  ffmpeg
  clang-14 libclang-rt-14-dev
  # The Chinese locale's data: see below.
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine gives a Windows program the UI language of the host's locale from LANG (or LC_ALL,
# LC_MESSAGES), but only for a locale the host has: without zh_CN.UTF-8 generated it reports
# English whatever LANG says, and the Windows program's Chinese could not be tested.
# (The list read whole first: grep -q ending early would fail the pipe under pipefail.)
if ! grep -qix 'zh_CN\.utf-\?8' <<<"$(locale -a 2>/dev/null)"; then
  echo "generating the zh_CN.UTF-8 locale" >&2
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
