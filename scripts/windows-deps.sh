#!/usr/bin/env bash
# Builds the Windows program's libraries (RE2, libcurl with Schannel and zlib, GoogleTest) from
# Debian's source packages with MinGW-w64, once, into a cache outside the build tree, and prints
# that directory. Kept while the source versions and this script are unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache=${VGET_WINDOWS_DEPS_CACHE:-${HOME:-/root}/.cache/vget-windows-deps}
jobs=$(nproc)
mingw=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64.cmake

newest_source_version() {
  apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1
}
v_re2=$(newest_source_version re2)
v_curl=$(newest_source_version curl)
v_gtest=$(newest_source_version googletest)
[[ -n $v_re2 && -n $v_curl && -n $v_gtest ]] || { echo "no Debian source versions found" >&2; exit 1; }
flags=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
key="re2-${v_re2}_curl-${v_curl}_googletest-${v_gtest}_${flags}"
prefix=$cache/$key
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vget-windows-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix.partial"
mkdir -p "$prefix.partial"
log=$work/log
cross=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix.partial" -DBUILD_SHARED_LIBS=OFF)

step() { echo "windows deps: $*" >&2; }
run() { "$@" >>"$log" 2>&1 || { tail -n 60 "$log" >&2; exit 1; }; }

fetch_source() {  # package version -> prints the unpacked directory
  local dir=$work/src-$1
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq --download-only "$1=$2" >>"$log" 2>&1)
  (cd "$dir" && dpkg-source -x ./*.dsc unpacked >>"$log" 2>&1)
  echo "$dir/unpacked"
}

step "re2 $v_re2"
src=$(fetch_source re2 "$v_re2")
# Debian's source leaves out three generated tables; make them from the Unicode data.
# Debian's python3 (with python3-six), whatever else is first on the PATH.
run env PATH="/usr/bin:/bin:$PATH" make -C "$src" REBUILD_TABLES=1 re2/perl_groups.cc re2/unicode_casefold.cc re2/unicode_groups.cc
run cmake -S "$src" -B "$work/build-re2" "${cross[@]}" -DRE2_BUILD_TESTING=OFF
run cmake --build "$work/build-re2" -j "$jobs"
run cmake --install "$work/build-re2"

step "curl $v_curl"
src=$(fetch_source curl "$v_curl")
# Schannel: TLS and trusted roots from Windows itself. Only HTTP(S), zlib for gzip/deflate.
# International host names through Windows' own conversion (normaliz.dll, a system DLL).
run cmake -S "$src" -B "$work/build-curl" "${cross[@]}" \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
  -DCURL_ZLIB=ON -DZLIB_LIBRARY=/usr/$mingw/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$mingw/include \
  -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
  -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DCURL_USE_GSSAPI=OFF -DENABLE_UNIX_SOCKETS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DENABLE_MANUAL=OFF -DCURL_DISABLE_TESTS=ON
run cmake --build "$work/build-curl" -j "$jobs"
run cmake --install "$work/build-curl"

step "googletest $v_gtest"
src=$(fetch_source googletest "$v_gtest")
run cmake -S "$src" -B "$work/build-gtest" "${cross[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
run cmake --build "$work/build-gtest" -j "$jobs"
run cmake --install "$work/build-gtest"

touch "$prefix.partial/.complete"
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
echo "$prefix"
