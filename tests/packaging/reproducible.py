"""Builds what is shipped twice from one commit, in two folders and at two
times, and compares the two byte for byte: the Linux launcher, its Debian
package and its RPM, the Windows launcher, the program in front of its
uninstaller, its installer and its winget manifest, each with the example
companion.

    reproducible.py --source CHECKOUT --work DIR --brotli-source DIR
                    --webview2-package DIR [--jobs N]

The checkout's files (tracked, and new ones git does not ignore) are copied
into two folders of different names and depths under DIR, the second copy
with fresh file times; both builds date themselves by the checkout's commit,
which GIT_DIR names. The first copy is made and built under umask 022, the
second under umask 077, as on a hardened build host: its files get the modes
a checkout made there has (0600, and 0700 for programs). Each copy builds
both platforms with the tests off. Prints PASS, or FAIL with what differs.
"""

import argparse
import concurrent.futures
import filecmp
import io
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import time

ARTEFACTS = {
    "linux": ["bramil", "paquets/{package}_{version}_amd64.deb",
              "paquets/{package}-{version}-1.x86_64.rpm"],
    "windows": ["bramil.exe", "packaging/desinstaller/desinstaller.exe",
                "paquets/{package}-{version}-windows-x64.exe",
                "paquets/winget/{winget}.installer.yaml"],
}
# Where each copy goes, and the umask it is made and built under.
COPIES = [(os.path.join("un", "src"), 0o022),
          (os.path.join("deuxieme", "copie", "des", "sources"), 0o077)]


def git(checkout, *arguments):
    return subprocess.run(["git", "-C", checkout, *arguments], check=True,
                          stdout=subprocess.PIPE).stdout.decode("utf-8")


def copy_checkout(checkout, into, keep_times, umask):
    """Copies the checkout's files as git would check them out under
    `umask`: folders and files take its modes, programs keep execute bits."""
    listed = git(checkout, "ls-files", "-z", "--cached", "--others", "--exclude-standard")
    for name in sorted(set(filter(None, listed.split("\0")))):
        source = os.path.join(checkout, name)
        if not os.path.lexists(source):
            continue  # deleted in the checkout, not yet in a commit
        target = os.path.join(into, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if keep_times:
            shutil.copy2(source, target, follow_symlinks=False)
        else:
            shutil.copy(source, target, follow_symlinks=False)
        if not os.path.islink(target):
            program = os.stat(source).st_mode & stat.S_IXUSR
            os.chmod(target, (0o777 if program else 0o666) & ~umask)


def build(source, options, environment, umask):
    """Configures and packages both platforms from one copy, side by side,
    under `umask`; returns the build tree of each."""
    root = os.path.dirname(source)
    common = ["-DCMAKE_BUILD_TYPE=Release", "-DBRAMIL_BUILD_TESTS=OFF",
              f"-DBRAMIL_COMPANION_DIR={source}/exemple"]
    platforms = {
        "linux": common,
        "windows": common + [f"-DCMAKE_TOOLCHAIN_FILE={source}/cmake/toolchain-mingw64.cmake",
                             f"-DBRAMIL_BROTLI_SOURCE_DIR={options.brotli_source}",
                             f"-DBRAMIL_WEBVIEW2_PACKAGE_DIR={options.webview2_package}"],
    }
    jobs = str(max(1, options.jobs // len(platforms)))

    def one(platform):
        tree = os.path.join(root, platform)
        commands = [["cmake", "-S", source, "-B", tree, *platforms[platform]],
                    ["cmake", "--build", tree, "--target", "package", "-j", jobs]]
        if platform == "linux":
            # The RPM from the same tree: its layout is the .deb's, which
            # changes nothing of what makes two builds of it the same.
            commands.append(["cpack", "-G", "RPM", "--config",
                             os.path.join(tree, "CPackConfig.cmake"), "-B",
                             os.path.join(tree, "paquets")])
        with open(tree + ".log", "w", encoding="utf-8") as log:
            for command in commands:
                if subprocess.run(command, env=environment, stdout=log,
                                  stderr=subprocess.STDOUT, check=False,
                                  umask=umask).returncode != 0:
                    raise SystemExit(f"FAIL: the {platform} build of {source} failed "
                                     f"(see {log.name})")
        return tree

    with concurrent.futures.ThreadPoolExecutor(len(platforms)) as pool:
        trees = {platform: pool.submit(one, platform) for platform in platforms}
        return {platform: tree.result() for platform, tree in trees.items()}


def manifest_names(source):
    sys.path.insert(0, os.path.join(source, "tests", "support"))
    from manifest import manifest  # pylint: disable=import-outside-toplevel
    values = manifest()
    return {"package": values["packageName"], "version": values["version"],
            "winget": f"{values['companyName']}.{values['productName']}"}


def deb_members(package):
    """(name, mtime, bytes) of every member of a .deb's file system tree."""
    tree = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True,
                          stdout=subprocess.PIPE).stdout
    with tarfile.open(fileobj=io.BytesIO(tree)) as archive:
        return [(member.name, member.mtime,
                 archive.extractfile(member).read() if member.isfile() else b"")
                for member in archive.getmembers()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--brotli-source", required=True)
    parser.add_argument("--webview2-package", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()

    checkout = os.path.abspath(options.source)
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    commit_time = int(git(checkout, "log", "-1", "--format=%ct").strip())
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("SOURCE_DATE_EPOCH", "BRAMIL_BROTLI_SOURCE_DIR",
                                   "BRAMIL_WEBVIEW2_PACKAGE_DIR")}
    environment["GIT_DIR"] = git(checkout, "rev-parse", "--absolute-git-dir").strip()
    environment.setdefault("WINEDEBUG", "-all")

    trees = []
    for index, (copy, umask) in enumerate(COPIES):
        source = os.path.join(work, copy)
        previous = os.umask(umask)
        try:
            copy_checkout(checkout, source, keep_times=index == 0, umask=umask)
        finally:
            os.umask(previous)
        if trees:
            time.sleep(2)  # a later second, for anything that would record it
        trees.append(build(source, options, environment, umask))
    names = manifest_names(checkout)

    problems = []
    for platform, artefacts in ARTEFACTS.items():
        for artefact in artefacts:
            first, second = (os.path.join(tree[platform], artefact.format(**names))
                             for tree in trees)
            if not filecmp.cmp(first, second, shallow=False):
                problems.append(f"{platform}: {first} and {second} differ")
                continue
            with open(first, "rb") as built:
                data = built.read()
            contents = [data]
            if first.endswith(".deb"):
                members = deb_members(first)
                contents += [content for _, _, content in members]
                late = sorted(name for name, mtime, _ in members if mtime != commit_time)
                if late:
                    problems.append(f"{first}: not dated by the commit ({commit_time}): {late}")
            for root in (work, checkout):
                if any(root.encode("utf-8") in content for content in contents):
                    problems.append(f"{first} holds the folder name {root}")
    if problems:
        print("FAIL")
        print("\n".join(problems))
        return 1
    print("PASS")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
