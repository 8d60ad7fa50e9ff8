#!/usr/bin/env python3
"""The tables of bench/run: medians of its raw measurements and ratios against the
baselines, as Markdown. A ratio is the median of the ratios of paired runs (the
same repetition of both crates), not the ratio of the medians; beside it, the
lowest and highest of those paired ratios. Instruction counts (one run under
callgrind, every process summed) stand beside the timings.

    bench/report.py --callgrind DIR --figure F --crate C

prints one line per callgrind output file in DIR (figure, crate, run, what the
process was, instructions), for the --instructions file of the report."""

import argparse
import json
import os
import re
import statistics
from collections import defaultdict

NAMES = {"faultry": "faultry", "syn-stack": "syn 1 + quote + proc-macro2", "derive_more": "derive_more 0.99",
         "snafu": "snafu 0.7", "hand": "hand-written"}
CXX = {"clang++", "clang", "c++", "g++", "cc1plus"}
LINKERS = {"cc", "collect2", "ld", "ld.lld", "rust-lld", "ld.bfd", "ld.gold"}


def process_label(cmd):
    """What one process was, from its command line: the C++ compiler, rustc on one
    crate, a build script's run, the linker, cargo or something else."""
    argv = cmd.split()
    prog = os.path.basename(argv[0]) if argv else ""
    out_dir = next((argv[i + 1] for i, a in enumerate(argv[:-1]) if a == "--out-dir"), "")
    package = re.search(r"/build/(.+)-[0-9a-f]{16}(/|$)", out_dir or (argv[0] if argv else ""))
    if prog == "rustc" or prog.startswith("rustc-"):
        crate = argv[argv.index("--crate-name") + 1] if "--crate-name" in argv else "___"
        if crate == "___":  # `rustc -vV`, `rustc - --crate-name ___ --print=...`
            return "rustc: cargo's queries"
        if crate == "build_script_build":
            return f"rustc: {package.group(1) if package else '?'} build script"
        return f"rustc: {crate}"
    if prog == "build-script-build":
        return f"{package.group(1) if package else '?'} build script (run)"
    if prog in CXX or re.fullmatch(r"(clang\+\+|g\+\+|c\+\+)-[0-9.]+", prog):
        return "C++ compiler"
    if prog in LINKERS:
        return "linker"
    if prog in ("cargo", "ar"):
        return prog
    return "other"


def callgrind_lines(directory, figure, crate, rep=1):
    lines = []
    for name in sorted(os.listdir(directory)):
        cmd, total = "", None
        with open(os.path.join(directory, name), errors="replace") as f:
            for line in f:
                if line.startswith("cmd:"):
                    cmd = line[4:].strip()
                elif line.startswith("summary:"):
                    total = int(line.split()[1])
        if total is not None:
            lines.append(f"{figure}\t{crate}\t{rep}\t{process_label(cmd)}\t{total}")
    return lines


def load(path):
    data = defaultdict(dict)  # (figure, crate, metric) -> {rep: value}
    with open(path) as f:
        for line in f:
            figure, crate, rep, metric, value = line.rstrip("\n").split("\t")
            data[(figure, crate, metric)][int(rep)] = float(value)
    return data


def load_instructions(path, data):
    """Adds each run's total ("instr") and the crate's own rustc ("instr_crate") to
    data, in G instructions; returns {(figure, crate): {label: instructions}}."""
    parts = defaultdict(lambda: defaultdict(int))
    if not path or not os.path.exists(path):
        return parts
    totals = defaultdict(int)
    with open(path) as f:
        for line in f:
            figure, crate, rep, label, value = line.rstrip("\n").split("\t")
            totals[(figure, crate, "instr", int(rep))] += int(value)
            if label == "rustc: corpus":
                totals[(figure, crate, "instr_crate", int(rep))] += int(value)
            parts[(figure, crate)][label] += int(value)
    for (figure, crate, metric, rep), value in totals.items():
        data[(figure, crate, metric)][rep] = value / 1e9
    return parts


def median(data, figure, crate, metric):
    values = data.get((figure, crate, metric))
    return statistics.median(values.values()) if values else None


def paired(data, figure, crate, base, metric, base_figure=None):
    a, b = data.get((figure, crate, metric)), data.get((base_figure or figure, base, metric))
    if not a or not b:
        return []
    return [a[r] / b[r] for r in a if r in b and b[r] > 0]


def ratio(data, figure, crate, base, metric, base_figure=None):
    pairs = paired(data, figure, crate, base, metric, base_figure)
    return statistics.median(pairs) if pairs else None


def ratio_text(data, figure, crate, base, metric, base_figure=None):
    """"0.88x" and, over several runs, the spread of the paired ratios: "0.88x, 0.85-0.91"."""
    pairs = paired(data, figure, crate, base, metric, base_figure)
    if not pairs:
        return None
    text = f"{statistics.median(pairs):.2f}x"
    if len(pairs) > 1:
        text += f", {min(pairs):.2f}-{max(pairs):.2f}"
    return text


def cell(data, figure, crate, base, metric, fmt):
    m = median(data, figure, crate, metric)
    if m is None:
        return "-"
    if crate == base:
        return fmt.format(m)
    r = ratio_text(data, figure, crate, base, metric)
    return fmt.format(m) + (f" ({r})" if r is not None else "")


def table(out, data, crates, base, rows):
    """rows: (label, figure, metric, format); a row without any value is left out."""
    rows = [r for r in rows if any(median(data, r[1], c, r[2]) is not None for c in crates)]
    if not rows:
        return False
    out.append("| figure | " + " | ".join(NAMES[c] for c in crates) + " |")
    out.append("|---" * (len(crates) + 1) + "|")
    for label, figure, metric, fmt in rows:
        out.append(f"| {label} | " + " | ".join(cell(data, figure, c, base, metric, fmt) for c in crates) + " |")
    out.append("")
    return True


def engine_rows(path):
    with open(path) as f:
        doc = json.load(f)
    rows = {}
    for b in doc["benchmarks"]:
        aggregated = b.get("run_type") == "aggregate"
        if aggregated and b.get("aggregate_name") not in ("median", "BigO", "RMS"):
            continue
        name = b.get("run_name", b["name"])
        if aggregated and b["aggregate_name"] in ("BigO", "RMS"):
            rows[name + "/" + b["aggregate_name"]] = b
        elif aggregated or name not in rows:
            rows[name] = b
    return rows, doc.get("context", {})


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def breakdown(out, parts, figure, crates):
    """The instructions of one figure by process, the largest first."""
    present = [c for c in crates if parts.get((figure, c))]
    if not present:
        return
    parts = {c: dict(parts[(figure, c)]) for c in present}
    for c in present:  # processes under 0.01 G everywhere go together
        small = [label for label in parts[c] if max(parts[d].get(label, 0) for d in present) < 1e7]
        if small:
            parts[c]["the rest (under 0.01 G each)"] = sum(parts[c].pop(label) for label in small)
    parts = {(figure, c): v for c, v in parts.items()}
    labels = sorted({label for c in present for label in parts[(figure, c)]},
                    key=lambda label: -max(parts[(figure, c)].get(label, 0) for c in present))
    out.append("| process | " + " | ".join(NAMES[c] for c in present) + " |")
    out.append("|---" * (len(present) + 1) + "|")
    for label in labels:
        shown = "rustc: the benchmark crate" if label == "rustc: corpus" else label
        out.append(f"| {shown} | " + " | ".join(
            f"{parts[(figure, c)][label] / 1e9:.2f}" if label in parts[(figure, c)] else "-" for c in present) + " |")
    out.append("| total | " + " | ".join(f"{sum(parts[(figure, c)].values()) / 1e9:.2f}" for c in present) + " |")
    out.append("")


def engine_table(out, path, corpus_n):
    rows, _ = engine_rows(path)
    out.append("The engine alone (Google Benchmark, `faultry_bench_expand`, median wall time):")
    out.append("")
    out.append("| input | time, ms | per variant or type, µs |")
    out.append("|---|---|---|")
    for n in (100, 1000, 10000):
        b = rows.get(f"BM_ExpandEnum/{n}")
        if b:
            out.append(f"| one enum of {n:,} variants | {ms(b):.1f} | {b['per_variant'] * 1e6:.1f} |")
    big_o, rms = rows.get("BM_ExpandEnum/BigO"), rows.get("BM_ExpandEnum/RMS")
    if big_o and "real_coefficient" in big_o:
        unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3}.get(big_o.get("time_unit", "ns"), 1.0)
        fit = f"| linear fit over the three | {big_o['real_coefficient'] * unit:.1f} µs × N"
        if rms and "rms" in rms:
            fit += f", RMS {rms['rms'] * 100:.0f}%"
        out.append(fit + " | |")
    for key, label in (("BM_ExpandTypes/1000", "1,000 separate types (5 shapes)"),
                       ("BM_ExpandCorpus", f"the N = {corpus_n} corpus, `expand_tokens`"),
                       ("BM_ExpandCorpusThroughEntry", f"the N = {corpus_n} corpus, C entry point (bytes in and out)")):
        b = rows.get(key)
        if b:
            out.append(f"| {label} | {ms(b):.1f} | {b['per_type'] * 1e6:.1f} |")
    out.append("")
    return rows


def summary(data, a, rows):
    """The headline figures, one line each: faultry against its baseline, and the
    peers in brackets."""
    big = a.sizes.split()[-1]
    lines = []

    def line(label, figure, base, metric, peers=(), base_figure=None, instr=True):
        r = ratio_text(data, figure, "faultry", base, metric, base_figure)
        if r is None:
            return
        text = f"{r}"
        i = ratio(data, figure, "faultry", base, "instr") if instr else None
        if i is not None:
            text = f"{i:.2f}x in instructions; CPU {r}"
        others = []
        for p in peers:
            pi = ratio(data, figure, p, base, "instr") if instr else None
            pr = ratio(data, figure, p, base, metric, base_figure)
            if pr is not None:
                others.append(f"{NAMES[p]} " + (f"{pi:.2f}x, CPU " if pi is not None else "") + f"{pr:.2f}x")
        lines.append(f"| {label} | {text}" + (f" ({'; '.join(others)})" if others else "") + " |")

    line("marginal clean build beside serde_derive, `-j1`, vs derive_more's marginal", "marginal", "derive_more",
         "cpu", ("snafu",))
    line("the same, sum of cargo's unit times", "marginal", "derive_more", "units", ("snafu",), instr=False)
    line("the same, with the packages whose features the derive changes, CPU", "marginal-features", "derive_more",
         "cpu", ("snafu",), instr=False)
    line("clean build of a tiny crate, `-j1`, vs the syn stack alone", "clean-j1", "syn-stack", "cpu")
    line("the same at default jobs, wall", "clean-jdefault", "syn-stack", "wall", instr=False)
    line(f"warm check of {big} error types, vs hand-written", f"warm-check-{big}", "hand", "cpu",
         ("derive_more", "snafu"))
    line(f"edit loop: {big} types in {a.modules} modules, one edited, `cargo check`, vs hand-written",
         f"edit-{big}", "hand", "cpu", ("derive_more", "snafu"))
    line("rustc peak memory in the warm check, vs hand-written", f"warm-check-{big}", "hand", "rss_mb", instr=False)
    if rows:
        b, e = rows.get("BM_ExpandCorpus"), rows.get("BM_ExpandCorpusThroughEntry")
        if b:
            through = f" ({ms(e):.0f} ms through the C entry point)" if e else ""
            lines.append(f"| engine time, {a.corpus_n} types | {ms(b):.0f} ms{through} |")
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--raw")
    ap.add_argument("--instructions")
    ap.add_argument("--engine")
    ap.add_argument("--context")
    ap.add_argument("--sizes", default="200 1000")
    ap.add_argument("--corpus-n", default="1000")
    ap.add_argument("--modules", default="10")
    ap.add_argument("--callgrind", metavar="DIR")
    ap.add_argument("--figure")
    ap.add_argument("--crate")
    a = ap.parse_args()
    if a.callgrind:
        print("\n".join(callgrind_lines(a.callgrind, a.figure, a.crate)))
        return
    data = load(a.raw)
    parts = load_instructions(a.instructions, data)
    sizes = a.sizes.split()
    big = sizes[-1]
    out = []
    if a.context:
        with open(a.context) as f:
            out += [line.rstrip("\n") + "  " for line in f]
        out.append("")
    reps = {r for k, v in data.items() if not k[2].startswith("instr") for r in v}
    out.append(f"Medians of {len(reps)} interleaved run(s); in brackets the median of the paired ratios "
               "against the first column and, over several runs, their lowest and highest. Instructions: "
               "one run under callgrind, every process summed, in G.")
    out.append("")

    marginal = ("derive_more", "faultry", "snafu")
    if any(median(data, "marginal", c, "cpu") is not None for c in marginal):
        out.append("Marginal clean build beside serde_derive (`serde` with its derive already built; "
                   "the packages the error derive adds cleaned and built again, `-j1`, `CARGO_INCREMENTAL=0`):")
        out.append("")
        table(out, data, marginal, "derive_more", (
            ("CPU s", "marginal", "cpu", "{:.2f}"),
            ("sum of cargo's unit times, s", "marginal", "units", "{:.2f}"),
            ("G instructions", "marginal", "instr", "{:.2f}"),
            ("with the packages whose features it changes (and their dependents), CPU s",
             "marginal-features", "cpu", "{:.2f}"),
            ("the same, sum of cargo's unit times, s", "marginal-features", "units", "{:.2f}")))
        if any(parts.get(("marginal", c)) for c in marginal):
            out.append("The marginal build's instructions by process, G:")
            out.append("")
            breakdown(out, parts, "marginal", ("faultry", "derive_more", "snafu"))

    out.append("Clean build of a tiny crate (`CARGO_INCREMENTAL=0`, every dependency built):")
    out.append("")
    if not table(out, data, ("syn-stack", "faultry", "derive_more", "snafu", "hand"), "syn-stack", (
            ("`-j1`, CPU s", "clean-j1", "cpu", "{:.2f}"),
            ("`-j1`, G instructions", "clean-j1", "instr", "{:.2f}"),
            ("default jobs, wall s", "clean-jdefault", "wall", "{:.2f}"),
            ("default jobs, CPU s", "clean-jdefault", "cpu", "{:.2f}"))):
        out.pop(), out.pop()

    out.append("Warm rebuild of N error types after `touch src/lib.rs` (incremental, as cargo's dev profile):")
    out.append("")
    rows = []
    for n in sizes:
        for cmd in ("check", "build"):
            figure = f"warm-{cmd}-{n}"
            rows += [(f"`cargo {cmd}`, N = {n}, CPU s", figure, "cpu", "{:.2f}"),
                     (f"`cargo {cmd}`, N = {n}, wall s", figure, "wall", "{:.2f}")]
            if cmd == "check":
                rows += [(f"`cargo {cmd}`, N = {n}, G instructions", figure, "instr", "{:.2f}"),
                         (f"`cargo {cmd}`, N = {n}, of which rustc on the crate", figure, "instr_crate", "{:.2f}"),
                         (f"`cargo {cmd}`, N = {n}, rustc peak memory, MB", figure, "rss_mb", "{:.0f}")]
    if not table(out, data, ("hand", "faultry", "derive_more", "snafu"), "hand", rows):
        out.pop(), out.pop()

    figure = f"edit-{big}"
    out.append(f"Edit loop: {big} error types in {a.modules} modules, a line comment appended to one, "
               "`cargo check` (incremental):")
    out.append("")
    if not table(out, data, ("hand", "faultry", "derive_more", "snafu"), "hand", (
            ("CPU s", figure, "cpu", "{:.2f}"),
            ("wall s", figure, "wall", "{:.2f}"),
            ("G instructions", figure, "instr", "{:.2f}"),
            ("of which rustc on the crate", figure, "instr_crate", "{:.2f}"))):
        out.pop(), out.pop()

    engine = engine_table(out, a.engine, a.corpus_n) if a.engine else None

    lines = summary(data, a, engine)
    if lines:
        out.append("Summary (in brackets the peers, against the same baseline):")
        out.append("")
        out.append("| figure | faultry |")
        out.append("|---|---|")
        out += lines
    print("\n".join(out))


if __name__ == "__main__":
    main()
