#!/usr/bin/env python3
"""One table of every benchmark of a `./dev bench` run beside its baseline of the same run.

    python3 bench/report.py OUT.md JSON_DIR SCRIPT_LOG...

JSON_DIR holds the Google Benchmark executables' results (--benchmark_out, JSON); each SCRIPT_LOG
is the output of a comparison script, whose rows are its lines "bench-row: NAME | OURS | BASELINE |
BASELINE VALUE | RATIO | TARGET". The table is printed and written to OUT.md.
"""
import json
import pathlib
import sys

# Google Benchmark results measured beside a baseline in the same executable, and their target
# ratio (ours / baseline, at most).
PAIRS = {
    "OursParse": ("ReferenceParse", "libprotobuf parse", 1.0),
    "OursWrite": ("ReferenceWrite", "libprotobuf write", 1.0),
    "BM_EventCenterDispatch/10": ("BM_PlainFunctionLoop/10", "plain std::function loop", 1.2),
    "BM_ZipHelperDecompressFile/real_time": ("BM_UnzipBaseline/real_time", "unzip", None),
    "BM_UpdateMd5Check/real_time": ("BM_Md5sumBaseline/real_time", "md5sum", 1.1),
}
# Targets on a benchmark's own figure: the counter (or "time") and its bound.
BOUNDS = {
    "BM_IdleFrame/10000": ("ns_per_component", 20.0),
    "BM_RoutineResume/10000": ("ns_per_resume", 50.0),
    "BM_EffectTreesFrame": ("ns_per_node", 50.0),
    "BM_InvocationTick/10000": ("ns_per_record", 5.0),
    "DiffSelection": ("time", 20.0),
}


def figure(run):
    return f"{run['real_time']:.4g} {run['time_unit']}"


def google_rows(json_dir):
    rows = []
    for path in sorted(pathlib.Path(json_dir).glob("*.json")):
        runs = {r["name"]: r for r in json.loads(path.read_text()).get("benchmarks", [])
                if r.get("run_type", "iteration") == "iteration"}
        baselines = {pair[0] for pair in PAIRS.values()}
        for name, run in runs.items():
            if name in baselines:
                continue
            if name in PAIRS and PAIRS[name][0] in runs:
                base_name, label, target = PAIRS[name]
                base = runs[base_name]
                ratio = run["real_time"] / base["real_time"]
                rows.append([f"{path.stem} {name}", figure(run), label, figure(base), f"{ratio:.3f}",
                             f"<= {target}" if target else "information",
                             ("met" if ratio <= target else "missed") if target else ""])
                continue
            bound = BOUNDS.get(name)
            if bound:
                counter, limit = bound
                value = run["real_time"] if counter == "time" else run.get(counter)
                if value is not None and counter.startswith("ns_per"):
                    value *= 1e9  # inverted rate counters are written in seconds per item
                unit = run["time_unit"] if counter == "time" else counter
                shown = figure(run) if counter == "time" or value is None else f"{value:.4g} {counter}"
                rows.append([f"{path.stem} {name}", shown, "-", "-", "-", f"{unit} < {limit:g}",
                             "met" if value is not None and value < limit else "missed"])
            else:
                rows.append([f"{path.stem} {name}", figure(run), "-", "-", "-", "-", ""])
    return rows


def script_rows(log):
    """The rows a comparison script printed; a script that printed none has one row saying so."""
    rows = []
    for line in pathlib.Path(log).read_text(errors="replace").splitlines():
        if not line.startswith("bench-row: "):
            continue
        cells = [c.strip() for c in line[len("bench-row: "):].split("|")]
        if len(cells) != 6:
            continue
        name, ours, baseline, base_value, ratio, target = cells
        verdict = ""
        if target.startswith("<= "):
            try:
                number = float(ours.split()[0]) if ratio == "-" else float(ratio)
                verdict = "met" if number <= float(target[3:].split()[0]) else "missed"
            except ValueError:
                verdict = ""
        rows.append([name, ours, baseline, base_value, ratio, target, verdict])
    if not rows:
        name = pathlib.Path(log).name.removesuffix(".log")
        rows.append([name, "no figures (see its output above)", "-", "-", "-", "-", "missed"])
    return rows


def main():
    out, json_dir, logs = sys.argv[1], sys.argv[2], sys.argv[3:]
    rows = google_rows(json_dir)
    for log in logs:
        rows += script_rows(log)
    header = ["benchmark", "ours", "baseline", "baseline figure", "ratio", "target", "verdict"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    missed = sum(row[-1] == "missed" for row in rows)
    lines += ["", f"{len(rows)} figures; targets missed: {missed}"]
    text = "\n".join(lines) + "\n"
    pathlib.Path(out).parent.mkdir(parents=True, exist_ok=True)
    pathlib.Path(out).write_text(text)
    print(text, end="")


if __name__ == "__main__":
    main()
