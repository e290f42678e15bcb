#!/usr/bin/env python3
"""Generate src/runtime/builtin_names_table.inc from the description of the builtin families.

Usage: gen_builtin_names.py DESCRIPTION.md [OUTPUT.inc]

The builtin families (the sections headed 2.102 to 2.134) each list their builtins in interface
tables (first column "Builtin") and their further names under "Other names:", either as one list
item per builtin or, in one family, as a table column.  The table is written in order of first
appearance, one builtin per row:

    ZB(identifier, "english", "other", ...)

The script stops with a message (and writes nothing) when the counts differ from the expected ones,
when a name belongs to two builtins, when a name has a reserved game-layer prefix, or when a name
falls outside 2..96 bytes.  Repeats of a name within one builtin are dropped and reported.
"""
import re
import sys

FIRST_FAMILY, LAST_FAMILY = 102, 134
EXPECTED_BUILTINS = 572
EXPECTED_NAMES = 4784
RESERVED_PREFIXES = ("tm_", "coll_", "pfx_")
MIN_BYTES, MAX_BYTES = 2, 96

# Builtins described as separate rows that are one builtin whose called name picks a variant
# (the element type here): the first is folded into the second as one of its names.  The
# description says so only in a remark, "share one implementation", which is checked.
SHARED_IMPLEMENTATION = (("blob_i32", "blob_f32"),)
SHARED_REMARK = "share one implementation"

BACKTICKED = re.compile(r"`([^`]*)`")
PART_HEADING = re.compile(r"^# Part 2\.(\d+)\b")
NO_OTHER_NAMES = ("none", "no other name", "no other names")
# "- `name`: `other`, ..." or, for several builtins without other names, "- `a`, `b`: none"
LIST_ITEM = re.compile(r"^- ((?:`[^`]+`(?:, )?)+): (.*)$")


class Builtins:
    def __init__(self):
        self.order = []  # builtin english names, first appearance
        self.names = {}  # english -> other names (deduplicated, in order)
        self.described = set()  # builtins whose other names (or their absence) are stated
        self.remarks = {}  # english -> remark written after its list of other names
        self.warnings = []

    def add_builtin(self, english):
        if english not in self.names:
            self.order.append(english)
            self.names[english] = []

    def add_others(self, english, others, where):
        self.add_builtin(english)
        self.described.add(english)
        known = self.names[english]
        for name in others:
            if name == english or name in known:
                self.warnings.append(f"{where}: `{name}` listed twice for `{english}`, kept once")
                continue
            known.append(name)

    def fold_shared(self):
        for alias, english in SHARED_IMPLEMENTATION:
            remarked = all(SHARED_REMARK in self.remarks.get(b, "") for b in (alias, english))
            if alias not in self.names or english not in self.names or not remarked:
                self.warnings.append(f"`{alias}` not folded into `{english}`: remark not found")
                continue
            self.warnings.append(f"`{alias}` folded into `{english}` (one implementation)")
            self.names[english] += [alias] + self.names.pop(alias)
            self.order.remove(alias)

    def finish(self):
        """Drops table rows that name another name of a builtin (one builtin, several rows)."""
        self.fold_shared()
        owner = {o: e for e in self.order for o in self.names[e]}
        for english in list(self.order):
            if english in owner and english not in self.described:
                self.warnings.append(
                    f"`{english}` has its own table row but is another name of `{owner[english]}`"
                )
                self.order.remove(english)
                del self.names[english]
        for english in self.order:
            if english not in self.described:
                self.warnings.append(f"`{english}` has no entry under \"Other names\"")


def backticked_list(text, where, warnings):
    """(names, remark) of a comma-separated list of backticked names or "none", remark after."""
    text = text.strip()
    names = BACKTICKED.findall(text)
    if not names:
        words = text.split(" (")[0].rstrip(".")
        if words in NO_OTHER_NAMES:
            return [], text[len(words):].strip(" .")
        warnings.append(f"{where}: unreadable list of other names: {text!r}")
        return [], text
    rest = BACKTICKED.sub("", text).replace(",", "").strip()
    if rest:
        warnings.append(f"{where}: remark after the other names: {rest!r}")
    return names, rest


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def parse(path):
    builtins = Builtins()
    warn = builtins.warnings
    family = None
    header = None  # cells of the current table's header, or None outside a table
    in_other_names = False
    family_first_builtin = 0
    items_seen = False
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        where = f"line {number}"
        heading = PART_HEADING.match(line)
        if heading or line.startswith("# "):
            n = int(heading.group(1)) if heading else None
            family = n if n is not None and FIRST_FAMILY <= n <= LAST_FAMILY else None
            family_first_builtin = len(builtins.order)
            header, in_other_names = None, False
            continue
        if family is None:
            continue
        if line.startswith("|"):
            cells = table_cells(line)
            if header is None:
                header = cells
                continue
            if all(set(c) <= set("-: ") for c in cells):
                continue
            if header[0] != "Builtin":
                continue
            # a row may describe several builtins at once ("`sin`, `cos`, `tan`")
            first = BACKTICKED.findall(cells[0])
            if not first:
                warn.append(f"{where}: row without a builtin name: {cells[0]!r}")
            for english in first:
                builtins.add_builtin(english)
            if len(header) > 1 and header[1] == "Other names":
                if len(first) != 1:
                    warn.append(f"{where}: other names of several builtins in one row")
                else:
                    others, _ = backticked_list(cells[1], where, warn)
                    builtins.add_others(first[0], others, where)
            continue
        header = None
        if line.startswith("Other names"):
            in_other_names = "none of these builtins has another name" not in line
            items_seen = False
            if not in_other_names:
                builtins.described.update(builtins.order[family_first_builtin:])
            continue
        if in_other_names:
            item = LIST_ITEM.match(line)
            if item:
                owners = BACKTICKED.findall(item.group(1))
                others, remark = backticked_list(item.group(2), where, warn)
                if len(owners) > 1 and others:
                    warn.append(f"{where}: other names shared by several builtins ignored")
                    others = []
                for english in owners:
                    builtins.add_others(english, others, where)
                    builtins.remarks[english] = remark
                items_seen = True
            elif line.strip() or items_seen:
                if line.strip():
                    warn.append(f"{where}: list of other names ends at {line[:60]!r}")
                # a blank line ends the list once it has started
                in_other_names = False
    builtins.finish()
    return builtins


# C++ keywords and the enumeration's own end marker; a builtin so named gets a trailing "_".
RESERVED_IDENTIFIERS = frozenset("""
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
    char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
    co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
    extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
    nullptr operator or or_eq private protected public register reinterpret_cast requires return
    short signed sizeof static static_assert static_cast struct switch template this thread_local
    throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
    xor xor_eq kCount""".split())


def identifier(english):
    """The enumerator of a builtin: "::" becomes "__", other non-identifier bytes "_"."""
    ident = english.replace("::", "__")
    ident = re.sub(r"[^0-9A-Za-z_]", "_", ident)
    if ident[0].isdigit():
        ident = "_" + ident
    if ident in RESERVED_IDENTIFIERS:
        ident += "_"
    return ident


def c_string(name):
    return '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'


def check(builtins):
    errors = []
    owner = {}
    total = 0
    for english in builtins.order:
        for name in [english] + builtins.names[english]:
            total += 1
            if name in owner:
                errors.append(f"`{name}` belongs to `{owner[name]}` and `{english}`")
            owner.setdefault(name, english)
            if name.startswith(RESERVED_PREFIXES):
                errors.append(f"`{name}` (of `{english}`) has a game-layer prefix")
            size = len(name.encode("utf-8"))
            if not MIN_BYTES <= size <= MAX_BYTES:
                errors.append(f"`{name}` (of `{english}`) is {size} bytes")
    idents = {}
    for english in builtins.order:
        ident = identifier(english)
        if ident in idents:
            errors.append(f"identifier {ident} made from `{idents[ident]}` and `{english}`")
        idents[ident] = english
    if len(builtins.order) != EXPECTED_BUILTINS:
        errors.append(f"{len(builtins.order)} builtins, expected {EXPECTED_BUILTINS}")
    if total != EXPECTED_NAMES:
        errors.append(f"{total} names, expected {EXPECTED_NAMES}")
    return total, errors


def render(builtins):
    out = [
        "// Builtin names in every language: one builtin per row, its identifier, its English name,",
        "// then its other names. Generated by tools/gen_builtin_names.py; regenerate, do not edit.",
        "// Included with ZB(identifier, english, ...) defined by the includer.",
        "// clang-format off",
    ]
    for english in builtins.order:
        fields = [identifier(english)] + [c_string(n) for n in [english] + builtins.names[english]]
        out.append("ZB(" + ", ".join(fields) + ")")
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    builtins = parse(argv[1])
    for warning in builtins.warnings:
        print("note:", warning, file=sys.stderr)
    total, errors = check(builtins)
    for error in errors:
        print("error:", error, file=sys.stderr)
    print(f"{len(builtins.order)} builtins, {total} names", file=sys.stderr)
    if errors:
        return 1
    text = render(builtins)
    if len(argv) == 3:
        with open(argv[2], "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
