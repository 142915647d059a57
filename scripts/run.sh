#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the local database with
# its demo data and opens the station through the stand-in host. With a
# display the window stays until closed; without one it runs under a
# virtual display and a screenshot is saved.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh" zelta_demo
"$ROOT/scripts/db.sh" start
CONN="$("$ROOT/scripts/db.sh" conninfo)"
# Each run weighs the demo boxes afresh: what earlier runs recorded is
# taken back (DEMO_MANTER=1 keeps it: the boxes then end as already used).
[ "${DEMO_MANTER:-0}" = 1 ] || psql "$CONN" -q -v ON_ERROR_STOP=1 -f "$ROOT/scripts/demo/novo-dia.sql"
# What this run printed and reprinted is counted from here (the label
# archive keeps every earlier run's too).
INICIO="$(psql "$CONN" -Atq -c "SELECT zelta.sysdate()")"
# The demo plant's peripheral and PLC parameters belong to this workstation
# name (NomeEstacao reads ClientName before the computer's name).
export ClientName="${ClientName:-ESTACAO-DEMO}"
"$ROOT/tools/plc-sim/install.sh"
HOST="$ROOT/build/bin/zelta-host"
SIMS="$ROOT/build/tools/devices"
PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null || true' EXIT

# Line 1's PLC: the simulator on the demo plant's endpoint (loopback 4840)
# hands over the demo boxes one by one as the station answers the handshake.
PLC_LOG="$ROOT/build/plc-sim.log"
node "$ROOT/tools/plc-sim/plc-sim.js" --port 4840 --no-exit "$ROOT/scripts/demo/caixas-linha1.txt" >"$PLC_LOG" 2>&1 &
PIDS+=($!)

# The label printer both stations print to: the printer simulator on the
# demo's port (loopback 9100), drawing each label to a PNG.
ETIQUETAS="$ROOT/build/etiquetas-demo"
rm -rf "$ETIQUETAS"; mkdir -p "$ETIQUETAS"
IMPRESSORA_LOG="$ROOT/build/impressora-sim.log"
"$ROOT/tools/printer-sim/zelta-printer-sim" --porta 9100 --pasta "$ETIQUETAS" >"$IMPRESSORA_LOG" 2>&1 &
PIDS+=($!)

# Line 2's devices: a scale on a pseudo-terminal linked at the demo's port
# name, sending its frame ten times a second as boxes settle on it (or, with
# BALANCA=tcp, a network scale on 127.0.0.1:4001 made the default item), and
# a reader on another pseudo-terminal, fed one reading per box below.
QUADRO=(--tamanho 8 --pos-estab 1 --pos-peso 3 --intervalo 100
        --roteiro "assentando:12.3:4;estavel:12.15:30;assentando:12.25:4;estavel:12.2:30")
BAL_LOG="$ROOT/build/sim-balanca.log"
if [ "${BALANCA:-serial}" = tcp ]; then
  "$SIMS/zelta-sim-balanca" --tcp --porta 4001 "${QUADRO[@]}" >"$BAL_LOG" 2>&1 &
  PADRAO_TCP=1
else
  "$SIMS/zelta-sim-balanca" --link /tmp/zelta-balanca "${QUADRO[@]}" >"$BAL_LOG" 2>&1 &
  PADRAO_TCP=0
fi
PIDS+=($!)
psql "$CONN" -q -c "UPDATE zelta_pcp.parametro_balanca_item SET padrao = CASE WHEN comunicacao = 'I' THEN $PADRAO_TCP ELSE 1 - $PADRAO_TCP END WHERE id_parametro_balanca = 1"
LEITURAS="$ROOT/build/leituras-linha2.fifo"
rm -f "$LEITURAS"; mkfifo "$LEITURAS"
"$SIMS/zelta-sim-leitor" --link /tmp/zelta-leitor --stdin <"$LEITURAS" >"$ROOT/build/sim-leitor.log" 2>&1 &
PIDS+=($!)
# The readings come once line 2's station has started, one every 5 s:
# more than the line's 3 s weighing window plus a box's label run, as a
# conveyor spaces its boxes.
LINHA2_LOG="$ROOT/build/estacao-linha2.log"
: >"$LINHA2_LOG"
( for _ in $(seq 150); do grep -q 'automação iniciada' "$LINHA2_LOG" && break; sleep 0.2; done
  sleep 0.5
  grep -v '^#' "$ROOT/scripts/demo/leituras-linha2.txt" | while read -r l; do echo "$l"; sleep 5; done ) >"$LEITURAS" &
PIDS+=($!)
for _ in $(seq 100); do grep -q '^pronto' "$PLC_LOG" && grep -q '^pronto' "$IMPRESSORA_LOG" && break; sleep 0.1; done

# Two stations on one database, as in a plant: line 1 (PLC) and line 2
# (reader and scale). Options given to run.sh go to both and win.
LINHA1=(--linha 1 --iniciar)
LINHA2=(--linha 2 --iniciar)
echo
if [ -n "${DISPLAY:-}" ]; then
  "$HOST" "${LINHA1[@]}" "$@" "$CONN" &
  H1=$!
  "$HOST" "${LINHA2[@]}" "$@" "$CONN" | tee "$LINHA2_LOG"
  wait "$H1" || true
else
  echo "(sem display: abrindo em tela virtual)"
  # Before it closes, line 1's station reprints its newest box's label and
  # saves the day's summary as a PDF, through its own window.
  rm -f "$ROOT/build/resumo-do-dia-linha1.pdf"
  xvfb-run -a -s "-screen 0 1280x800x24" "$HOST" --captura "$ROOT/build/captura-estacao.png" --fechar-apos 45000 \
    --reimprimir --resumo-pdf "$ROOT/build/resumo-do-dia-linha1.pdf" \
    "${LINHA1[@]}" "$@" "$CONN" 2>/dev/null | tee "$ROOT/build/estacao-linha1.log" &
  H1=$!
  xvfb-run -a -s "-screen 0 1280x800x24" "$HOST" --captura "$ROOT/build/captura-estacao-linha2.png" --fechar-apos 45000 \
    "${LINHA2[@]}" "$@" "$CONN" 2>/dev/null | tee "$LINHA2_LOG"
  wait "$H1" || true
fi
# What the stations did with the demo boxes today.
echo
echo "Caixas entregues pelo CLP simulado (linha 1): $(grep -c 'identificador = 1' "$PLC_LOG" || true)"
echo "Leituras do leitor simulado (linha 2): $(grep -vc '^#' "$ROOT/scripts/demo/leituras-linha2.txt")"
echo "Caixas registradas (entrada de produção gravada), por linha:"
psql "$CONN" -Atq -F ': ' -c "SELECT 'linha ' || a.id_linha_producao, count(*)
  FROM zelta_pcp.producao_automatica a JOIN zelta_pcp.lote_entrada e ON e.id_lote_entrada = a.id_lote_entrada
 WHERE a.data_criacao >= current_date AND a.mensagem_erro = 'Gerado Lote Entrada' GROUP BY 1 ORDER BY 1" | sed 's/^/  /'
echo "Caixas recusadas, por código de erro:"
psql "$CONN" -Atq -F ': ' -c "SELECT left(mensagem_erro, 10), count(*) FROM zelta_pcp.producao_automatica
 WHERE data_criacao >= current_date AND mensagem_erro LIKE 'ERROR\_%' GROUP BY 1 ORDER BY 1" | sed 's/^/  /'
echo "Etiquetas impressas (simulador de impressora): $(grep -c '^trabalho' "$IMPRESSORA_LOG" || true); imagens em $ETIQUETAS"
# Every job the printer got is in the label archive, byte for byte.
ARQUIVADAS="$(psql "$CONN" -Atq -c "SELECT md5(conteudo) FROM zelta_pcp.etiqueta_impressa WHERE data_hora >= current_date")"
IGUAIS=0; TOTAL=0
for j in "$ETIQUETAS"/job-*.bin; do
  [ -e "$j" ] || continue
  TOTAL=$((TOTAL + 1))
  grep -qx "$(md5sum <"$j" | cut -d' ' -f1)" <<<"$ARQUIVADAS" && IGUAIS=$((IGUAIS + 1))
done
echo "Etiquetas no arquivo de etiquetas com os mesmos bytes que a impressora recebeu: $IGUAIS de $TOTAL"
echo "Reimpressões desta execução (arquivo de etiquetas): $(psql "$CONN" -Atq -v inicio="$INICIO" <<<"SELECT count(*) FROM zelta_pcp.etiqueta_impressa WHERE id_original IS NOT NULL AND enviada AND data_hora >= :'inicio'")"
grep -h '^reimpressão' "$ROOT/build/estacao-linha1.log" 2>/dev/null | sed 's/^/  /' || true
[ -s "$ROOT/build/resumo-do-dia-linha1.pdf" ] && echo "Resumo do dia da linha 1 em PDF: $ROOT/build/resumo-do-dia-linha1.pdf"
echo "Log das estações hoje (linha: mensagem: linhas):"
psql "$CONN" -Atq -F ': ' -c "SELECT coalesce(id_linha_producao::text, '-'), coalesce(mensagem_erro, '(sem mensagem)'), count(*)
  FROM zelta_pcp.producao_automatica WHERE data_criacao >= current_date GROUP BY 1, 2 ORDER BY 1, 3 DESC" | sed 's/^/  /'
