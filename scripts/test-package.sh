#!/usr/bin/env bash
# Installs the built package (scripts/package.sh) into a fresh Debian 12
# root made by debootstrap, as on a new machine: apt resolves its declared
# dependencies, PostgreSQL 15 is installed beside it, the packaged zelta-db
# builds the database and loads the demo plant, and the installed host opens
# line 1's station offscreen against the packaged PLC simulator and prints
# what it recorded. Needs root and Debian's mirror; not part of the CI run.
#   scripts/test-package.sh [chroot folder]   (default /var/tmp/zelta-chroot)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
RAIZ="${1:-/var/tmp/zelta-chroot}"
DEB="$(ls "$ROOT"/build-pkg/zelta-estacao_*.deb 2>/dev/null | tail -1)"
[ -n "$DEB" ] || { echo "sem pacote: rode scripts/package.sh" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "rode como root" >&2; exit 1; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null

if [ ! -x "$RAIZ/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm em $RAIZ"
  debootstrap --variant=minbase bookworm "$RAIZ" http://deb.debian.org/debian >/dev/null
fi
montar() { mountpoint -q "$RAIZ/$1" || mount --bind "/$1" "$RAIZ/$1"; }
desmontar() { for m in dev/pts dev proc; do mountpoint -q "$RAIZ/$m" && umount "$RAIZ/$m" || true; done; }
trap desmontar EXIT
montar proc; montar dev; montar dev/pts
cp "$DEB" "$RAIZ/tmp/"
dentro() { chroot "$RAIZ" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"; }

dentro dpkg -P zelta-estacao >/dev/null 2>&1 || true  # a root used before starts clean
echo "== apt-get install ./$(basename "$DEB") postgresql-15"
dentro sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/$(basename "$DEB") postgresql-15 >/dev/null"
dentro dpkg -s zelta-estacao | grep -E '^(Status|Version)'

echo "== banco: cluster próprio na porta 54339, migrado e com a demo pelo zelta-db instalado"
dentro sh -c 'rm -rf /var/tmp/pg && mkdir -p /var/tmp/pg && chown postgres /var/tmp/pg &&
  runuser -u postgres -- /usr/lib/postgresql/15/bin/initdb -D /var/tmp/pg/dados -A trust -U postgres -E UTF8 --locale=C.UTF-8 >/dev/null &&
  runuser -u postgres -- /usr/lib/postgresql/15/bin/pg_ctl -D /var/tmp/pg/dados -l /var/tmp/pg/log -w \
    -o "-p 54339 -k /var/tmp/pg -c listen_addresses=" start >/dev/null'
CONN="host=/var/tmp/pg port=54339 user=postgres dbname=zelta"
parar_banco() { dentro runuser -u postgres -- /usr/lib/postgresql/15/bin/pg_ctl -D /var/tmp/pg/dados -m fast stop >/dev/null || true; desmontar; }
trap parar_banco EXIT
dentro psql -q "host=/var/tmp/pg port=54339 user=postgres dbname=postgres" -c "CREATE DATABASE zelta"
dentro zelta-db migrate "$CONN" | tail -1
for f in $(dentro sh -c 'ls /usr/share/zelta-estacao/sql/demo/*.sql'); do dentro zelta-db script "$CONN" "$f"; done

echo "== hospedeiro instalado: verificação e a estação da linha 1 com o CLP simulado do pacote"
# The station runs as the demo plant's operator, whose lines it shows.
OPERADOR="host=/var/tmp/pg port=54339 user=operador dbname=zelta"
dentro zelta-host --verificar "$OPERADOR"
# The PLC is another machine on the line: the packaged simulator runs
# outside the root, on this machine's Node.js (it needs 20 or newer; Debian
# 12's is 18), and the installed station reaches it over loopback.
printf '000040101100000000101%%05%%21400g\n' > "$RAIZ/tmp/caixas.txt"
node "$RAIZ/usr/lib/zelta-estacao/plc-sim/plc-sim.js" --port 4840 --no-exit "$RAIZ/tmp/caixas.txt" > "$RAIZ/tmp/plc.log" 2>&1 &
PLC=$!
trap 'kill $PLC 2>/dev/null || true; parar_banco' EXIT
for _ in $(seq 100); do grep -q '^pronto' "$RAIZ/tmp/plc.log" && break; sleep 0.2; done
dentro sh -c "ClientName=ESTACAO-DEMO zelta-host --linha 1 --iniciar --fechar-apos 15000 '$OPERADOR'" || true
kill $PLC 2>/dev/null || true
echo "caixas entregues pelo CLP: $(grep -c 'identificador = 1' "$RAIZ/tmp/plc.log" || true)"
dentro psql -Atq "$CONN" -c "SELECT 'registradas: ' || count(*) FROM zelta_pcp.producao_automatica WHERE mensagem_erro = 'Gerado Lote Entrada'"
