#!/usr/bin/env python3
"""The tables of bench/run: medians of its raw measurements and ratios against the
baselines, as Markdown. A ratio is the median of the ratios of paired runs (the
same repetition of both crates), not the ratio of the medians."""

import argparse
import json
import statistics
from collections import defaultdict

NAMES = {"faultry": "faultry", "syn-stack": "syn 1 + quote + proc-macro2", "derive_more": "derive_more 0.99",
         "snafu": "snafu 0.7", "hand": "hand-written"}
PEERS = ("faultry", "derive_more", "snafu")


def load(path):
    data = defaultdict(dict)  # (figure, crate, metric) -> {rep: value}
    with open(path) as f:
        for line in f:
            figure, crate, rep, metric, value = line.rstrip("\n").split("\t")
            data[(figure, crate, metric)][int(rep)] = float(value)
    return data


def median(data, figure, crate, metric):
    values = data.get((figure, crate, metric))
    return statistics.median(values.values()) if values else None


def ratio(data, figure, crate, base, metric):
    a, b = data.get((figure, crate, metric)), data.get((figure, base, metric))
    if not a or not b:
        return None
    pairs = [a[r] / b[r] for r in a if r in b and b[r] > 0]
    return statistics.median(pairs) if pairs else None


def cell(data, figure, crate, base, metric, fmt):
    m = median(data, figure, crate, metric)
    if m is None:
        return "-"
    if crate == base:
        return fmt.format(m)
    r = ratio(data, figure, crate, base, metric)
    return fmt.format(m) + (f" ({r:.2f}x)" if r is not None else "")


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--raw", required=True)
    ap.add_argument("--engine")
    ap.add_argument("--context")
    ap.add_argument("--sizes", default="200 1000")
    ap.add_argument("--corpus-n", default="1000")
    a = ap.parse_args()
    data = load(a.raw)
    sizes = a.sizes.split()
    out = []
    if a.context:
        with open(a.context) as f:
            out += [line.rstrip("\n") + "  " for line in f]
        out.append("")
    reps = {r for v in data.values() for r in v}
    out.append(f"Medians of {len(reps)} interleaved run(s); in brackets the median of the paired ratios "
               "against the first column.")
    out.append("")

    out.append("Clean build of a tiny crate (`CARGO_INCREMENTAL=0`, every dependency built):")
    out.append("")
    crates = ("syn-stack", "faultry", "derive_more", "snafu", "hand")
    out.append("| figure | " + " | ".join(NAMES[c] for c in crates) + " |")
    out.append("|---" * (len(crates) + 1) + "|")
    for figure, metric, label in (("clean-j1", "cpu", "`-j1`, CPU s"),
                                  ("clean-jdefault", "wall", "default jobs, wall s"),
                                  ("clean-jdefault", "cpu", "default jobs, CPU s")):
        out.append(f"| {label} | " + " | ".join(cell(data, figure, c, "syn-stack", metric, "{:.2f}")
                                                for c in crates) + " |")
    out.append("")

    out.append("Warm rebuild of N error types after `touch src/lib.rs` (incremental, as cargo's dev profile):")
    out.append("")
    crates = ("hand", "faultry", "derive_more", "snafu")
    out.append("| figure | " + " | ".join(NAMES[c] for c in crates) + " |")
    out.append("|---" * (len(crates) + 1) + "|")
    for n in sizes:
        for cmd in ("check", "build"):
            figure = f"warm-{cmd}-{n}"
            metrics = [("cpu", "CPU s", "{:.2f}"), ("wall", "wall s", "{:.2f}")]
            if cmd == "check":
                metrics.append(("rss_mb", "rustc peak memory, MB", "{:.0f}"))
            for metric, label, fmt in metrics:
                out.append(f"| `cargo {cmd}`, N = {n}, {label} | " +
                           " | ".join(cell(data, figure, c, "hand", metric, fmt) for c in crates) + " |")
    out.append("")

    if a.engine:
        rows, ctx = engine_rows(a.engine)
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
                           ("BM_ExpandCorpus", f"the N = {a.corpus_n} corpus, `expand_tokens`"),
                           ("BM_ExpandCorpusThroughEntry", f"the N = {a.corpus_n} corpus, C entry point (bytes in and out)")):
            b = rows.get(key)
            if b:
                out.append(f"| {label} | {ms(b):.1f} | {b['per_type'] * 1e6:.1f} |")
        out.append("")

    # The headline figures, one line each.
    big = sizes[-1]
    lines = []
    r = ratio(data, "clean-j1", "faultry", "syn-stack", "cpu")
    if r:
        lines.append(f"| clean build of a tiny crate, `-j1`, CPU, vs the syn stack alone | {r:.2f}x |")
    r = ratio(data, "clean-jdefault", "faultry", "syn-stack", "wall")
    if r:
        lines.append(f"| the same at default jobs, wall | {r:.2f}x |")
    r = ratio(data, f"warm-check-{big}", "faultry", "hand", "cpu")
    if r:
        peers = ", ".join(f"{NAMES[p]} {ratio(data, f'warm-check-{big}', p, 'hand', 'cpu'):.2f}x"
                          for p in ("derive_more", "snafu") if ratio(data, f"warm-check-{big}", p, "hand", "cpu"))
        lines.append(f"| warm check of {big} error types, CPU, vs hand-written | {r:.2f}x ({peers}) |")
    r = ratio(data, f"warm-check-{big}", "faultry", "hand", "rss_mb")
    if r:
        lines.append(f"| rustc peak memory in that check, vs hand-written | {r:.2f}x |")
    if a.engine:
        b, e = rows.get("BM_ExpandCorpus"), rows.get("BM_ExpandCorpusThroughEntry")
        if b:
            through = f" ({ms(e):.0f} ms through the C entry point)" if e else ""
            lines.append(f"| engine time, {a.corpus_n} types | {ms(b):.0f} ms{through} |")
    if lines:
        out.append("Summary:")
        out.append("")
        out.append("| figure | faultry |")
        out.append("|---|---|")
        out += lines
    print("\n".join(out))


if __name__ == "__main__":
    main()
