"""Lists the files CPack laid out for the installer as NSIS instructions, run
by makensis while it reads the installer's script:

    fichiers.py STAGING OUTPUT.nsh [--removed-after NAME]...

OUTPUT.nsh defines BRAMIL_INSTALL_FILES (a SetOutPath and File per file),
BRAMIL_DELETE_FILES (what the uninstaller removes: each file through the
script's BRAMIL_REMOVE_FILE, which keeps count of those it could not remove,
then their folders from the deepest up) and BRAMIL_INSTALLED_KIB (their
total size). A file of the installation folder named by --removed-after is
installed but left out of BRAMIL_DELETE_FILES: it runs while the
uninstaller does, which leaves it to the copy that removes the uninstaller.

The order is sorted, not the file system's, and every file's time is set
to SOURCE_DATE_EPOCH, which the installer keeps for each file: two builds
of one commit then give the same installer.
"""

import argparse
import os


def nsis_text(text):
    """Text for a double-quoted NSIS string."""
    return text.replace("$", "$$").replace('"', '$\\"')


def installed(parts):
    """The installed path of a file or folder, under $INSTDIR."""
    return "".join(["$INSTDIR", *("\\" + nsis_text(part) for part in parts)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("staging")
    parser.add_argument("output")
    parser.add_argument("--removed-after", action="append", default=[])
    options = parser.parse_args()
    staging, output = options.staging, options.output
    for name in options.removed_after:
        if not os.path.isfile(os.path.join(staging, name)):
            raise SystemExit(f"{name} is not among the staged files of {staging}")
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    folders = []
    files = []
    total = 0
    for path, names, file_names in os.walk(staging):
        names.sort()
        relative = os.path.relpath(path, staging)
        parts = [] if relative == "." else relative.split(os.sep)
        folders.append(parts)
        for name in sorted(file_names):
            source = os.path.join(path, name)
            os.utime(source, (epoch, epoch), follow_symlinks=False)
            total += os.path.getsize(source)
            files.append((parts, name, source))

    lines = [f"!define BRAMIL_INSTALLED_KIB {(total + 1023) // 1024}", "",
             "!macro BRAMIL_INSTALL_FILES"]
    current = None
    for parts, _, source in files:
        if parts != current:
            lines.append(f'  SetOutPath "{installed(parts)}"')
            current = parts
        lines.append(f'  File "{nsis_text(source)}"')
    for parts in folders:
        if parts and not any(file_parts[:len(parts)] == parts for file_parts, _, _ in files):
            lines.append(f'  CreateDirectory "{installed(parts)}"')
    lines.append('  SetOutPath "$INSTDIR"')
    lines += ["!macroend", "", "!macro BRAMIL_DELETE_FILES"]
    for parts, name, _ in files:
        if not parts and name in options.removed_after:
            continue
        lines.append(f'  !insertmacro BRAMIL_REMOVE_FILE "{installed([*parts, name])}"')
    for parts in sorted((p for p in folders if p), key=lambda p: (-len(p), p)):
        lines.append(f'  RMDir "{installed(parts)}"')
    lines += ["!macroend", ""]
    with open(output, "w", encoding="utf-8-sig", newline="\n") as nsh:
        nsh.write("\n".join(lines))


if __name__ == "__main__":
    main()
