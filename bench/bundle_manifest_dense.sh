#!/usr/bin/env bash
# `hotboot bundle manifest` end to end (spec files read, table resolved, index written and
# compressed) on N specs that each depend on every earlier one, the densest table: wall time and
# the peak memory of the command, for each N. The table lists N * (N - 1) names, so time per name
# is the figure that should stay about flat.
#   HOTBOOT=path/to/hotboot COUNTS="500 1000 2000" bash bench/bundle_manifest_dense.sh
# shellcheck source=bench/lib/bench.sh
source "$(dirname "$0")/lib/bench.sh"
COUNTS=${COUNTS:-500 1000 2000}
TIMEOUT=${TIMEOUT:-300}
require hotboot
require_python "the specs, the timing and the peak memory"
bench_workdir hotboot-bench

python3 - "$HOTBOOT" "$WORK" "$TIMEOUT" $COUNTS <<'PY'
import json, os, signal, sys, time

hotboot, work, timeout = sys.argv[1], sys.argv[2], int(sys.argv[3])
print(f"{'specs':>6} {'names':>10} {'seconds':>9} {'ns/name':>9} {'peak MiB':>9}  result")
for count in map(int, sys.argv[4:]):
    folder = os.path.join(work, str(count))
    os.makedirs(folder)
    names, paths = [], []
    for i in range(count):
        path = os.path.join(folder, f"b{i}.json")
        with open(path, "w") as f:
            json.dump({"name": f"b{i}", "dependencies": names}, f)
        names = names + [f"b{i}"]
        paths.append(path)
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        quiet = os.open(os.devnull, os.O_WRONLY)
        os.dup2(quiet, 1)
        os.execv(hotboot, [hotboot, "bundle", "manifest", *paths, "-o", os.path.join(folder, "manifest")])
    deadline = start + timeout
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            done, status, usage = os.wait4(pid, 0)
            break
        time.sleep(0.01)
    seconds = time.monotonic() - start
    listed = count * (count - 1)
    result = "ok" if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else f"failed (status {status})"
    print(f"{count:>6} {listed:>10} {seconds:>9.2f} {seconds * 1e9 / max(listed, 1):>9.0f} {usage.ru_maxrss / 1024:>9.0f}  {result}")
    # No baseline: the figure is the time per name, which should stay about flat as N grows.
    print(f"bench-row: bundle manifest of {count} dense specs | {seconds * 1e9 / max(listed, 1):.0f} ns/name | - | - | - | "
          f"{'information' if result == 'ok' else result}")
PY
