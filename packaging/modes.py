"""Gives what a package holds the modes the package decides, not the ones the
build machine's umask left: run by CPack before and after it makes a package.

    modes.py arbre STAGING     the staged tree: folders 0755, programs (a file
                               with any execute bit) 0755, other files 0644,
                               each dated SOURCE_DATE_EPOCH (an RPM keeps the
                               times of its files as they are when older)
    modes.py paquet FILE...    the packages made: each file 0644 and, in a
                               Debian package, each ar member's mode 0644

A Debian package's members are written with the modes their temporary files
got, which a umask of 077 makes 0600; dpkg ignores them but two builds would
differ, so the mode field of each member's header is rewritten in place.
"""

import os
import stat
import sys

AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60
AR_MODE = slice(40, 48)
AR_SIZE = slice(48, 58)
AR_END = b"`\n"
MEMBER_MODE = b"100644".ljust(AR_MODE.stop - AR_MODE.start)


def is_program(mode):
    return bool(mode & (stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH))


def settle_tree(staging):
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    os.chmod(staging, 0o755)
    for folder, folders, files in os.walk(staging):
        for name in folders:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                os.chmod(path, 0o755)
        for name in files:
            path = os.path.join(folder, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISREG(mode):
                os.chmod(path, 0o755 if is_program(mode) else 0o644)
        for name in folders + files:
            os.utime(os.path.join(folder, name), (epoch, epoch), follow_symlinks=False)


def settle_ar_members(package):
    with open(package, "r+b") as archive:
        if archive.read(len(AR_MAGIC)) != AR_MAGIC:
            return
        position = len(AR_MAGIC)
        while True:
            archive.seek(position)
            header = archive.read(AR_HEADER)
            if not header:
                return
            if len(header) != AR_HEADER or header[-2:] != AR_END:
                raise SystemExit(f"{package}: damaged ar member header at {position}")
            archive.seek(position + AR_MODE.start)
            archive.write(MEMBER_MODE)
            size = int(header[AR_SIZE].decode("ascii"))
            position += AR_HEADER + size + size % 2


def main(arguments):
    what, *paths = arguments
    if what == "arbre" and len(paths) == 1:
        settle_tree(paths[0])
    elif what == "paquet":
        for package in paths:
            os.chmod(package, 0o644)
            if package.endswith(".deb"):
                settle_ar_members(package)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
