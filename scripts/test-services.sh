#!/usr/bin/env bash
# Runs the real news server (Debian's INN2) on 127.0.0.1 for the end-to-end tests.
#
#   test-services.sh start       install if needed, configure, start (idempotent)
#   test-services.sh stop        stop what start started
#   test-services.sh status      show which ports answer
#   test-services.sh fix-install finish an inn2 install whose configure step failed
#
# What the tests get (also written to $STATE_DIR/env, which the tests read):
#   127.0.0.1:119   plain NNTP, read and post without login
#   127.0.0.1:563   NNTPS (TLS from the first byte), self-signed certificate in $STATE_DIR
#   127.0.0.1:1119  plain NNTP that requires AUTHINFO USER/PASS
# The login's password is made at random on first start and kept in $STATE_DIR.
set -euo pipefail

STATE_DIR="${TARNWICK_TEST_STATE_DIR:-/var/lib/tarnwick-test}"
NEWS_ETC=/etc/news
NEWS_BIN=/usr/lib/news/bin
NEWS_RUN=/run/news
HOST=127.0.0.1
PORT_PLAIN=119
PORT_TLS=563
PORT_AUTH=1119
AUTH_USER=tarnwick
NEWS_DOMAIN=tarnwick.test
GROUPS_TO_MAKE=(local.test local.binaries local.other local.auth)
READERS_AUTH=readers-tarnwick-auth.conf

log() { echo "test-services: $*"; }
die() {
  echo "test-services: $*" >&2
  exit 1
}

as_news() { su -s /bin/sh news -c "$*"; }

# Sets "key: value" in inn.conf, replacing an active or commented-out line.
set_inn_conf() {
  local key="$1" value="$2" file="$NEWS_ETC/inn.conf"
  if grep -qE "^#?${key}:" "$file"; then
    sed -i -E "s|^#?${key}:.*|${key}: ${value}|" "$file"
  else
    printf '%s: %s\n' "$key" "$value" >>"$file"
  fi
}

# The package's configure step refuses a host name without a domain; give INN one of its own.
set_domain() {
  [ -f "$NEWS_ETC/inn.conf" ] || return 0
  set_inn_conf domain "$NEWS_DOMAIN"
  set_inn_conf fromhost "$NEWS_DOMAIN"
  set_inn_conf pathhost "news.$NEWS_DOMAIN"
}

fix_install() {
  set_domain
  dpkg --configure -a
}

ensure_installed() {
  if [ ! -x "$NEWS_BIN/innd" ] || ! dpkg-query -W -f='${Status}' inn2 2>/dev/null | grep -q "install ok installed"; then
    bash "$(dirname "$0")/install-deps.sh"
  fi
  [ -x "$NEWS_BIN/innd" ] || die "inn2 is not installed"
}

make_certificate() {
  local cert="$STATE_DIR/nntps-cert.pem" key="$STATE_DIR/nntps-key.pem"
  if [ ! -s "$cert" ] || [ ! -s "$key" ]; then
    (
      umask 077
      openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=$HOST" \
        -addext "subjectAltName=IP:$HOST,DNS:localhost" \
        -keyout "$key" -out "$cert" >/dev/null 2>&1
    ) || die "could not make the TLS certificate"
  fi
  chown news:news "$cert" "$key"
  chmod 644 "$cert"
  chmod 600 "$key"
}

make_login() {
  local pass_file="$STATE_DIR/auth-password"
  if [ ! -s "$pass_file" ]; then
    (umask 022 && openssl rand -hex 12 >"$pass_file")
  fi
  local hash
  hash="$(openssl passwd -6 -stdin <"$pass_file")"
  (umask 027 && printf '%s:%s\n' "$AUTH_USER" "$hash" >"$STATE_DIR/nnrp.passwd")
  chown root:news "$STATE_DIR/nnrp.passwd"
}

write_config() {
  set_domain
  set_inn_conf bindaddress "$HOST"
  # with bindaddress alone innd opens no IPv6 socket
  sed -i -E 's|^bindaddress6:|#bindaddress6:|' "$NEWS_ETC/inn.conf"
  set_inn_conf port "$PORT_PLAIN"
  # -n: no reverse look-ups of the client address, which is always loopback here
  set_inn_conf nnrpdflags '"-n"'
  set_inn_conf nnrpdcheckart false
  # room for a part of a split post at any sensible split size
  set_inn_conf maxartsize 20000000
  set_inn_conf localmaxartsize 20000000
  # articles from the tests may carry any date
  set_inn_conf artcutoff 0
  set_inn_conf tlscertfile "$STATE_DIR/nntps-cert.pem"
  set_inn_conf tlskeyfile "$STATE_DIR/nntps-key.pem"
  set_inn_conf tlscapath "$STATE_DIR"

  # Debian lists localhost as a feed, which would turn our reader connections into peer sessions.
  cat >"$NEWS_ETC/incoming.conf" <<'EOF'
# Written by the project's test-services.sh: no peers, every connection is a reader.
streaming:          true
max-connections:    8
EOF

  cat >"$NEWS_ETC/readers.conf" <<EOF
# Written by the project's test-services.sh: loopback reads and posts without login.
auth "loopback" {
    hosts: "$HOST, localhost, ::1, stdin"
    default: "<loopback>"
}
access "loopback" {
    users: "<loopback>"
    newsgroups: "*"
    access: RPA
    addcanlockuser: none
}
EOF

  cat >"$NEWS_ETC/$READERS_AUTH" <<EOF
# Written by the project's test-services.sh: this port serves nobody without AUTHINFO.
auth "login" {
    hosts: "$HOST, localhost"
    auth: "ckpasswd -f $STATE_DIR/nnrp.passwd"
}
access "login" {
    users: "$AUTH_USER"
    newsgroups: "*"
    access: RPA
    addcanlockuser: none
}
EOF
  chown root:news "$NEWS_ETC/readers.conf" "$NEWS_ETC/$READERS_AUTH"
  chmod 640 "$NEWS_ETC/readers.conf" "$NEWS_ETC/$READERS_AUTH"
}

innd_running() { "$NEWS_BIN/ctlinnd" -t 5 mode >/dev/null 2>&1; }

port_open() { (exec 3<>"/dev/tcp/$HOST/$1") 2>/dev/null; }

# A process that has exited but was not reaped (a zombie) counts as gone.
pid_alive() {
  local pid state
  [ -s "$1" ] || return 1
  pid="$(cat "$1")"
  state="$(ps -o stat= -p "$pid" 2>/dev/null)" || return 1
  case "$state" in Z*) return 1 ;; esac
}

start_innd() {
  if innd_running; then
    # pick up the configuration written above
    "$NEWS_BIN/ctlinnd" -t 10 reload all "test-services" >/dev/null || true
    return 0
  fi
  mkdir -p "$NEWS_RUN"
  chown news:news "$NEWS_RUN"
  # innd refuses to start while its pid file names a process that still exists, even a zombie
  if [ -e "$NEWS_RUN/innd.pid" ] && ! pid_alive "$NEWS_RUN/innd.pid"; then rm -f "$NEWS_RUN/innd.pid"; fi
  if [ ! -f /var/lib/news/history.dir ] || [ ! -s /var/lib/news/active ]; then
    die "INN's history or active file is missing; is the package configured?"
  fi
  as_news "$NEWS_BIN/innd" || die "innd did not start"
  local i
  for i in $(seq 1 50); do
    innd_running && return 0
    sleep 0.2
  done
  die "innd did not answer ctlinnd"
}

# A standalone nnrpd; it drops to the news user after binding its port.
start_nnrpd() {
  local port="$1"
  shift
  local pidfile="$NEWS_RUN/nnrpd-$port.pid"
  if pid_alive "$pidfile"; then return 0; fi
  "$NEWS_BIN/nnrpd" -D -n -b "$HOST" -p "$port" "$@"
  local i
  for i in $(seq 1 50); do
    pid_alive "$pidfile" && return 0
    sleep 0.1
  done
  die "nnrpd on port $port did not start"
}

make_groups() {
  local g
  for g in "${GROUPS_TO_MAKE[@]}"; do
    if ! grep -q "^$g " /var/lib/news/active; then
      "$NEWS_BIN/ctlinnd" -t 10 newgroup "$g" y tarnwick >/dev/null
    fi
  done
}

write_env() {
  cat >"$STATE_DIR/env" <<EOF
TW_NNTP_HOST=$HOST
TW_NNTP_PORT=$PORT_PLAIN
TW_NNTPS_PORT=$PORT_TLS
TW_NNTPS_CERT=$STATE_DIR/nntps-cert.pem
TW_NNTP_AUTH_PORT=$PORT_AUTH
TW_NNTP_AUTH_USER=$AUTH_USER
TW_NNTP_AUTH_PASSWORD_FILE=$STATE_DIR/auth-password
EOF
  chmod 644 "$STATE_DIR/env"
}

# Reads the greeting of one port; TLS ports through openssl.
greeting() {
  local port="$1" tls="${2:-}"
  set +o pipefail
  if [ -n "$tls" ]; then
    echo QUIT | timeout 5 openssl s_client -connect "$HOST:$port" -quiet -verify_quiet 2>/dev/null | head -n 1 | tr -d '\r'
  else
    timeout 5 bash -c "exec 3<>/dev/tcp/$HOST/$port; head -n 1 <&3; echo QUIT >&3" 2>/dev/null | tr -d '\r'
  fi
  set -o pipefail
}

# One line per port; fails unless every port greets with a 2xx code.
status() {
  local ok=0 g name port tls
  for entry in "nntp:$PORT_PLAIN:" "nntps:$PORT_TLS:tls" "auth:$PORT_AUTH:"; do
    IFS=: read -r name port tls <<<"$entry"
    g="$(greeting "$port" "$tls")"
    case "$g" in 2*) ;; *) ok=1 ;; esac
    printf '%-6s %s:%-5s %s\n' "$name" "$HOST" "$port" "${g:-not answering}"
  done
  return $ok
}

start() {
  if [ "$(id -u)" -ne 0 ]; then
    log "not root: the news server is not started here; the end-to-end tests will skip"
    return 0
  fi
  ensure_installed
  mkdir -p "$STATE_DIR"
  chmod 755 "$STATE_DIR"
  make_certificate
  make_login
  write_config
  start_innd
  make_groups
  start_nnrpd "$PORT_TLS" -S
  start_nnrpd "$PORT_AUTH" -c "$READERS_AUTH"
  write_env
  status || die "the news server does not answer on every port"
  log "settings for the tests in $STATE_DIR/env"
  sed 's/^/export /' "$STATE_DIR/env"
}

stop() {
  local port pidfile i
  for port in "$PORT_TLS" "$PORT_AUTH"; do
    pidfile="$NEWS_RUN/nnrpd-$port.pid"
    if pid_alive "$pidfile"; then kill "$(cat "$pidfile")"; fi
    rm -f "$pidfile"
  done
  if innd_running; then
    "$NEWS_BIN/ctlinnd" -t 20 shutdown "test-services stop" >/dev/null || true
  fi
  for i in $(seq 1 100); do
    pid_alive "$NEWS_RUN/innd.pid" || break
    sleep 0.1
  done
  if [ -e "$NEWS_RUN/innd.pid" ] && ! pid_alive "$NEWS_RUN/innd.pid"; then rm -f "$NEWS_RUN/innd.pid"; fi
  # ctlinnd returns before innd has let go of its port; a quick restart must find it free
  for port in "$PORT_PLAIN" "$PORT_TLS" "$PORT_AUTH"; do
    for i in $(seq 1 100); do
      port_open "$port" || break
      sleep 0.1
    done
  done
  log "stopped"
}

case "${1:-}" in
start) start ;;
stop) stop ;;
status) status ;;
fix-install) fix_install ;;
*)
  echo "usage: $0 start|stop|status|fix-install" >&2
  exit 2
  ;;
esac
