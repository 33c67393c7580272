"""Reads every include of the launcher's sources and fails on one that runs
against the layers: entry, then start-up and set-up, then supervision and the
window host (which never include each other), then the OS layer, then util.
A file may include its own layer and those below it only. Portable files
(supervision/, and the top level of host/ and os/) include no OS header.

    check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)

# Lower numbers lie lower.
RANKS = {"util": 0, "manifest": 0, "os": 1, "supervision": 2, "host": 2, "launcher": 3, "entree": 4}
PORTABLE = ("supervision/", "host/", "os/")


def layer_of(path: str) -> str:
    first = path.split("/", 1)[0]
    if "/" not in path:
        return "launcher"  # demarrage, preparation, contexte, contenu_embarque
    return first if first in RANKS else "launcher"


def is_portable(path: str) -> bool:
    if path.startswith("supervision/"):
        return True
    # The top level of host/ and os/: their OS parts live in subfolders.
    return path.startswith(("host/", "os/")) and path.count("/") == 1


# Portable libraries the portable code may use.
PORTABLE_LIBRARIES = ("brotli/",)


def is_os_header(name: str) -> bool:
    # The C++ standard library's headers have no extension.
    return ("." in name or "/" in name) and not name.startswith(PORTABLE_LIBRARIES)


def faults(root: pathlib.Path) -> list[str]:
    found = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".cpp", ".hpp", ".h"):
            continue
        path = source.relative_to(root).as_posix()
        layer = layer_of(path)
        for bracket, name in INCLUDE.findall(source.read_text(encoding="utf-8")):
            if bracket == "<":
                if is_portable(path) and is_os_header(name):
                    found.append(f"{path}: portable, yet includes the OS header <{name}>")
                continue
            if "/" not in name and layer_of(path) == "launcher":
                continue  # the launcher's own files, side by side
            target = layer_of(name)
            if "/" not in name and layer != "launcher":
                target = "launcher"
            if target == layer:
                continue
            if RANKS[target] >= RANKS[layer]:
                found.append(f'{path} ({layer}) includes "{name}" ({target}), which is not below it')
    return found


def main() -> int:
    problems = faults(pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
