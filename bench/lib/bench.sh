# shellcheck shell=bash
# Sourced first by the comparison scripts (source "$(dirname "$0")/lib/bench.sh"): strict mode, the
# repository root as the working folder, the checks of what a script needs, its temporary folder
# and background servers (both gone on every exit, Ctrl-C included), and the pieces several
# scripts run the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib/nginx.sh
source bench/lib/nginx.sh

die() { echo "$*" >&2; exit 1; }

HOTBOOT=${HOTBOOT:-build/release/apps/hotboot/hotboot}
NGINX=${NGINX:-/usr/sbin/nginx}
# require WHAT...: "hotboot" (the binary at HOTBOOT), "nginx" (at NGINX) or a command on the PATH.
require() {
  local what
  for what in "$@"; do
    case $what in
      hotboot) [ -x "$HOTBOOT" ] || die "no hotboot binary at $HOTBOOT (./dev build)" ;;
      nginx) [ -x "$NGINX" ] || die "nginx is not installed" ;;
      *) command -v "$what" >/dev/null || die "$what is not installed" ;;
    esac
  done
}
# require_demo PACKAGE BUILD_FILE: the demo package and its build file the release build writes.
require_demo() {
  [ -d "$1" ] || die "no demo package at $1 (./dev build)"
  [ -f "$2" ] || die "no demo build file at $2 (./dev build)"
}
# require_python WHAT: python3, which the script needs for WHAT.
require_python() { command -v python3 >/dev/null || die "python3 is needed for $1"; }

# bench_workdir PREFIX: a fresh WORK folder under /tmp, removed on exit with every process passed
# to track_pid.
BENCH_PIDS=()
bench_workdir() {
  WORK=$(mktemp -d "/tmp/$1-XXXXXX")
  trap bench_cleanup EXIT
}
track_pid() { BENCH_PIDS+=("$1"); }
bench_cleanup() {
  local pid
  for pid in "${BENCH_PIDS[@]}"; do { kill "$pid" && wait "$pid"; } 2>/dev/null || true; done
  rm -rf "$WORK"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# wait_for_url URL: until URL answers, for at most about 5 s.
wait_for_url() {
  local _
  for _ in $(seq 100); do curl -s -o /dev/null "$1" && return 0; sleep 0.05; done
}
# start_hotboot_serve ROOT ARGS...: `hotboot serve` of ROOT in the background, stopped on exit;
# its address without the closing slash in SERVE_BASE.
start_hotboot_serve() {
  local _ out="$WORK/serve.out"
  "$HOTBOOT" serve "$@" > "$out" &
  SERVE_PID=$!
  track_pid "$SERVE_PID"
  for _ in $(seq 100); do grep -q "^serving .* at " "$out" 2>/dev/null && break; sleep 0.05; done
  SERVE_BASE=$(sed -n 's/^serving .* at \(http[^ ]*\).*/\1/p' "$out" | sed 's:/*$::')
  [ -n "$SERVE_BASE" ] || die "hotboot serve did not start"
}

# measure NAME COMMAND...: prints "NAME seconds peak_kib" (wall time and the child's peak RSS);
# a failing COMMAND shows the end of its errors and fails the script.
measure() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
name, cmd = sys.argv[1], sys.argv[2:]
start = time.monotonic()
result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
seconds = time.monotonic() - start
if result.returncode != 0:
    sys.stderr.write(result.stderr.decode(errors="replace")[-4000:])
    sys.exit(f"{name} failed with {result.returncode}")
print(name, f"{seconds:.3f}", resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}

# demo_release_setup PREFIX: for the scripts that publish releases for the demo: its package
# (PACKAGE) and build file (DEMO_BUILD), the release build's unless set, checked with hotboot,
# nginx, curl and unzip; bench_workdir PREFIX; the package copied to WORK/package.
demo_release_setup() {
  PACKAGE=${PACKAGE:-build/release/demo/package}
  DEMO_BUILD=${DEMO_BUILD:-build/release/demo/build.json}
  HOTBOOT=$(realpath "$HOTBOOT")
  require hotboot
  require_demo "$PACKAGE" "$DEMO_BUILD"
  require nginx curl unzip python3
  bench_workdir "$1"
  cp -r "$PACKAGE" "$WORK/package"
}
# demo_build_file SOURCE BASE OUT: the demo's build file (with the key its game code is signed
# with) naming the server at BASE.
demo_build_file() { sed "s#http://127.0.0.1:8080#$2#g" "$1" > "$3"; }
# release_content OUT FILES SIZE SEED: a release's content, package "base" of FILES files of SIZE
# random bytes from SEED (so that an archive does not shrink them and every file changes between
# two seeds), and the files every release has.
release_content() {
  python3 - "$@" <<'PY'
import os, random, sys
out, files, size, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(seed)
os.makedirs(f"{out}/base", exist_ok=True)
for i in range(files):
    with open(f"{out}/base/file{i:05d}.bundle", "wb") as f:
        f.write(rng.randbytes(size))
with open(f"{out}/entry.json", "w") as f:
    f.write('{"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"}')
with open(f"{out}/runtime_configuration.json", "w") as f:
    f.write('{"dbFile": "db.bytes"}')
PY
}
# publish_release CONTENT OUT ARGS...: `hotboot publish` of CONTENT into OUT for the server at BASE.
publish_release() {
  "$HOTBOOT" publish "$1" --out "$2" --version 1.0.0 --package "$WORK/package" --base "$BASE" \
    "${@:3}" > /dev/null
}
# run_client BUILD DATA ARGS...: a start to the entry scene, every question confirmed (exported:
# measure runs it through bash -c).
run_client() {
  "$HOTBOOT" run --build "$1" --package "$WORK/package" --data "$2" --until-entry --yes "${@:3}"
}
export -f run_client
# measure_curl_unzip NAME URL ZIP DIR: measure of the baseline of a first start, the archive at URL
# fetched to ZIP then unpacked into DIR.
measure_curl_unzip() { measure "$1" sh -c "curl -sS --fail -o '$3' '$2' && unzip -q '$3' -d '$4'"; }
