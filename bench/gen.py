#!/usr/bin/env python3
"""Writes one corpus of error types four ways, for bench/run.

    bench/gen.py --out DIR --n N [--seed S] [--faultry PATH] [--name NAME]

writes DIR/{faultry,derive_more,snafu,hand}/, four crates whose library (named
`corpus`) declares the same N error types: derived with faultry, derived with
derive_more 0.99, derived with snafu 0.7, and written by hand (`impl Display`,
`impl Error` with `source`, `impl From`). Each crate has `examples/check.rs`, which
builds a value of every struct and of every enum variant and prints its message and
its source chain, one line each; the four outputs must be identical.

    bench/gen.py --syn-stack DIR

writes a crate that only depends on syn 1 (default features), quote and
proc-macro2: the cost of a syn-based derive's dependencies alone.

--modules K splits the types of each crate into K modules (src/m0.rs, ...), for an
edit loop that touches one of them; --serde makes every crate depend on serde with
its derive (and derive `Serialize` and `Deserialize` for one struct), so that syn,
quote and proc-macro2 are in the graph before the error derive comes in.

The mix is drawn from a seeded random generator (same seed, same corpus): structs
and enums, named and tuple fields, `#[from]`, `#[source]`, a field named `source`,
`Option` sources, generics, transparent types and variants, and messages with
`{field}`, `{0:?}`, `.field` arguments and `x = expr` arguments. Sources are
standard-library errors or earlier types of the corpus, so chains are several
errors long.

Where a peer cannot express a form, its crate gets the nearest equivalent (the
comments in the `Flavour` subclasses say where), always with the same messages and
source chains:
- derive_more 0.99 has no `name = expr` format arguments (written as positional
  arguments), no `Option` sources (such a struct gets a hand-written `impl Error`),
  no transparent forwarding of `source` (the wrapped field is marked
  `#[error(not(source))]`: the same chain, since only errors without a source of
  their own are ever wrapped transparently), and `Box<dyn Error>` is not an `Error`
  for it (so boxed errors only appear wrapped transparently).
- snafu 0.7 has no tuple variants or tuple structs (fields `_0`, `_1`, ...
  instead; its opaque newtype only wraps errors that snafu derived), no
  transparent variants (the message forwards to a field that is not a source, and
  a `From` is written by hand when the variant had `#[from]`), and no `Option`
  sources (such a struct is written by hand). `#[from]` becomes
  `#[snafu(context(false))]`, and every enum gets `#[snafu(module)]` so the context
  selectors of different enums do not collide.
"""

import argparse
import os
import random

FLAVOURS = ("faultry", "derive_more", "snafu", "hand")

# Standard-library errors without a source of their own: (type, constructor).
LEAVES = {
    "io": ("std::io::Error", 'std::io::Error::new(std::io::ErrorKind::Other, "{w}")'),
    "int": ("std::num::ParseIntError", '"{w}".parse::<u32>().unwrap_err()'),
    "float": ("std::num::ParseFloatError", '"{w}".parse::<f64>().unwrap_err()'),
    "utf8": ("std::str::Utf8Error", "String::from_utf8(vec![b'a', 0xff]).unwrap_err().utf8_error()"),
    "fmt": ("std::fmt::Error", "std::fmt::Error"),
}
BOXED = ("Box<dyn std::error::Error + Send + Sync>", 'Box::<dyn std::error::Error + Send + Sync>::from("{w}")')

WORDS = ("cannot", "read", "write", "open", "parse", "the", "config", "file", "entry", "table",
         "request", "reply", "server", "cache", "index", "lock", "plugin", "schema", "token",
         "stream", "header", "value", "limit", "failed", "missing", "invalid", "busy", "closed")
TYPE_STEMS = ("Config", "Parse", "Load", "Connect", "Query", "Render", "Index", "Cache", "Auth",
              "Upload", "Decode", "Plugin", "Schema", "Sync", "Build", "Lock", "Fetch", "Store")
VARIANTS = ("Read", "Write", "Open", "Missing", "Invalid", "Timeout", "Denied", "Io", "Parse",
            "Format", "Limit", "Closed", "Retry", "Unknown", "Busy", "Corrupt", "Empty", "Conflict",
            "Decode", "Encode", "Connect", "Refused")
# name -> kind: "str", "int" or "path"
FIELDS = {"path": "path", "name": "str", "key": "str", "host": "str", "user": "str",
          "table": "str", "line": "int", "offset": "int", "limit": "int", "count": "int",
          "port": "int", "id": "int", "attempts": "int", "size": "int"}
FIELD_TYPES = {"str": "String", "int": "u32", "path": "std::path::PathBuf"}


class Field:
    """One field. `name` is None in a tuple body. `role` is None (plain), "source"
    (the source, named `source` or marked), "from" (source with a conversion),
    "transparent" or "option" (an `Option` source)."""

    def __init__(self, name, ty, kind, value, role=None):
        self.name, self.ty, self.kind, self.value, self.role = name, ty, kind, value, role
        self.index = None  # position in its body


class Variant:
    """A struct body or an enum variant. `message` is a list of parts: ("lit", text)
    or ("ph", field index, spec, mode, extra) with mode "inline", "dot" or "named"
    (extra: the argument's name); None for a transparent body."""

    def __init__(self, name, tuple_body, fields, message):
        self.name, self.tuple, self.fields, self.message = name, tuple_body, fields, message
        for i, f in enumerate(fields):
            f.index = i

    def source(self):
        for f in self.fields:
            if f.role in ("source", "from", "option"):
                return f
        return None

    def from_field(self):
        for f in self.fields:
            if f.role == "from" or (f.role == "transparent" and getattr(f, "from_", False)):
                return f
        return None

    def transparent(self):
        return self.message is None


class Type:
    def __init__(self, name, is_enum, variants, generic=False):
        self.name, self.is_enum, self.variants, self.generic = name, is_enum, variants, generic
        self.depth = 0

    def has_option_source(self):
        return any(f.role == "option" for v in self.variants for f in v.fields)

    def path(self, v):
        return f"{self.name}::{v.name}" if self.is_enum else self.name


# --- drawing a corpus -----------------------------------------------------------

class Corpus:
    def __init__(self, n, seed):
        self.rng = random.Random(seed)
        self.types = []
        for i in range(n):
            self.types.append(self.draw_type(i))

    def word(self):
        return self.rng.choice(WORDS)

    def words(self, lo, hi):
        return " ".join(self.word() for _ in range(self.rng.randint(lo, hi)))

    def leaf(self, kinds=tuple(LEAVES)):
        ty, ctor = LEAVES[self.rng.choice(kinds)]
        return ty, ctor.replace("{w}", self.word())

    def source_type(self, depth_out):
        """A source: a standard error, or an earlier corpus type that is not generic
        and whose own chain is short."""
        earlier = [t for t in self.types[-40:] if not t.generic and t.depth < 3]
        if earlier and self.rng.random() < 0.4:
            t = self.rng.choice(earlier)
            depth_out.append(t.depth + 1)
            return t.name, f"mk_{t.name.lower()}()"
        return self.leaf()

    def plain_field(self, name, used):
        if name is None:
            name = self.rng.choice([f for f in FIELDS if f not in used])
        kind = FIELDS[name]
        w = self.word()
        value = {"str": f'String::from("{w}")', "int": str(self.rng.randint(1, 9999)),
                 "path": f'std::path::PathBuf::from("/var/{w}")'}[kind]
        return Field(name, FIELD_TYPES[kind], kind, value)

    def message(self, fields, tuple_body):
        for i, f in enumerate(fields):
            f.index = i
        parts = [("lit", self.words(1, 3))]
        shown = [f for f in fields if f.role is None]
        self.rng.shuffle(shown)
        for k, f in enumerate(shown[: self.rng.randint(0, 2)]):
            parts.append(("lit", " " + self.word() + " "))
            r = self.rng.random()
            spec = ":?" if (f.kind != "path" and self.rng.random() < 0.25) else ""
            if f.kind == "path" or r < 0.55:
                parts.append(("ph", f.index, spec, "inline", None))
            elif r < 0.8:
                parts.append(("ph", f.index, spec, "dot", None))
            else:
                label = f"{f.name}_{'len' if f.kind == 'str' else 'next'}" if f.name else f"n{k}"
                parts.append(("ph", f.index, "", "named", label))
        src = next((f for f in fields if f.role in ("source", "from")), None)
        if src is not None and not tuple_body and self.rng.random() < 0.3:
            parts.append(("lit", ": "))
            parts.append(("ph", src.index, "", "inline", None))
        return parts

    def body(self, name, depth_out, allow_from, from_types, allow_option):
        """Fields and message of a struct or variant."""
        r = self.rng.random()
        if r < 0.12 and allow_from is not None:
            # Transparent: one wrapped error without a source of its own.
            ty, value = BOXED if self.rng.random() < 0.3 else self.leaf()
            f = Field(None, ty, "err", value.replace("{w}", self.word()), "transparent")
            f.from_ = allow_from and ty not in from_types and self.rng.random() < 0.6
            if f.from_:
                from_types.add(ty)
            return Variant(name, True, [f], None)
        if r < 0.32 and allow_from:
            ty, value = self.source_type(depth_out)
            if ty not in from_types:
                from_types.add(ty)
                tuple_body = self.rng.random() < 0.7
                f = Field(None if tuple_body else "source", ty, "err", value, "from")
                return Variant(name, tuple_body, [f], self.message([f], tuple_body))
        tuple_body = self.rng.random() < 0.3
        fields, used = [], set()
        for _ in range(self.rng.randint(0 if allow_from is not None else 1, 2)):
            f = self.plain_field(None, used)
            if f.kind == "path" and tuple_body:
                continue
            used.add(f.name)
            fields.append(f)
        if self.rng.random() < 0.6:
            ty, value = self.source_type(depth_out)
            if allow_option and not tuple_body and self.rng.random() < 0.3:
                named = self.rng.random() < 0.5
                f = Field("source" if named else "cause", f"Option<{ty}>", "err", f"Some({value})", "option")
            elif tuple_body:
                f = Field(None, ty, "err", value, "source")
            else:
                f = Field(self.rng.choice(["source", "source", "cause", "inner"]), ty, "err", value, "source")
            fields.insert(self.rng.randint(0, len(fields)), f)
        if not fields:
            tuple_body = False
        if tuple_body:
            for f in fields:
                f.name = None
        v = Variant(name, tuple_body, fields, None)
        v.message = self.message(fields, tuple_body)
        return v

    def draw_type(self, i):
        name = f"{self.rng.choice(TYPE_STEMS)}Error{i}"
        depth = [0]
        if self.rng.random() < 0.04:
            t = self.generic_type(name)
        elif self.rng.random() < 0.3:
            v = self.body(name, depth, self.rng.random() < 0.3, set(), True)
            if v.transparent() and v.fields[0].ty == BOXED[0]:
                v.fields[0].from_ = False  # From<&str> would fit as well: not a single conversion
            t = Type(name, False, [v])
        else:
            names = self.rng.sample(VARIANTS, self.rng.randint(2, 6))
            from_types = set()
            variants = []
            for vn in names:
                if self.rng.random() < 0.15:
                    variants.append(Variant(vn, False, [], [("lit", self.words(2, 4))]))
                else:
                    variants.append(self.body(vn, depth, True, from_types, False))
            t = Type(name, True, variants)
        t.depth = max(depth)
        return t

    def generic_type(self, name):
        """A type generic over its source: `where E: Error + 'static` spelled out,
        since the hand-written impls need it anyway."""
        w = self.word()
        if self.rng.random() < 0.5:
            what = Field("key", "String", "str", f'String::from("{w}")')
            inner = Field("inner", "E", "err", LEAVES["io"][1].replace("{w}", w), "source")
            v = Variant(name, False, [what, inner], [("lit", "while handling "), ("ph", 0, "", "inline", None)])
            return Type(name, False, [v], generic=True)
        att = Field("attempts", "u32", "int", "3")
        last = Field("source", "E", "err", LEAVES["io"][1].replace("{w}", w), "source")
        failed = Variant("Failed", False, [att, last], [("lit", "failed after "), ("ph", 0, "", "inline", None),
                                                        ("lit", " attempts")])
        att2 = Field("attempts", "u32", "int", "5")
        gave_up = Variant("GaveUp", False, [att2], [("lit", "gave up after "), ("ph", 0, "", "dot", None)])
        return Type(name, True, [failed, gave_up], generic=True)


# --- writing one flavour -------------------------------------------------------

def generics(t):
    return ("<E>", "<E>", " where E: std::error::Error + 'static") if t.generic else ("", "", "")


class Flavour:
    name = None

    # How a field is named in this flavour's declaration (None: positional).
    def member(self, v, f):
        return f.name

    def tuple_body(self, v):
        return v.tuple

    # -- values for the check program
    def construct(self, t, v):
        path = t.path(v)
        if t.generic:
            path = f"{t.name}::<std::io::Error>" + (f"::{v.name}" if t.is_enum else "")
        if not v.fields:
            return path if t.is_enum else f"{path} {{}}"
        if self.tuple_body(v):
            return f"{path}(" + ", ".join(f.value for f in v.fields) + ")"
        return f"{path} {{ " + ", ".join(f"{self.member(v, f)}: {f.value}" for f in v.fields) + " }"

    def check_program(self, corpus):
        out = ["// Prints the message and the source chain of one value of every struct and",
               "// enum variant of the corpus; bench/run compares the output of the four flavours.",
               "#![allow(dead_code, clippy::all)]",
               "use corpus::*;",
               "use std::fmt::Write;",
               "",
               "fn report(out: &mut String, name: &str, e: &(dyn std::error::Error + 'static)) {",
               "    let _ = write!(out, \"{name}: {e}\");",
               "    let mut next = e.source();",
               "    while let Some(cause) = next {",
               "        let _ = write!(out, \" <- {cause}\");",
               "        next = cause.source();",
               "    }",
               "    out.push('\\n');",
               "}",
               ""]
        for t in corpus.types:
            if not t.generic:
                v = t.variants[0]
                out.append(f"fn mk_{t.name.lower()}() -> {t.name} {{ {self.construct(t, v)} }}")
        out.append("")
        out.append("fn main() {")
        out.append("    let mut out = String::new();")
        for t in corpus.types:
            for v in t.variants:
                out.append(f'    report(&mut out, "{t.path(v)}", &{self.construct(t, v)});')
                if any(f.role == "option" for f in v.fields):
                    none = self.construct(t, v)
                    for f in v.fields:
                        if f.role == "option":
                            none = none.replace(f"{self.member(v, f)}: {f.value}", f"{self.member(v, f)}: None")
                    out.append(f'    report(&mut out, "{t.path(v)} (none)", &{none});')
        out.append("    print!(\"{out}\");")
        out.append("}")
        return "\n".join(out) + "\n"

    # -- declarations
    def lib(self, corpus, modules=0, serde=False):
        """The library's files, {path: text}: every type in src/lib.rs, or in
        `modules` modules of about equal size (src/m0.rs, ...), each of which sees
        the others' types through the crate root."""
        out = ["// Generated by bench/gen.py: the error types of one benchmark corpus.",
               "#![allow(dead_code, clippy::all)]", ""]
        if serde:
            out += ["// The derive that is already in the graph.",
                    "#[derive(serde::Serialize, serde::Deserialize)]",
                    "pub struct Record {", "    pub name: String,", "    pub line: u32,", "}", ""]
        if not modules:
            out.extend(self.prelude())
            out += [self.declare(t) for t in corpus.types]
            return {"src/lib.rs": "\n".join(out) + "\n"}
        files = {}
        per = -(-len(corpus.types) // modules)
        for m in range(modules):
            out += [f"mod m{m};", f"pub use m{m}::*;"]
            body = ["// Generated by bench/gen.py: one module of a benchmark corpus.",
                    "#![allow(unused_imports)]", "use crate::*;", ""]
            body.extend(self.prelude())
            body += [self.declare(t) for t in corpus.types[m * per:(m + 1) * per]]
            files[f"src/m{m}.rs"] = "\n".join(body) + "\n"
        files["src/lib.rs"] = "\n".join(out) + "\n"
        return files

    def prelude(self):
        return []

    def field_decl(self, v, f, attrs, vis):
        a = "".join(x + " " for x in attrs) + vis
        if self.tuple_body(v):
            return f"{a}{f.ty}"
        return f"{a}{self.member(v, f)}: {f.ty}"

    def body_decl(self, v, field_attrs, vis):
        if not v.fields:
            return ""
        if self.tuple_body(v):
            return "(" + ", ".join(self.field_decl(v, f, field_attrs(v, f), vis) for f in v.fields) + ")"
        inner = ", ".join(self.field_decl(v, f, field_attrs(v, f), vis) for f in v.fields)
        return " { " + inner + " }"

    def item(self, t, derives, type_attrs, variant_attrs, field_attrs):
        impl_g, ty_g, where = generics(t)
        lines = [f"#[derive({', '.join(derives)})]"] + type_attrs(t)
        if t.is_enum:
            lines.append(f"pub enum {t.name}{impl_g}{where} {{")
            for v in t.variants:
                for a in variant_attrs(t, v):
                    lines.append("    " + a)
                lines.append(f"    {v.name}{self.body_decl(v, field_attrs, '')},")
            lines.append("}")
        else:
            v = t.variants[0]
            lines.extend(variant_attrs(t, v))
            body = self.body_decl(v, field_attrs, "pub ")
            if not body:
                body = " {}"
            if self.tuple_body(v):
                lines.append(f"pub struct {t.name}{impl_g}{body}{where};")
            else:
                lines.append(f"pub struct {t.name}{impl_g}{where}{body}")
        return "\n".join(lines) + "\n"

    # -- messages, as format string and arguments, for flavours that write them out:
    # binding(v, f) names the field's binding, inline_ok(f) says whether `{name}`
    # can capture it.
    def format_parts(self, v, binding, named_ok=True, path_display=True):
        fmt, args, named = "", [], []
        for p in v.message:
            if p[0] == "lit":
                fmt += p[1]
                continue
            _, idx, spec, mode, label = p
            f = v.fields[idx]
            b = binding(v, f)
            if mode == "inline":
                if f.kind == "path" and path_display:
                    fmt += "{}"
                    args.append(f"{b}.display()")
                else:
                    fmt += "{" + b + spec + "}"
            elif mode == "dot":
                fmt += "{" + spec + "}"
                args.append(b)
            else:
                expr = f"{b}.len()" if f.kind == "str" else f"{b} + 1"
                if named_ok:
                    fmt += "{" + label + "}"
                    named.append(f"{label} = {expr}")
                else:
                    fmt += "{}"
                    args.append(expr)
        return fmt, args + named

    def used_fields(self, v):
        return sorted({p[1] for p in v.message if p[0] == "ph"})


class Faultry(Flavour):
    name = "faultry"

    def declare(self, t):
        def type_attrs(t):
            return []

        def variant_attrs(t, v):
            if v.transparent():
                return ["#[error(transparent)]"]
            fmt, args, named = "", [], []
            for p in v.message:
                if p[0] == "lit":
                    fmt += p[1]
                    continue
                _, idx, spec, mode, label = p
                f = v.fields[idx]
                m = f.name if f.name is not None else str(f.index)
                if mode == "inline":
                    fmt += "{" + m + spec + "}"
                elif mode == "dot":
                    fmt += "{" + spec + "}"
                    args.append("." + m)
                else:
                    fmt += "{" + label + "}"
                    named.append(f"{label} = .{m}" + (".len()" if f.kind == "str" else " + 1"))
            return [f'#[error("{fmt}"' + "".join(", " + a for a in args + named) + ")]"]

        def field_attrs(v, f):
            if f.role == "from" or (f.role == "transparent" and f.from_):
                return ["#[from]"]
            if f.role in ("source", "option") and f.name != "source":
                return ["#[source]"]
            return []

        return self.item(t, ["Debug", "faultry::Error"], type_attrs, variant_attrs, field_attrs)


class DeriveMore(Flavour):
    name = "derive_more"

    def declare(self, t):
        option = t.has_option_source()
        has_from = any(v.from_field() for v in t.variants)
        derives = ["Debug", "derive_more::Display"]
        if not option:
            derives.append("derive_more::Error")
        if has_from:
            derives.append("derive_more::From")

        def binding(v, f):
            return f.name if f.name is not None else f"_{f.index}"

        def variant_attrs(t, v):
            attrs = []
            if v.transparent():
                attrs.append('#[display(fmt = "{}", _0)]')
            else:
                # No `name = expr` arguments: positional ones, each expression in quotes.
                fmt, args = self.format_parts(v, binding, named_ok=False)
                args = [a if a.isidentifier() else f'"{a}"' for a in args]
                attrs.append(f'#[display(fmt = "{fmt}"' + "".join(", " + a for a in args) + ")]")
            if t.is_enum and has_from and not v.from_field():
                attrs.append("#[from(ignore)]")
            return attrs

        def field_attrs(v, f):
            if option:
                return []
            if f.role == "transparent":
                # No transparent source: the wrapped error never has a source of its own.
                return ["#[error(not(source))]"]
            if f.role in ("source", "from"):
                if f.name == "source" or (v.tuple and len(v.fields) == 1):
                    return []
                return ["#[error(source)]"]
            if v.tuple and len(v.fields) == 1:
                return ["#[error(not(source))]"]
            return []

        text = self.item(t, derives, lambda t: [], variant_attrs, field_attrs)
        if option:
            # No `Option` sources: the Error impl of this struct is written by hand.
            text += hand_error_impl(t)
        return text


class Snafu(Flavour):
    name = "snafu"

    def prelude(self):
        return ["use snafu::Snafu;", ""]

    def tuple_body(self, v):
        return False

    def member(self, v, f):
        if f.name is not None:
            return f.name
        if f.role == "from":
            return "source"
        return f"_{f.index}"

    def declare(self, t):
        if t.has_option_source():
            # No `Option` sources: this struct is written by hand.
            return Hand().declare(t)

        def type_attrs(t):
            return ["#[snafu(module)]"] if t.is_enum else []

        def variant_attrs(t, v):
            opts = []
            if v.transparent():
                # No transparent variants: the message forwards to a plain field.
                opts.append(f'display("{{}}", {self.member(v, v.fields[0])})')
            else:
                fmt, args = self.format_parts(v, self.member)
                opts.append(f'display("{fmt}"' + "".join(", " + a for a in args) + ")")
            if v.fields and v.fields[0].role == "from":
                opts.insert(0, "context(false)")
            return [f"#[snafu({', '.join(opts)})]"]

        def field_attrs(v, f):
            if f.role in ("source", "from") and self.member(v, f) != "source":
                return ["#[snafu(source)]"]
            return []

        text = self.item(t, ["Debug", "Snafu"], type_attrs, variant_attrs, field_attrs)
        for v in t.variants:
            f = v.fields[0] if v.fields else None
            if v.transparent() and f.from_:
                # No From for a variant with a plain field: written by hand.
                text += (f"impl From<{f.ty}> for {t.name} {{\n"
                         f"    fn from(e: {f.ty}) -> Self {{ {t.path(v).replace(t.name, 'Self', 1)} {{ {self.member(v, f)}: e }} }}\n}}\n")
        return text


def hand_binding(v, f):
    return f.name if f.name is not None else f"_{f.index}"


def hand_pattern(t, v, wanted):
    """A pattern binding the fields in `wanted` (indices)."""
    path = f"Self::{v.name}" if t.is_enum else "Self"
    if not v.fields:
        return path if t.is_enum else f"{path} {{}}"
    if v.tuple:
        return path + "(" + ", ".join(hand_binding(v, f) if f.index in wanted else "_" for f in v.fields) + ")"
    names = [v.fields[i].name for i in sorted(wanted)]
    rest = ".." if len(names) < len(v.fields) else ""
    return path + " { " + ", ".join(names + ([rest] if rest else [])) + " }"


def source_expr(f, b):
    if f.role == "option":
        return f"{b}.as_ref().map(|e| e as &(dyn std::error::Error + 'static))"
    return f"Some({b})"


def hand_error_impl(t):
    impl_g, ty_g, where = generics(t)
    arms = []
    for v in t.variants:
        if v.transparent():
            arms.append(f"{hand_pattern(t, v, {0})} => _0.source(),")
            continue
        s = v.source()
        if s is not None:
            arms.append(f"{hand_pattern(t, v, {s.index})} => {source_expr(s, hand_binding(v, s))},")
    if len(arms) < len(t.variants):
        arms.append("_ => None,")
    body = "\n".join("            " + a for a in arms)
    return (f"impl{impl_g} std::error::Error for {t.name}{ty_g}{where} {{\n"
            f"    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {{\n"
            f"        match self {{\n{body}\n        }}\n    }}\n}}\n")


class Hand(Flavour):
    name = "hand"

    def declare(self, t):
        impl_g, ty_g, where = generics(t)
        text = self.item(t, ["Debug"], lambda t: [], lambda t, v: [], lambda v, f: [])
        arms = []
        for v in t.variants:
            if v.transparent():
                arms.append(f"{hand_pattern(t, v, {0})} => std::fmt::Display::fmt(_0, f),")
                continue
            fmt, args = self.format_parts(v, hand_binding)
            pat = hand_pattern(t, v, set(self.used_fields(v)))
            arms.append(f'{pat} => write!(f, "{fmt}"' + "".join(", " + a for a in args) + "),")
        body = "\n".join("            " + a for a in arms)
        text += (f"impl{impl_g} std::fmt::Display for {t.name}{ty_g}{where} {{\n"
                 f"    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {{\n"
                 f"        match self {{\n{body}\n        }}\n    }}\n}}\n")
        text += hand_error_impl(t)
        for v in t.variants:
            f = v.from_field()
            if f is None:
                continue
            ctor = f"{t.path(v)}(e)" if v.tuple else f"{t.path(v)} {{ {f.name}: e }}"
            text += (f"impl From<{f.ty}> for {t.name} {{\n"
                     f"    fn from(e: {f.ty}) -> Self {{ {ctor} }}\n}}\n")
        return text


def manifest(package, deps):
    return (f'[package]\nname = "{package}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            f'[lib]\nname = "corpus"\npath = "src/lib.rs"\n\n[dependencies]\n{deps}\n'
            "# A workspace of its own, wherever it is generated.\n[workspace]\n")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", help="directory that receives one crate per flavour")
    ap.add_argument("--n", type=int, default=200, help="number of error types")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--name", default="corpus", help="package name prefix")
    ap.add_argument("--faultry", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                    help="path of the faultry crate")
    ap.add_argument("--modules", type=int, default=0, metavar="K",
                    help="split the types into K modules src/m0.rs ... (default: all in src/lib.rs)")
    ap.add_argument("--serde", action="store_true",
                    help="every crate also depends on serde with its derive, and uses it once")
    ap.add_argument("--syn-stack", metavar="DIR", help="write the syn + quote + proc-macro2 crate instead")
    a = ap.parse_args()

    if a.syn_stack:
        write(os.path.join(a.syn_stack, "Cargo.toml"),
              manifest("syn-stack", 'syn = "1"\nquote = "1"\nproc-macro2 = "1"\n'))
        write(os.path.join(a.syn_stack, "src/lib.rs"),
              "// Nothing but the dependencies of a syn-based derive.\npub use proc_macro2;\npub use quote;\npub use syn;\n")
        return
    if not a.out:
        ap.error("--out or --syn-stack is required")

    corpus = Corpus(a.n, a.seed)
    deps = {
        "faultry": f'faultry = {{ path = "{os.path.abspath(a.faultry)}" }}\n',
        # Only the derives an error type uses (the default features add a dozen more).
        "derive_more": 'derive_more = { version = "0.99", default-features = false, features = ["display", "error", "from"] }\n',
        "snafu": 'snafu = "0.7"\n',
        "hand": "",
    }
    serde = 'serde = { version = "1", features = ["derive"] }\n' if a.serde else ""
    for flavour in (Faultry(), DeriveMore(), Snafu(), Hand()):
        root = os.path.join(a.out, flavour.name)
        write(os.path.join(root, "Cargo.toml"),
              manifest(f"{a.name}-{flavour.name.replace('_', '-')}", serde + deps[flavour.name]))
        for path, text in flavour.lib(corpus, a.modules, a.serde).items():
            write(os.path.join(root, path), text)
        write(os.path.join(root, "examples/check.rs"), flavour.check_program(corpus))


if __name__ == "__main__":
    main()
