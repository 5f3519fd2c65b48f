#!/usr/bin/env python3
"""Fails when a layer of src/ includes a header of a layer above it, or when the core includes Qt.

    check-layers.py SRC

From the bottom up: fileio, tagging, controls, the window (Unit1), start-up (Project1). A layer's
sources may include headers of their own layer and of the layers it is built on, and no other;
the core (fileio, tagging) is standard C++ and POSIX, and includes no Qt header.
"""
import pathlib
import re
import sys

# The layer a file belongs to, and the layers whose headers it may include.
MAY_INCLUDE = {
    "fileio": {"fileio"},
    "tagging": {"fileio", "tagging"},
    "controls": {"fileio", "controls"},
    "Unit1": {"fileio", "tagging", "controls", "Unit1"},
    "Project1": {"fileio", "tagging", "controls", "Unit1", "Project1"},
}
CORE = {"fileio", "tagging"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z]|qt[0-9]*/|Qt[A-Za-z]+/|q[a-z]+\.h$)")


def layer_of(path, src):
    """The layer of a file below src/, or None for a file outside every layer."""
    try:
        relative = path.resolve().relative_to(src.resolve())
    except ValueError:
        return None
    if len(relative.parts) > 1:
        return relative.parts[0] if relative.parts[0] in MAY_INCLUDE else None
    stem = relative.stem
    return stem if stem in MAY_INCLUDE else None


def included_layer(name, including, src):
    """The layer of the header `name` that `including` names in quotes."""
    for base in (including.parent, src):
        candidate = base / name
        if candidate.exists():
            return layer_of(candidate, src)
    first = pathlib.PurePosixPath(name).parts[0]
    if first in MAY_INCLUDE:
        return first
    return layer_of(src / name, src)


def main():
    src = pathlib.Path(sys.argv[1])
    faults = []
    sources = sorted(p for p in src.rglob("*") if p.suffix in {".h", ".cpp"})
    if not sources:
        faults.append(f"no sources found in {src}")
    for path in sources:
        layer = layer_of(path, src)
        if layer is None:
            faults.append(f"{path}: in no layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{path.relative_to(src)}:{number}"
            if quote == "<":
                if layer in CORE and QT_HEADER.match(name):
                    faults.append(f"{where}: the {layer} core includes the Qt header <{name}>")
                continue
            target = included_layer(name, path, src)
            if target is not None and target not in MAY_INCLUDE[layer]:
                faults.append(f'{where}: {layer} includes "{name}" of the {target} layer, which it may not use')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
