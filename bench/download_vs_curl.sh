#!/usr/bin/env bash
# hotboot download against the curl command on the same 2,000 files of 64 KiB served by nginx on
# loopback: wall time ratio (target at most 1.25) and the peak memory of each. curl fetches the
# address list sequentially in one process, reusing its connection, as the downloader does.
#   HOTBOOT=path/to/hotboot RUNS=3 bash bench/download_vs_curl.sh
# shellcheck source=bench/lib/bench.sh
source "$(dirname "$0")/lib/bench.sh"
RUNS=${RUNS:-3}
FILES=${FILES:-2000}
SIZE=${SIZE:-65536}
require hotboot nginx curl
require_python "the files, the timing and the peak memory"
bench_workdir hotboot-bench

PORT=$(free_port)
BASE="http://127.0.0.1:$PORT"

# Files, the downloader's list and curl's configuration.
python3 - "$WORK" "$FILES" "$SIZE" "$BASE" <<'PY'
import hashlib, os, sys
work, files, size, base = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
os.makedirs(f"{work}/www/1")
with open(f"{work}/list.txt", "w") as lst, open(f"{work}/curl.cfg", "w") as cfg:
    for i in range(files):
        body = os.urandom(size)
        name = f"file{i:05d}.bin"
        with open(f"{work}/www/1/{name}", "wb") as f:
            f.write(body)
        lst.write(f"{name} 1 {hashlib.md5(body).hexdigest()}\n")
        cfg.write(f'url = "{base}/1/{name}"\noutput = "{work}/curl-out/{name}"\n')
PY

start_nginx "$WORK" "$PORT"
wait_for_url "$BASE/1/file00000.bin"

results=()
for run in $(seq "$RUNS"); do
  rm -rf "$WORK/curl-out" "$WORK/hotboot-out"; mkdir -p "$WORK/curl-out"
  results+=("$(measure curl curl -sS --fail -K "$WORK/curl.cfg")")
  results+=("$(measure hotboot "$HOTBOOT" download --base "$BASE" --dest "$WORK/hotboot-out" --list "$WORK/list.txt")")
  cmp -s "$WORK/curl-out/file01999.bin" "$WORK/hotboot-out/file01999.bin" 2>/dev/null || [ "$FILES" -lt 2000 ] ||
    { echo "the two downloads differ" >&2; exit 1; }
done

printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
def pick(name, column): return [float(r[column]) for r in rows if r[0] == name]
curl_t, hot_t = statistics.median(pick("curl", 1)), statistics.median(pick("hotboot", 1))
curl_m, hot_m = max(pick("curl", 2)), max(pick("hotboot", 2))
runs = len(pick("curl", 1))
print(f"files: '"$FILES"' x '"$SIZE"' bytes, runs: {runs} (median wall time)")
print(f"curl     {curl_t:7.3f} s   peak {curl_m/1024:7.1f} MiB")
print(f"hotboot  {hot_t:7.3f} s   peak {hot_m/1024:7.1f} MiB")
ratio = hot_t / curl_t
print(f"ratio hotboot/curl {ratio:.3f} (target <= 1.25)")
print(f"bench-row: download of '"$FILES"' files | {hot_t:.3f} s | curl, one process | {curl_t:.3f} s | {ratio:.3f} | <= 1.25")
sys.exit(0 if ratio <= 1.25 else 1)
'
