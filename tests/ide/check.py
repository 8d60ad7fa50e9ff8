#!/usr/bin/env python3
"""The derive inside rust-analyzer's proc-macro server, against faultry-expand.

    check.py --label NAME --server PROC_MACRO_SRV --dylib LIBFAULTRY_IMPL.so --cli FAULTRY_EXPAND [--provide]

For each item of valid.rs and of invalid.rs that derives Error, expands it
through a toolchain's `rust-analyzer-proc-macro-srv` (with ra_expand.py, the
client beside this file: a copy of the project's shared tool tools/ide/, whose
README describes the protocol) and compares the result with faultry-expand's for the
same item: the same tokens, in order, and each pointing at the same source
range (the call site is the derive's path in both). faultry-expand runs with
`--no-provide` unless --provide is given: the dylib's expansion has `provide`
methods exactly when it was built by a compiler that has
`std::error::Request` (nightly).

- valid.rs: every expansion is free of compile errors;
- invalid.rs: every expansion holds one compile_error!, and rust-analyzer
  reports its message at the same place as faultry-expand's tokens say.

Not compared: spacing and jointness (the server prints its own way), and hygiene
(faultry-expand's listing shows locations only). A lifetime is one token `'a` in
both listings: the server gives its quote and name a span each, so their two
ranges are joined.

Prints one line per file; exit status 0 when everything matches, 1 otherwise.
"""

from __future__ import annotations

import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = [("valid.rs", False), ("invalid.rs", True)]

POSITION = re.compile(r"^(\d+):(\d+)-(\d+):(\d+)$")


class Item:
    def __init__(self) -> None:
        self.tokens: list[tuple[str, str]] = []  # (text, where)
        self.reports: list[tuple[str, str]] = []  # (where, message), server side


def normalize_where(where: str) -> str:
    where = re.sub(r" with \w+ hygiene$", "", where.strip())
    return re.sub(r"^(call_site|def_site|mixed_site) \((.*)\)$", r"\1(\2)", where)


def join_lifetimes(tokens: list) -> list:
    out = []
    i = 0
    while i < len(tokens):
        text, where = tokens[i]
        if text == "'" and i + 1 < len(tokens) and re.match(r"^(r#)?\w+$", tokens[i + 1][0]):
            name, name_where = tokens[i + 1]
            a, b = POSITION.match(where), POSITION.match(name_where)
            if where == name_where:
                joined = where
            elif a and b and a.group(3, 4) == b.group(1, 2):
                joined = f"{a.group(1)}:{a.group(2)}-{b.group(3)}:{b.group(4)}"
            else:
                joined = f"{where} + {name_where}"
            out.append(("'" + name, joined))
            i += 2
            continue
        out.append((text, where))
        i += 1
    return out


def server_items(server: str, dylib: str, source: str) -> tuple[int, list, str]:
    """Exit status of ra_expand.py, the items it expanded, its stderr."""
    cmd = [sys.executable, os.path.join(HERE, "ra_expand.py"), "--server", server, "-q", "--all",
           "--spans", dylib, "Error", source]
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
    items: list[Item] = []
    state = "text"
    for line in run.stdout.splitlines():
        if state == "text":
            if line:
                items.append(Item())
                state = "header"
        elif state == "header":
            state = "spans" if line == "--- spans ---" else "text"
        elif line.startswith("rust-analyzer would report at "):
            where, message = line[len("rust-analyzer would report at "):].split(": ", 1)
            items[-1].reports.append((normalize_where(where), message))
        elif not line:
            state = "text"
        elif state == "spans":
            text, where = line.strip().rsplit("  @ ", 1)
            if text.startswith("<none-delimited group>"):
                continue
            if text.endswith(" (joint)"):
                text = text[: -len(" (joint)")]
            items[-1].tokens.append((text, normalize_where(where)))
    for item in items:
        item.tokens = join_lifetimes(item.tokens)
    return run.returncode, items, run.stderr


def cli_items(cli: str, source: str, provide: bool) -> tuple[int, list, str]:
    cmd = [cli, "--tokens", "--spans", source] + ([] if provide else ["--no-provide"])
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
    items: list[Item] = []
    for line in run.stdout.splitlines():
        if line.startswith("// ---- "):
            items.append(Item())
        elif line.startswith("  ") and items:
            text, where = line[2:].rsplit(" @ ", 1)
            if text in ("<none>(", ")<none>"):
                continue
            items[-1].tokens.append((text, normalize_where(where)))
    for item in items:
        item.tokens = join_lifetimes(item.tokens)
    return run.returncode, items, run.stderr


def compile_errors(item: Item) -> list:
    """(where, message) of each `compile_error ! { "..." }` in faultry-expand's tokens."""
    found = []
    toks = item.tokens
    for k in range(len(toks) - 3):
        if toks[k][0] == "compile_error" and toks[k + 1][0] == "!" and toks[k + 3][0].startswith('"'):
            message = toks[k + 3][0][1:-1].replace('\\"', '"').replace("\\\\", "\\")
            found.append((toks[k][1], message))
    return found


def first_difference(a: list, b: list) -> str:
    for k, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"token {k}: server {x[0]!r} @ {x[1]}, faultry-expand {y[0]!r} @ {y[1]}"
    return f"server has {len(a)} tokens, faultry-expand {len(b)}"


def check(args, name: str, expect_errors: bool) -> list:
    source = os.path.join(HERE, name)
    problems = []
    ra_status, ra, ra_err = server_items(args.server, args.dylib, source)
    cli_status, cli, cli_err = cli_items(args.cli, source, args.provide)
    if ra_status != (1 if expect_errors else 0):
        problems.append(f"ra_expand.py exited with {ra_status}\n{ra_err.strip()}")
    if cli_status != (1 if expect_errors else 0):
        problems.append(f"faultry-expand exited with {cli_status}\n{cli_err.strip()}")
    if len(ra) != len(cli) or not ra:
        problems.append(f"the server expanded {len(ra)} items, faultry-expand {len(cli)}")
        return problems
    for k, (x, y) in enumerate(zip(ra, cli)):
        where = f"item {k + 1}"
        if [t for t, _ in x.tokens] != [t for t, _ in y.tokens]:
            problems.append(f"{where}: different tokens: {first_difference(x.tokens, y.tokens)}")
        elif x.tokens != y.tokens:
            problems.append(f"{where}: different spans: {first_difference(x.tokens, y.tokens)}")
        errors = compile_errors(y)
        if expect_errors and (len(errors) != 1 or x.reports != errors):
            problems.append(f"{where}: rust-analyzer would report {x.reports}, faultry-expand has {errors}")
        if not expect_errors and (errors or x.reports):
            problems.append(f"{where}: unexpected compile errors: {x.reports or errors}")
    # The dylib decides about `provide` by its compiler: check that it is the
    # mode faultry-expand was asked for, not only that both agree.
    has_provide = any(t == "provide" for item in ra for t, _ in item.tokens)
    if not expect_errors and has_provide != args.provide:
        problems.append(f"the server's expansion {'has' if has_provide else 'has no'} provide methods")
    return problems


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--label", required=True, help="the toolchain's name, for the messages")
    ap.add_argument("--server", required=True)
    ap.add_argument("--dylib", required=True)
    ap.add_argument("--cli", required=True)
    ap.add_argument("--provide", action="store_true")
    args = ap.parse_args()
    failed = False
    for name, expect_errors in CASES:
        problems = check(args, name, expect_errors)
        what = "compile errors" if expect_errors else "expansions"
        if problems:
            failed = True
            print(f"ide ({args.label}): {name}: FAILED")
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            print(f"ide ({args.label}): {name}: the server's {what} equal faultry-expand's, tokens and spans")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
