"""Builds an installation package of this build tree with CPack, shipping a
small stand-in companion, for the package checks to inspect.

    build_package.py --cpack CPACK --config CPackConfig.cmake
                     --generator DEB|RPM|NSIS --into DIR
                     [--configure SOURCE --cmake CMAKE --define NAME=VALUE...]

With --configure, the build tree that CPackConfig.cmake lies in is first
configured from SOURCE with the definitions given, its tests off and the
companion folder given as BRAMIL_COMPANION_DIR, and the launcher built in it.

DIR receives compagnon/ (the companion folder handed to CPack) and
sortie/ (the package). Everything is made under umask 077, as on a hardened
build host, so that the package shows the modes it fixes itself. The
companion holds app/server.py, a byte-code cache that must stay out of the
package, the list of what it depends on besides python3 (debian-depends),
and a stand-in interpreter in python/ laid out as on the package's system
(not a working one: the checks that run the companion find a real
interpreter first).
"""

import argparse
import os
import shutil
import subprocess

# The stand-in companion tells where it was started from and as whom, then
# serves a page like the real service; the page asks it for /vu, which it
# records beside the first report: the window has shown the companion.
SERVER = """\
import http.server, json, os

marker = os.environ.get("BRAMIL_TEMOIN")


def report(suffix, facts):
    if marker:
        with open(marker + suffix + ".part", "w", encoding="utf-8") as file:
            json.dump(facts, file)
        os.replace(marker + suffix + ".part", marker + suffix)


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/vu":
            report(".vu", {"vu": True})
            self.send_response(204)
            self.end_headers()
            return
        body = b"<!doctype html><title>Compagnon</title><img src='/vu' alt=''>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


report("", {"script": os.path.abspath(__file__), "cwd": os.getcwd(), "pid": os.getpid(),
                "uid": os.getuid(), "sans_navigateur": os.environ.get("BRAMIL_SANS_NAVIGATEUR")})
http.server.ThreadingHTTPServer(("127.0.0.1", 8765), Page).serve_forever()
"""
# What the companion says it needs besides python3, in each form a line may
# take; every one is met wherever python3 is installed.
DEBIAN_DEPENDS = """\
# Ce que le compagnon demande en plus de python3.

python3:any (>= 3.9)
libpython3-stdlib
media-types|mime-support
"""
# Where the stand-in interpreter lies and what it holds: on Linux a script
# that ends at once, as the package checker wants every executable to be a
# program it knows.
INTERPRETER = {
    "DEB": (("bin", "python3"), b"#!/bin/sh\nexit 1\n"),
    "RPM": (("bin", "python3"), b"#!/bin/sh\nexit 1\n"),
    "NSIS": (("python.exe",), b"stand-in interpreter\n"),
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--generator", required=True, choices=sorted(INTERPRETER))
    parser.add_argument("--into", required=True)
    parser.add_argument("--configure")
    parser.add_argument("--cmake")
    parser.add_argument("--define", action="append", default=[])
    options = parser.parse_args()

    os.umask(0o077)
    shutil.rmtree(options.into, ignore_errors=True)
    companion = os.path.join(options.into, "compagnon")
    write(os.path.join(companion, "app", "server.py"), SERVER.encode("ascii"))
    write(os.path.join(companion, "app", "__pycache__", "server.cpython-311.pyc"), b"\0cache")
    write(os.path.join(companion, "debian-depends"), DEBIAN_DEPENDS.encode("ascii"))
    place, content = INTERPRETER[options.generator]
    interpreter = os.path.join(companion, "python", *place)
    write(interpreter, content)
    os.chmod(interpreter, 0o700)

    if options.configure:
        tree = os.path.dirname(os.path.abspath(options.config))
        subprocess.run([options.cmake, "-S", options.configure, "-B", tree,
                        "-DCMAKE_BUILD_TYPE=Release", "-DBRAMIL_BUILD_TESTS=OFF",
                        f"-DBRAMIL_COMPANION_DIR={companion}",
                        *(f"-D{definition}" for definition in options.define)], check=True)
        subprocess.run([options.cmake, "--build", tree, "--target", "bramil",
                        "-j", str(len(os.sched_getaffinity(0)))], check=True)

    subprocess.run(
        [
            options.cpack,
            "--config",
            options.config,
            "-G",
            options.generator,
            "-B",
            os.path.join(options.into, "sortie"),
            "-D",
            f"CPACK_BRAMIL_COMPANION_DIR={companion}",
        ],
        check=True,
    )


if __name__ == "__main__":
    main()
