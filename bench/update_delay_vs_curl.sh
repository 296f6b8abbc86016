#!/usr/bin/env bash
# The resource update of `hotboot run` against curl, in one run, through a loopback proxy that
# holds every chunk DELAY_MS (default 25) ms each way (a round trip of a phone network,
# bench/lib/delay_proxy.py) and on plain loopback, both in front of nginx:
#  - files: a start from a clean data directory that fetches FILES files of SIZE random bytes
#    (2,000 of 16 KiB) one by one, against one curl process fetching the same list
#    ("versions.json", the manifest, the files) over one connection (target at most 1.1); and,
#    when the build file takes "update": {"concurrency": CONCURRENCY}, with that concurrency
#    against `curl --parallel --parallel-max CONCURRENCY` of the same list (target at most 1.0);
#  - archive: a first start that fetches and unpacks a first-package archive of ARCHIVE_MIB
#    (64) MiB, against curl of the same archive (information; curl + unzip beside it).
# The launch controller raises the manifest event a fixed 1.0 s after the server manifest is
# stored and the update waits for it: every row gives the whole run and the run less that wait,
# and the targets hold for the latter. Median wall time of RUNS (default 1).
#   HOTBOOT=path/to/hotboot PACKAGE=path/to/demo/package DEMO_BUILD=path/to/demo/build.json RUNS=1 bash bench/update_delay_vs_curl.sh
# shellcheck source=bench/lib/bench.sh
source "$(dirname "$0")/lib/bench.sh"
RUNS=${RUNS:-1}
FILES=${FILES:-2000}
SIZE=${SIZE:-16384}
ARCHIVE_MIB=${ARCHIVE_MIB:-64}
CONCURRENCY=${CONCURRENCY:-8}
DELAY_MS=${DELAY_MS:-25}
demo_release_setup hotboot-delay-bench

# content DIR KIND SEED: a release's content; "files": FILES files of SIZE bytes, "archive": files
# of 1 MiB making ARCHIVE_MIB MiB.
content() {
  if [ "$2" = archive ]; then release_content "$1" "$ARCHIVE_MIB" $((1 << 20)) "$3"
  else release_content "$1" "$FILES" "$SIZE" "$3"; fi
}
# build_file BASE CONCURRENCY OUT: the demo's build file on BASE; CONCURRENCY 0 leaves the
# update section as the demo has it.
build_file() {
  python3 - "$DEMO_BUILD" "$1" "$2" "$3" <<'PY'
import json, sys
demo, base, concurrency, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
build = json.loads(open(demo).read().replace("http://127.0.0.1:8080", base))
if concurrency:
    build.setdefault("update", {})["concurrency"] = concurrency
open(out, "w").write(json.dumps(build))
PY
}
# serve NAME ROUTE: nginx serving WORK/NAME/www, reached directly or, for ROUTE "delay", through
# the delay proxy (PROXY_PID; the most connections open at once in WORK/proxy-NAME.peak); sets
# BASE to the address a release for it names.
serve() {
  local name=$1 route=$2 origin
  origin=$(free_port)
  mkdir -p "$WORK/$name/www"
  start_nginx "$WORK/$name" "$origin" > /dev/null 2>&1
  BASE="http://127.0.0.1:$origin"
  if [ "$route" = delay ]; then
    python3 bench/lib/delay_proxy.py "$origin" "$DELAY_MS" "$WORK/proxy-$name.peak" > "$WORK/proxy-$name.port" &
    PROXY_PID=$!
    track_pid "$PROXY_PID"
    for _ in $(seq 100); do [ -s "$WORK/proxy-$name.port" ] && break; sleep 0.05; done
    BASE="http://127.0.0.1:$(head -n 1 "$WORK/proxy-$name.port")"
  fi
}
# publish NAME CONTENT ARGS...: a release of CONTENT into WORK/NAME/www, for BASE.
publish() { publish_release "$2" "$WORK/$1/www" "${@:3}"; }
# record NAME COMMAND...: appends what measure prints to the results.
record() { measure "$@" >> "$WORK/results.txt"; }
# client BUILD DATA: run_client, quiet, with this script's stall guard.
client() { run_client "$@" --quiet --max-seconds 1200; }
export -f client
export HOTBOOT WORK
# curl_list BASE OUT: the requests of the file update, for curl -K.
curl_list() {
  python3 - "$1" "$FILES" "$WORK/curl-out" > "$2" <<'PY'
import sys
base, files, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
print(f'url = "{base}/versions.json"\noutput = "{out}/versions.json"')
print(f'url = "{base}/3/db.bytes"\noutput = "{out}/db.bytes"')
for i in range(files):
    print(f'url = "{base}/3/file{i:05d}.bundle"\noutput = "{out}/file{i:05d}.bundle"')
PY
}

: > "$WORK/results.txt"
: > "$WORK/notes.txt"
parallel=1  # 0 once the delay route shows the client keeps one transfer in flight whatever it is told
# The delay route first: it tells whether the concurrency is in effect.
for route in delay plain; do
  # The file update starts from an installation of the release before, which a first start
  # makes from its archive; the next release changes every file.
  serve "files-$route" "$route"; base=$BASE
  [ -d "$WORK/content-files-1" ] || content "$WORK/content-files-1" files 1
  [ -d "$WORK/content-files-2" ] || content "$WORK/content-files-2" files 2
  publish "files-$route" "$WORK/content-files-1" --resv 2 --zip 1
  curl_list "$base" "$WORK/curl-$route.cfg"
  build_file "$base" 1 "$WORK/build-$route-1.json"
  build_file "$base" "$CONCURRENCY" "$WORK/build-$route-n.json"
  client "$WORK/build-$route-1.json" "$WORK/installed" > /dev/null 2>&1 ||
    { echo "the first start from the archive failed" >&2; exit 1; }
  publish "files-$route" "$WORK/content-files-2" --resv 3 --previous "$WORK/files-$route/www"
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/curl-out" "$WORK/data"; mkdir -p "$WORK/curl-out"; cp -a "$WORK/installed" "$WORK/data"
    record "files-$route-curl-1" curl -sS --fail -K "$WORK/curl-$route.cfg"
    rm -rf "$WORK/curl-out"; mkdir -p "$WORK/curl-out"
    record "files-$route-hotboot-1" bash -c 'client "$0" "$1"' "$WORK/build-$route-1.json" "$WORK/data"
    cmp -s "$WORK/files-$route/www/3/file00000.bundle" "$WORK/data/res/file00000.bundle" ||
      { echo "the update did not fetch the files" >&2; exit 1; }
    if [ "$parallel" != 0 ]; then
      rm -rf "$WORK/data"; cp -a "$WORK/installed" "$WORK/data"
      record "files-$route-curl-n" curl -sS --fail --parallel --parallel-max "$CONCURRENCY" -K "$WORK/curl-$route.cfg"
      rm -rf "$WORK/curl-out"; mkdir -p "$WORK/curl-out"
      [ "$route" = delay ] && { kill -USR1 "$PROXY_PID"; sleep 0.2; }
      record "files-$route-hotboot-n" bash -c 'client "$0" "$1"' "$WORK/build-$route-n.json" "$WORK/data"
      # The build file's "update" section is read as a whole, so a client that does not know
      # "concurrency" passes it over in silence: the connections it kept open at once tell.
      if [ "$route" = delay ] && [ "$(cat "$WORK/proxy-files-$route.peak")" -lt "$CONCURRENCY" ]; then
        parallel=0
        echo "update.concurrency $CONCURRENCY is not in effect in this client (at most $(cat "$WORK/proxy-files-$route.peak") connections at once): the concurrency rows are skipped" >> "$WORK/notes.txt"
        grep -v -e '-curl-n ' -e '-hotboot-n ' "$WORK/results.txt" > "$WORK/results.kept" || true
        mv "$WORK/results.kept" "$WORK/results.txt"
      fi
    fi
  done
  rm -rf "$WORK/curl-out" "$WORK/data" "$WORK/installed" "$WORK/files-$route/www"

  serve "archive-$route" "$route"; base=$BASE
  [ -d "$WORK/content-archive" ] || content "$WORK/content-archive" archive 3
  publish "archive-$route" "$WORK/content-archive" --resv 2 --zip 1
  build_file "$base" 0 "$WORK/build-archive-$route.json"
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/data" "$WORK/curl.zip" "$WORK/unzipped"
    record "archive-$route-curl" curl -sS --fail -o "$WORK/curl.zip" "$base/zip/1/zipFile.zip"
    rm -f "$WORK/curl.zip"
    measure_curl_unzip "archive-$route-curl-unzip" "$base/zip/1/zipFile.zip" "$WORK/curl.zip" "$WORK/unzipped" \
      >> "$WORK/results.txt"
    rm -rf "$WORK/curl.zip" "$WORK/unzipped"
    record "archive-$route-hotboot" bash -c 'client "$0" "$1"' "$WORK/build-archive-$route.json" "$WORK/data"
    cmp -s "$WORK/content-archive/base/file00000.bundle" "$WORK/data/res/file00000.bundle" ||
      { echo "the first start did not install the archive's files" >&2; exit 1; }
  done
  rm -rf "$WORK/data" "$WORK/archive-$route/www"
done

status=0
(python3 - "$WORK/results.txt" "$FILES" "$SIZE" "$ARCHIVE_MIB" "$CONCURRENCY" "$DELAY_MS" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
files, size, mib, n, delay = sys.argv[2:7]
WAIT = 1.0  # the manifest event's fixed wait
def median(name):
    values = [float(r[1]) for r in rows if r[0] == name]
    return statistics.median(values) if values else None
ok = True
print(f"files: {files} x {size} bytes, archive: {mib} MiB, delay proxy: {delay} ms each way")
for route, label in (("delay", f"{delay} ms each way"), ("plain", "plain loopback")):
    for suffix, baseline, target in (("1", "curl one connection", 1.1), ("n", f"curl --parallel-max {n}", 1.0)):
        base_t, hot_t = median(f"files-{route}-curl-{suffix}"), median(f"files-{route}-hotboot-{suffix}")
        what = f"update of {files} files, {label}, concurrency {1 if suffix == '1' else n}"
        if base_t is None or hot_t is None:
            print(f"bench-row: {what} | skipped | {baseline} | - | - | the concurrency is not in effect")
            continue
        less = hot_t - WAIT
        ratio = less / base_t
        print(f"{what}: hotboot run {hot_t:.3f} s ({less:.3f} s less the {WAIT} s wait), {baseline} {base_t:.3f} s, "
              f"ratio {hot_t / base_t:.3f} whole, {ratio:.3f} less the wait (target <= {target})")
        print(f"bench-row: {what}, whole run | {hot_t:.3f} s | {baseline} | {base_t:.3f} s | {hot_t / base_t:.3f} | information")
        print(f"bench-row: {what}, less the 1.0 s wait | {less:.3f} s | {baseline} | {base_t:.3f} s | {ratio:.3f} | <= {target}")
        ok = ok and ratio <= target
    base_t, unzip_t, hot_t = (median(f"archive-{route}-{k}") for k in ("curl", "curl-unzip", "hotboot"))
    less = hot_t - WAIT
    what = f"first-package archive of {mib} MiB, {label}"
    print(f"{what}: hotboot run {hot_t:.3f} s ({less:.3f} s less the wait), curl {base_t:.3f} s, curl + unzip {unzip_t:.3f} s")
    print(f"bench-row: {what}, whole run | {hot_t:.3f} s | curl | {base_t:.3f} s | {hot_t / base_t:.3f} | information")
    print(f"bench-row: {what}, less the 1.0 s wait | {less:.3f} s | curl | {base_t:.3f} s | {less / base_t:.3f} | information")
    print(f"bench-row: {what}, less the 1.0 s wait | {less:.3f} s | curl + unzip | {unzip_t:.3f} s | {less / unzip_t:.3f} | information")
sys.exit(0 if ok else 1)
PY
) || status=$?
cat "$WORK/notes.txt"
exit $status
