#!/usr/bin/env bash
# The resource update against curl, both from `hotboot serve` on loopback, in one run:
#  - a first start from the archive of FILES files of SIZE bytes (download, unpack, merge, to the
#    entry scene) against curl fetching the same archive and unzip unpacking it;
#  - an update of the same FILES files, all changed, against curl fetching the same list of
#    addresses on one connection.
# Wall time (median of RUNS) and the peak resident memory of each client process.
#   HOTBOOT=path/to/hotboot PACKAGE=path/to/demo/package BUILD=path/to/demo/build.json FILES=2000 SIZE=65536 RUNS=3 bash bench/update_vs_curl.sh
set -euo pipefail
cd "$(dirname "$0")/.."
HOTBOOT=${HOTBOOT:-build/release/apps/hotboot/hotboot}
PACKAGE=${PACKAGE:-build/release/demo/package}
BUILD=${BUILD:-build/release/demo/build.json}
FILES=${FILES:-2000}
SIZE=${SIZE:-65536}
RUNS=${RUNS:-3}
[ -x "$HOTBOOT" ] || { echo "no hotboot binary at $HOTBOOT (./dev build)" >&2; exit 1; }
[ -d "$PACKAGE" ] || { echo "no demo package at $PACKAGE (./dev build)" >&2; exit 1; }
[ -f "$BUILD" ] || { echo "no demo build file at $BUILD (./dev build)" >&2; exit 1; }
for tool in curl unzip python3; do command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }; done

WORK=$(mktemp -d /tmp/hotboot-update-bench-XXXXXX)
SERVE_PID=
cleanup() {
  [ -n "$SERVE_PID" ] && kill "$SERVE_PID" 2>/dev/null && wait "$SERVE_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/cdn"
cp -r "$PACKAGE" "$WORK/package"
"$HOTBOOT" serve "$WORK/cdn" --port 0 > "$WORK/serve.out" &
SERVE_PID=$!
for _ in $(seq 100); do grep -q " at " "$WORK/serve.out" 2>/dev/null && break; sleep 0.05; done
BASE=$(sed -n 's/.* at \(http[^ ]*\).*/\1/p' "$WORK/serve.out" | sed 's:/*$::')
[ -n "$BASE" ] || { echo "hotboot serve did not start" >&2; exit 1; }
sed "s#http://127.0.0.1:8080#$BASE#g" "$BUILD" > "$WORK/build.json"

python3 - "$RUNS" "$HOTBOOT" "$WORK" "$BASE" "$FILES" "$SIZE" <<'PY'
import json, os, shutil, statistics, subprocess, sys, time
runs, hotboot, work, base, files, size = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
content, cdn, data = (os.path.join(work, n) for n in ("content", "cdn", "data"))

def write_content(seed):
    os.makedirs(os.path.join(content, "base"), exist_ok=True)
    for i in range(files):
        with open(os.path.join(content, "base", f"f{i:05}.bundle"), "wb") as f:
            f.write(seed + os.urandom(size - len(seed)))
    with open(os.path.join(content, "entry.json"), "w") as f:
        json.dump({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"}, f)
    with open(os.path.join(content, "runtime_configuration.json"), "w") as f:
        f.write('{"dbFile": "db.bytes"}')

def publish(resv, extra):
    subprocess.run([hotboot, "publish", content, "--out", cdn, "--version", "1.0.0", "--resv", str(resv),
                    "--base", base, "--package", os.path.join(work, "package")] + extra,
                   check=True, stdout=subprocess.DEVNULL)

def run_one(cmd):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.stderr.write(err.decode(errors="replace")[-4000:])
        sys.exit(f"{cmd[0]} failed")
    return wall, usage.ru_maxrss / 1024

def measure(steps, before):
    walls, peaks = [], []
    for _ in range(runs):
        before()
        wall, peak = 0.0, 0.0
        for cmd in steps:
            w, p = run_one(cmd)
            wall, peak = wall + w, max(peak, p)
        walls.append(wall)
        peaks.append(peak)
    return statistics.median(walls), max(peaks)

client = [hotboot, "run", "--build", os.path.join(work, "build.json"), "--package", os.path.join(work, "package"),
          "--data", data, "--until-entry", "--answer", "confirm"]
write_content(b"first")
publish(1, ["--zip", "1"])
archive = os.path.join(work, "archive.zip")
unpacked = os.path.join(work, "unpacked")
def fresh():
    shutil.rmtree(data, ignore_errors=True)
    shutil.rmtree(unpacked, ignore_errors=True)
first = measure([client], fresh)
installed = os.path.join(work, "installed")
shutil.copytree(data, installed, symlinks=True)
curl_first = measure([["curl", "-sf", "-o", archive, base + "/zip/1/zipFile.zip"],
                      ["unzip", "-q", "-o", archive, "-d", unpacked]], fresh)

write_content(b"second")
publish(2, ["--previous", cdn])
def release_one():
    shutil.rmtree(data, ignore_errors=True)
    shutil.copytree(installed, data, symlinks=True)
    shutil.rmtree(unpacked, ignore_errors=True)
    os.makedirs(unpacked)
update = measure([client], release_one)
config = os.path.join(work, "curl.config")
with open(config, "w") as f:
    for i in range(files):
        f.write(f'url = "{base}/2/f{i:05}.bundle"\noutput = "{unpacked}/f{i:05}.bundle"\n')
curl_update = measure([["curl", "-sf", "-K", config]], release_one)

mib = files * size / 1048576
print(f"first start, archive of {files} files of {size} bytes ({mib:.0f} MiB)")
print(f"  hotboot run          wall {first[0]:8.2f} s   peak {first[1]:8.1f} MiB")
print(f"  curl + unzip         wall {curl_first[0]:8.2f} s   peak {curl_first[1]:8.1f} MiB")
print(f"  ratio                wall {first[0]/curl_first[0]:8.2f}     (median of {runs}; target <= 1.25, peak <= 64 MiB)")
print(f"update of {files} changed files")
print(f"  hotboot run          wall {update[0]:8.2f} s   peak {update[1]:8.1f} MiB")
print(f"  curl, one connection wall {curl_update[0]:8.2f} s   peak {curl_update[1]:8.1f} MiB")
print(f"  ratio                wall {update[0]/curl_update[0]:8.2f}     (median of {runs}; target <= 1.25)")
PY
