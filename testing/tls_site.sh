#!/usr/bin/env bash
# A small HTTPS site on 127.0.0.1 for the Windows fetch tests under Wine, which cannot host the
# in-process test site: three servers (certificates for "localhost", for another host name, and
# for "localhost" naming a revocation list nobody can fetch), all from a test CA, plus a CA that
# nobody uses.
#   tls_site.sh start DIR   makes DIR/ca.pem, DIR/stranger.pem and DIR/<server>.port for the
#                           servers good, misnamed and unchecked
#   tls_site.sh stop DIR    stops the servers and removes DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1 dir=$2
python=/usr/bin/python3

stop() {
  for f in "$dir"/*.pid; do
    [[ -f $f ]] && kill "$(cat "$f")" 2>/dev/null || true
  done
  rm -rf "$dir"
}

make_ca() {  # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
    -keyout "$dir/$1.key" -out "$dir/$1.pem" 2>/dev/null
}

make_server_cert() {  # name host [extension line]
  openssl req -new -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$dir/$1.key" \
    -out "$dir/$1.csr" 2>/dev/null
  printf 'subjectAltName=DNS:%s\n%s\n' "$2" "${3:-}" >"$dir/$1.ext"
  openssl x509 -req -in "$dir/$1.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/$1.ext" -out "$dir/$1.pem" 2>/dev/null
}

serve() {  # name
  "$python" "$here/tls_server.py" "$dir/$1.pem" "$dir/$1.key" "$dir/$1.port" \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/$1.pid"
  for _ in $(seq 100); do
    [[ -s $dir/$1.port ]] && return 0
    sleep 0.05
  done
  echo "tls_site: the $1 server did not start" >&2
  return 1
}

case $action in
  start)
    stop
    mkdir -p "$dir"
    make_ca ca "vget test CA"
    make_ca stranger "a CA nobody trusts"
    make_server_cert good localhost
    make_server_cert misnamed elsewhere.test
    # Port 9 on 127.0.0.1 has no server: the list's download fails at once.
    make_server_cert unchecked localhost 'crlDistributionPoints=URI:http://127.0.0.1:9/test.crl'
    serve good
    serve misnamed
    serve unchecked
    ;;
  stop) stop ;;
  *) echo "usage: tls_site.sh start|stop DIR" >&2; exit 2 ;;
esac
