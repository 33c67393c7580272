"""Checks the Linux build with the tools Debian judges its own packages by.
Usage:
  check_linux.py program PROGRAM    hardening-check on the built program
  check_linux.py build BUILD_DIR    blhc on every compile and link of the build
"""

import json
import pathlib
import shutil
import subprocess
import sys


def tool(name, package):
    path = shutil.which(name)
    if path is None:
        sys.exit(f"{name} is missing: install the Debian package {package}")
    return path


def check_program(program):
    # Debian's own C start files carry no control-flow marks, so the linker
    # drops the program's mark and hardening-check says "no" for every
    # program built on Debian, its own included. The compiler's marks are
    # checked instead at the program's entry, which is ours.
    run = subprocess.run([tool("hardening-check", "devscripts"), "--nocfprotection", program],
                         capture_output=True, text=True, check=False)
    print(run.stdout, end="")
    required = ("Position Independent Executable", "Stack protected", "Fortify Source functions",
                "Read-only relocations", "Immediate binding")
    verdicts = dict(line.strip().split(": ", 1) for line in run.stdout.splitlines()[1:]
                    if ": " in line)
    missing = [name for name in required if not verdicts.get(name, "").startswith("yes")]
    if run.returncode != 0 or missing:
        sys.exit(f"hardening-check finds {program} without: {', '.join(missing) or run.stderr}")
    entry = subprocess.run(["objdump", "-d", "--disassemble=main", program],
                           capture_output=True, text=True, check=True).stdout
    body = entry.split("<main>:", 1)[-1].strip().splitlines()
    if not body or "endbr64" not in body[0]:
        sys.exit(f"{program}'s main does not begin with endbr64: built without -fcf-protection")
    print(" Control flow marks: yes (main begins with endbr64)")


def check_build(build_dir):
    build = pathlib.Path(build_dir)
    commands = [entry["command"] for entry in
                json.loads((build / "compile_commands.json").read_text(encoding="utf-8"))]
    links = [line for link in sorted(build.rglob("link.txt"))
             for line in link.read_text(encoding="utf-8").splitlines() if line.strip()]
    if not commands or not any(" -o " in line for line in links):
        sys.exit(f"no compile or link command found in {build_dir}")
    log = build / "hardening-build.log"
    # blhc reads what follows the build's first line as dpkg-buildpackage
    # writes it, and takes the architecture from it.
    log.write_text("dpkg-buildpackage: info: host architecture amd64\n" +
                   "\n".join(commands + links) + "\n", encoding="utf-8")
    # --debian: Debian's compiler builds position-independent code by
    # default. -g: debug information is no hardening, and the shipped
    # programs are stripped of it.
    run = subprocess.run([tool("blhc", "blhc"), "--debian", "--ignore-flag", "-g",
                          str(log)], capture_output=True, text=True, check=False)
    print(run.stdout, end="")
    if run.returncode != 0 or run.stdout.strip():
        sys.exit(f"blhc finds unhardened commands among {len(commands)} compiles and "
                 f"{len(links)} links: {run.stderr.strip()}")
    print(f"blhc: {len(commands)} compiles and {len(links)} link commands, all hardened")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("program", "build"):
        sys.exit(__doc__)
    (check_program if sys.argv[1] == "program" else check_build)(sys.argv[2])
