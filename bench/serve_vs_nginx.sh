#!/usr/bin/env bash
# hotboot serve against nginx on the same files on loopback: curl fetching 2,000 files of 64 KiB
# over one kept-alive connection, the same files split over 16 curl processes at once, and one
# file of 256 MiB. Prints the median wall time of each (and the ratio to nginx, target at most
# 1.5) and the peak memory of the hotboot server.
#   HOTBOOT=path/to/hotboot RUNS=3 bash bench/serve_vs_nginx.sh
# shellcheck source=bench/lib/bench.sh
source "$(dirname "$0")/lib/bench.sh"
RUNS=${RUNS:-3}
FILES=${FILES:-2000}
SIZE=${SIZE:-65536}
PARALLEL=${PARALLEL:-16}
BIG_MIB=${BIG_MIB:-256}
require hotboot nginx curl
require_python "the files and the timing"
bench_workdir hotboot-serve-bench

NGINX_PORT=$(free_port)

python3 - "$WORK" "$FILES" "$SIZE" "$BIG_MIB" <<'PY'
import os, sys
work, files, size, big = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
os.makedirs(f"{work}/www/1")
for i in range(files):
    with open(f"{work}/www/1/file{i:05d}.bin", "wb") as f:
        f.write(os.urandom(size))
with open(f"{work}/www/big.bin", "wb") as f:
    chunk = os.urandom(1 << 20)
    for _ in range(big):
        f.write(chunk)
PY

start_nginx "$WORK" "$NGINX_PORT"

start_hotboot_serve "$WORK/www"
NGINX_BASE="http://127.0.0.1:$NGINX_PORT"
wait_for_url "$NGINX_BASE/1/file00000.bin"

# One curl configuration per base and per share of the files.
python3 - "$WORK" "$FILES" "$PARALLEL" "$NGINX_BASE" "$SERVE_BASE" <<'PY'
import sys
work, files, parallel = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for name, base in (("nginx", sys.argv[4]), ("hotboot", sys.argv[5])):
    with open(f"{work}/{name}-all.cfg", "w") as cfg:
        for i in range(files):
            cfg.write(f'url = "{base}/1/file{i:05d}.bin"\noutput = "/dev/null"\n')
    for p in range(parallel):
        with open(f"{work}/{name}-part{p}.cfg", "w") as cfg:
            for i in range(p, files, parallel):
                cfg.write(f'url = "{base}/1/file{i:05d}.bin"\noutput = "/dev/null"\n')
PY

# seconds COMMAND...: the wall time of one run.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  python3 -c "print(f'{$end - $start:.3f}')"
}
parallel_fetch() { # parallel_fetch NAME
  local pids=() p
  for p in $(seq 0 $((PARALLEL - 1))); do curl -sS --fail -K "$WORK/$1-part$p.cfg" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p"; done
}

results=()
for run in $(seq "$RUNS"); do
  for name in nginx hotboot; do
    base=$NGINX_BASE; [ "$name" = hotboot ] && base=$SERVE_BASE
    results+=("$name sequential $(seconds curl -sS --fail -K "$WORK/$name-all.cfg")")
    results+=("$name parallel $(seconds parallel_fetch "$name")")
    results+=("$name big $(seconds curl -sS --fail -o /dev/null "$base/big.bin")")
  done
done
PEAK_KIB=$(awk '/^VmHWM:/ { print $2 }' "/proc/$SERVE_PID/status")

printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
def median(name, kind): return statistics.median(float(r[2]) for r in rows if r[0] == name and r[1] == kind)
worst = 0
print(f"files: '"$FILES"' x '"$SIZE"' bytes, '"$PARALLEL"' clients at once, one file of '"$BIG_MIB"' MiB; runs: '"$RUNS"' (median wall time)")
for kind in ("sequential", "parallel", "big"):
    n, h = median("nginx", kind), median("hotboot", kind)
    worst = max(worst, h / n)
    print(f"{kind:10}  nginx {n:7.3f} s   hotboot {h:7.3f} s   ratio {h / n:.3f}")
    print(f"bench-row: serve, {kind} | {h:.3f} s | nginx | {n:.3f} s | {h / n:.3f} | <= 1.5")
print(f"hotboot serve peak memory {int('"$PEAK_KIB"') / 1024:.1f} MiB")
print(f"worst ratio hotboot/nginx {worst:.3f} (target <= 1.5)")
sys.exit(0 if worst <= 1.5 else 1)
'
