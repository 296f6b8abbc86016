#!/usr/bin/env bash
# An up-to-date start to the entry scene (no splash, nothing to fetch but "versions.json") against
# curl fetching "versions.json" once, both from `hotboot serve` on loopback, in one run: the wall
# time and the CPU time (user + system) of each process, median of RUNS.
#   HOTBOOT=path/to/hotboot PACKAGE=path/to/demo/package RUNS=10 bash bench/start_vs_curl.sh
# (BUILD_FILE defaults to the build.json beside the package.)
# shellcheck source=bench/lib/bench.sh
source "$(dirname "$0")/lib/bench.sh"
PACKAGE=${PACKAGE:-build/release/demo/package}
# The build writes the demo's build file with the public key its game code is signed with.
BUILD_FILE=${BUILD_FILE:-$(dirname "$PACKAGE")/build.json}
RUNS=${RUNS:-10}
require hotboot
require_demo "$PACKAGE" "$BUILD_FILE"
require curl
require_python "the timing"
bench_workdir hotboot-start

cp -r data/demo/cdn "$WORK/cdn"
start_hotboot_serve "$WORK/cdn" --port 0
BASE=$SERVE_BASE
demo_build_file "$BUILD_FILE" "$BASE" "$WORK/build.json"

python3 - "$RUNS" "$HOTBOOT" "$WORK" "$PACKAGE" "$BASE" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time
runs, hotboot, work, package, base = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]

def measure(cmd, before=None):
    walls, cpus = [], []
    for _ in range(runs):
        if before: before()
        start_usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        walls.append(time.monotonic() - start)
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(usage.ru_utime - start_usage.ru_utime + usage.ru_stime - start_usage.ru_stime)
        if result.returncode != 0:
            sys.stderr.write(result.stderr.decode(errors="replace"))
            sys.exit(f"{cmd[0]} failed with {result.returncode}")
    return statistics.median(walls), statistics.median(cpus)

data = os.path.join(work, "data")
start = measure([hotboot, "run", "--build", os.path.join(work, "build.json"), "--package", package,
                 "--data", data, "--until-entry"], before=lambda: shutil.rmtree(data, ignore_errors=True))
fetch = measure(["curl", "-sf", "-o", "/dev/null", base + "/versions.json"])
print(f"hotboot run --until-entry  wall {start[0]*1000:8.1f} ms  cpu {start[1]*1000:8.1f} ms")
print(f"curl versions.json         wall {fetch[0]*1000:8.1f} ms  cpu {fetch[1]*1000:8.1f} ms")
print(f"ratio                      wall {start[0]/fetch[0]:8.2f}     cpu {start[1]/max(fetch[1], 1e-6):8.2f}   (median of {runs})")
print(f"bench-row: up-to-date start, wall | {start[0]*1000:.1f} ms | curl versions.json | {fetch[0]*1000:.1f} ms | {start[0]/fetch[0]:.2f} | information")
print(f"bench-row: up-to-date start, cpu | {start[1]*1000:.1f} ms | curl versions.json | {fetch[1]*1000:.1f} ms | {start[1]/max(fetch[1], 1e-6):.2f} | information")
PY
