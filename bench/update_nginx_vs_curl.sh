#!/usr/bin/env bash
# The resource update of `hotboot run` against curl, both from the same nginx on loopback, in one
# run, on a release of FILES files of SIZE random bytes written by `hotboot publish`:
#  - first start: `hotboot run --yes` from a clean data directory to the entry scene (the archive
#    downloaded and unpacked) against `curl` of the same archive followed by `unzip` of it; the
#    wall time ratio (target at most 1.25) and the client's peak memory (target at most 64 MiB),
#    and for information the client's time less the fixed 1.0 s it waits for the manifest event;
#  - update: the next release changes every file; `hotboot run --yes` from the data directory the
#    first start left (the per-file update) against one curl process fetching the same list over
#    one connection (target at most 1.25); as the client writes over the files of the previous
#    release and syncs once, also against curl writing over a copy of those same files followed by
#    one sync of their file system (the like-for-like baseline, printed on lines of its own).
# Median wall time of RUNS.
#   HOTBOOT=path/to/hotboot PACKAGE=path/to/demo/package DEMO_BUILD=path/to/demo/build.json RUNS=3 bash bench/update_nginx_vs_curl.sh
# shellcheck source=bench/lib/bench.sh
source "$(dirname "$0")/lib/bench.sh"
RUNS=${RUNS:-3}
FILES=${FILES:-2000}
SIZE=${SIZE:-65536}
demo_release_setup hotboot-update-bench

PORT=$(free_port)
BASE="http://127.0.0.1:$PORT"

# content SEED: the release's content, FILES files of SIZE random bytes from SEED.
content() { release_content "$WORK/content" "$FILES" "$SIZE" "$1"; }
publish() { publish_release "$WORK/content" "$WORK/www" "$@"; }

content 1
publish --resv 2 --zip 1
demo_build_file "$DEMO_BUILD" "$BASE" "$WORK/build.json"

start_nginx "$WORK" "$PORT"
wait_for_url "$BASE/versions.json"

export HOTBOOT WORK

results=()
# First start.
for _ in $(seq "$RUNS"); do
  rm -rf "$WORK/first" "$WORK/curl.zip" "$WORK/unzipped"
  # Each side starts with nothing left to write back: the client syncs the store once it has
  # unpacked, which would otherwise also write the baseline's unsynced output.
  sync
  results+=("$(measure_curl_unzip first-curl "$BASE/zip/1/zipFile.zip" "$WORK/curl.zip" "$WORK/unzipped")")
  sync
  results+=("$(measure first-hotboot bash -c 'run_client "$WORK/build.json" "$WORK/first" --max-seconds 600')")
  cmp -s "$WORK/unzipped/file01999.bundle" "$WORK/first/res/file01999.bundle" || [ "$FILES" -lt 2000 ] ||
    { echo "the first start did not install the archive's files" >&2; exit 1; }
done
rm -rf "$WORK/curl.zip" "$WORK/unzipped"

# Update: every file changes; each run starts from the data directory the first start left.
content 2
publish --resv 3 --previous "$WORK/www"
python3 - "$WORK" "$FILES" "$BASE" <<'PY'
import sys
work, files, base = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(f"{work}/curl.cfg", "w") as cfg:
    for i in range(files):
        cfg.write(f'url = "{base}/3/file{i:05d}.bundle"\noutput = "{work}/curl-out/file{i:05d}.bundle"\n')
with open(f"{work}/curl-over.cfg", "w") as cfg:
    for i in range(files):
        cfg.write(f'url = "{base}/3/file{i:05d}.bundle"\noutput = "{work}/curl-over/res/file{i:05d}.bundle"\n')
PY
for _ in $(seq "$RUNS"); do
  rm -rf "$WORK/curl-out" "$WORK/update"; mkdir -p "$WORK/curl-out"
  cp -a "$WORK/first" "$WORK/update"
  # The update syncs what it stores before it lists it: written back here, the copy and curl's
  # output do not go into its sync.
  sync
  results+=("$(measure update-curl curl -sS --fail -K "$WORK/curl.cfg")")
  rm -rf "$WORK/curl-over"; cp -a "$WORK/first" "$WORK/curl-over"
  sync
  results+=("$(measure update-curl-over sh -c "curl -sS --fail -K '$WORK/curl-over.cfg' && sync -f '$WORK/curl-over/res'")")
  rm -rf "$WORK/curl-over"
  sync
  results+=("$(measure update-hotboot bash -c 'run_client "$WORK/build.json" "$WORK/update" --max-seconds 600')")
  cmp -s "$WORK/curl-out/file01999.bundle" "$WORK/update/res/file01999.bundle" || [ "$FILES" -lt 2000 ] ||
    { echo "the update did not fetch the changed files" >&2; exit 1; }
done

printf '%s\n' "${results[@]}" > "$WORK/results.txt"
python3 - "$WORK/results.txt" "$FILES" "$SIZE" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
def pick(name, column): return [float(r[column]) for r in rows if r[0] == name]
ok = True
runs = len(pick("first-curl", 1))
print(f"files: {sys.argv[2]} x {sys.argv[3]} bytes, runs: {runs} (median wall time, largest peak RSS)")
for step, baseline in (("first", "curl + unzip"), ("update", "curl one connection")):
    base_t, hot_t = statistics.median(pick(step + "-curl", 1)), statistics.median(pick(step + "-hotboot", 1))
    base_m, hot_m = max(pick(step + "-curl", 2)), max(pick(step + "-hotboot", 2))
    ratio = hot_t / base_t
    print(f"{step:7s} {baseline:20s} {base_t:7.3f} s   peak {base_m/1024:7.1f} MiB")
    print(f"{step:7s} {'hotboot run':20s} {hot_t:7.3f} s   peak {hot_m/1024:7.1f} MiB")
    print(f"{step:7s} ratio hotboot/baseline {ratio:.3f} (target <= 1.25)")
    print(f"bench-row: {step} run of {sys.argv[2]} files | {hot_t:.3f} s | {baseline} | {base_t:.3f} s | {ratio:.3f} | <= 1.25")
    ok = ok and ratio <= 1.25
    if step == "first":
        print(f"first   client peak {hot_m/1024:.1f} MiB (target <= 64)")
        print(f"bench-row: first start, client peak memory | {hot_m/1024:.1f} MiB | curl + unzip | {base_m/1024:.1f} MiB | - | <= 64 MiB")
        ok = ok and hot_m / 1024 <= 64
        # The launch controller raises the manifest event a fixed second after the server manifest
        # is stored, and the update waits for it: what the run takes besides that wait.
        print(f"first   hotboot run less its 1.0 s manifest wait {hot_t - 1.0:.3f} s, "
              f"ratio {(hot_t - 1.0) / base_t:.3f} (information)")
# Like for like: curl writes over the previous release's files as the client does and syncs once.
over_t = statistics.median(pick("update-curl-over", 1))
over_m = max(pick("update-curl-over", 2))
hot_t = statistics.median(pick("update-hotboot", 1))
print(f"update  {'curl over old + sync':20s} {over_t:7.3f} s   peak {over_m/1024:7.1f} MiB")
print(f"update  ratio hotboot/curl over old files + sync {hot_t / over_t:.3f} (information)")
print(f"bench-row: update run of {sys.argv[2]} files, like for like | {hot_t:.3f} s | curl over old files + sync | {over_t:.3f} s | {hot_t / over_t:.3f} | information")
print(f"update  hotboot run less its 1.0 s manifest wait {hot_t - 1.0:.3f} s, "
      f"ratio {(hot_t - 1.0) / statistics.median(pick('update-curl', 1)):.3f} against curl one connection, "
      f"{(hot_t - 1.0) / over_t:.3f} against curl over old files + sync (information)")
sys.exit(0 if ok else 1)
PY
