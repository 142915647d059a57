#!/usr/bin/env bash
# The local demo database: a private PostgreSQL 15 cluster in .local/pg,
# listening on its own unix socket and on loopback only.
#   db.sh start    create (first time) and start the cluster, build or
#                  upgrade the database from sql/ and load the demo data
#   db.sh stop     stop the cluster
#   db.sh status   say whether it runs
#   db.sh conninfo print the libpq connection string of the demo user
#   db.sh psql     open psql on the database as its owner
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PGBIN=/usr/lib/postgresql/15/bin
PORT="${ZELTA_PG_PORT:-54329}"
DB=zelta
DIR="${ZELTA_PG_DIR:-$ROOT/.local/pg}"

# PostgreSQL refuses to run as root: as root the server runs as "postgres".
if [ "$(id -u)" -eq 0 ]; then AS=(runuser -u postgres --); OWNER=postgres; else AS=(); OWNER="$(id -un)"; fi

# A root start whose server user cannot reach the checkout keeps the cluster
# in a folder of its own under a root-owned parent that nobody else can
# write to, so no one can plant a link or folder there first.
FALLBACK_PARENT=/var/lib/zelta-pg
fallback_dir() { echo "$FALLBACK_PARENT/$(echo "$ROOT" | md5sum | cut -c1-8)"; }

# Refuses a path that is a symbolic link, not a folder, or owned by someone
# other than the given users.
check_dir() {
  local p="$1"; shift
  if [ -L "$p" ]; then echo "erro: $p é um link simbólico; recusado" >&2; exit 1; fi
  [ -e "$p" ] || return 0
  if [ ! -d "$p" ]; then echo "erro: $p não é uma pasta; recusado" >&2; exit 1; fi
  local dono u
  dono="$(stat -c %U "$p")"
  for u in "$@"; do [ "$dono" = "$u" ] && return 0; done
  echo "erro: $p pertence a $dono; recusado" >&2
  exit 1
}

prepare_dir() {
  if [ "$(id -u)" -eq 0 ]; then check_dir "$DIR" root "$OWNER"; else check_dir "$DIR" "$OWNER"; fi
  mkdir -p "$DIR"
  if [ "$(id -u)" -eq 0 ]; then
    chown "$OWNER" "$DIR"
    # The server user must reach the folder; a checkout under a private home
    # falls back to the root-owned location.
    if ! "${AS[@]}" test -w "$DIR"; then
      check_dir "$FALLBACK_PARENT" root
      install -d -o root -g root -m 711 "$FALLBACK_PARENT"
      chmod 711 "$FALLBACK_PARENT"
      DIR="$(fallback_dir)"
      check_dir "$DIR" "$OWNER"
      install -d -o "$OWNER" -m 700 "$DIR"
      echo "aviso: cluster em $DIR (o usuário $OWNER não alcança $ROOT)" >&2
    fi
  fi
}

locate_dir() {
  # Finds the fallback folder chosen by an earlier start (never through a
  # link, nor one that belongs to someone else).
  local alt
  alt="$(fallback_dir)"
  if [ ! -f "$DIR/data/PG_VERSION" ] && [ ! -L "$FALLBACK_PARENT" ] && [ ! -L "$alt" ] \
     && [ -d "$alt" ] && [ "$(stat -c %U "$FALLBACK_PARENT")" = root ] && [ "$(stat -c %U "$alt")" = "$OWNER" ] \
     && [ -f "$alt/data/PG_VERSION" ]; then
    DIR="$alt"
  fi
}

sock() { echo "$DIR/run"; }
running() { [ -f "$DIR/data/PG_VERSION" ] && "${AS[@]}" "$PGBIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; }
psql_owner() { psql -X -q -v ON_ERROR_STOP=1 -h "$(sock)" -p "$PORT" -U "$OWNER" "$@"; }

cmd_start() {
  prepare_dir
  if [ ! -f "$DIR/data/PG_VERSION" ]; then
    echo "criando cluster em $DIR/data"
    "${AS[@]}" mkdir -p "$DIR/data" "$DIR/run"
    "${AS[@]}" chmod 700 "$DIR/data" "$DIR/run"
    # Trust only on the private socket (folder mode 700). Loopback TCP asks
    # for a password and no role has one: set one with ALTER ROLE when a
    # client must come over TCP.
    "${AS[@]}" "$PGBIN/initdb" -D "$DIR/data" -U "$OWNER" -E UTF8 --locale=C.UTF-8 \
      --auth-local=trust --auth-host=scram-sha-256 >/dev/null
  fi
  "${AS[@]}" mkdir -p "$DIR/run"
  if ! running; then
    "${AS[@]}" "$PGBIN/pg_ctl" -D "$DIR/data" -l "$DIR/data/servidor.log" -w \
      -o "-k $DIR/run -p $PORT -c listen_addresses=127.0.0.1" start >/dev/null
    echo "PostgreSQL no ar: socket $(sock), porta $PORT"
  fi
  if [ -z "$(psql_owner -d postgres -Atc "SELECT 1 FROM pg_database WHERE datname = '$DB'")" ]; then
    psql_owner -d postgres -c "CREATE DATABASE $DB"
  fi
  "$ROOT/build/tools/zelta-db/zelta-db" migrate "host=$(sock) port=$PORT dbname=$DB user=$OWNER" "$ROOT/sql/migrations"
  for f in "$ROOT"/sql/demo/*.sql; do
    psql_owner -d "$DB" -f "$f"
  done
}

cmd_stop() {
  locate_dir
  if running; then "${AS[@]}" "$PGBIN/pg_ctl" -D "$DIR/data" -m fast -w stop >/dev/null; echo "PostgreSQL parado"; fi
}

locate_dir
case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  status) if running; then echo "no ar ($(sock), porta $PORT)"; else echo "parado"; exit 3; fi ;;
  conninfo) echo "host=$(sock) port=$PORT dbname=$DB user=operador" ;;
  psql) shift; psql_owner -d "$DB" "$@" ;;
  *) sed -n '2,9p' "$0"; exit 2 ;;
esac
