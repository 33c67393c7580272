"""Accounts of a test's own. The test process moves into a mount namespace
of its own, where /etc/passwd and /etc/group also list the accounts it
needs; what it starts from then on sees them, and the machine's own files
stay as they are. Needs root, as the suites have."""

import atexit
import ctypes
import os
import shutil
import subprocess
import tempfile

_CLONE_NEWNS = 0x00020000

# An ordinary user, with its private group of the same name and number.
ORDINARY = 4242
ORDINARY_NAME = "ordinaire"


def _add_lines(path, lines, folder):
    with open(path, encoding="utf-8") as current:
        text = current.read()
    if text and not text.endswith("\n"):
        text += "\n"
    copy = os.path.join(folder, os.path.basename(path))
    with open(copy, "w", encoding="utf-8") as written:
        written.write(text + "".join(f"{line}\n" for line in lines))
    os.chmod(copy, 0o644)
    subprocess.run(["mount", "--bind", copy, path], check=True)


def use_own_accounts(passwd=(), group=()):
    """Enters a mount namespace of its own in which each line of `passwd`
    and `group` is added to the file of that name."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(_CLONE_NEWNS) != 0:
        raise OSError(ctypes.get_errno(), "cannot enter a mount namespace of its own")
    # Nothing mounted here may reach the machine's own namespace.
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    folder = tempfile.mkdtemp(prefix="bramil-comptes-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    _add_lines("/etc/passwd", passwd, folder)
    _add_lines("/etc/group", group, folder)


def use_an_ordinary_user():
    """The ordinary user ORDINARY and its private group, which holds nobody
    else."""
    use_own_accounts(
        passwd=[f"{ORDINARY_NAME}:x:{ORDINARY}:{ORDINARY}:Utilisateur ordinaire:/nonexistent:"
                "/bin/sh"],
        group=[f"{ORDINARY_NAME}:x:{ORDINARY}:"])


def as_user(uid, command):
    """`command` run as the account `uid`, with its own group alone."""
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *command]


def own_folder(uid, path, mode=0o700):
    """`path`, made if missing, given to `uid` with `mode`."""
    os.makedirs(path, exist_ok=True)
    os.chown(path, uid, uid)
    os.chmod(path, mode)
    return path
