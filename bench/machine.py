"""The machine a run is made on and the sizes of what it measures: versions,
processor, load, binary and package sizes."""

import datetime
import os
import platform
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def installed_size_kib(packages):
    total = 0
    for package in packages:
        done = subprocess.run(["dpkg-query", "-W", "-f=${Installed-Size}", package],
                              capture_output=True, text=True, check=False)
        if done.returncode != 0 or not done.stdout.strip():
            return None
        total += int(done.stdout.strip())
    return total


def stripped_size(path, strip="strip"):
    if not shutil.which(strip):
        return None
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "stripped")
        if subprocess.run([strip, "-o", copy, path], check=False).returncode != 0:
            return None
        return os.path.getsize(copy)


def sizes(options, suite):
    found = []
    launcher = options.launcher if options.launcher and os.path.exists(options.launcher) else None
    found.append(("Linux binary, as built", "launcher",
                  os.path.getsize(launcher) if launcher else None, "bytes"))
    found.append(("Linux binary, stripped", "launcher",
                  stripped_size(launcher) if launcher else None, "bytes"))
    exe = options.windows_exe if options.windows_exe and os.path.exists(options.windows_exe) else None
    found.append(("Windows binary", "launcher", os.path.getsize(exe) if exe else None, "bytes"))
    found.append(("Windows binary, stripped", "launcher",
                  stripped_size(exe, "x86_64-w64-mingw32-strip") if exe else None, "bytes"))
    deb_size = None
    if options.deb and os.path.exists(options.deb):
        done = subprocess.run(["dpkg-deb", "-f", options.deb, "Installed-Size"],
                              capture_output=True, text=True, check=False)
        deb_size = int(done.stdout.strip()) if done.returncode == 0 else None
    found.append((f"Installed package (.deb Installed-Size{', ' + os.path.basename(options.deb) if deb_size else ''})",
                  "launcher", deb_size, "KiB"))
    found.append(("Linux binary, as built", "bare", os.path.getsize(suite.bare), "bytes"))
    found.append(("Installed package (.deb Installed-Size)", "chromium",
                  installed_size_kib(["chromium", "chromium-common"]), "KiB"))
    found.append(("Installed package (.deb Installed-Size)", "pywebview",
                  installed_size_kib(["python3-webview"]), "KiB"))
    return found


def package_version(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          capture_output=True, text=True, check=False)
    return done.stdout.strip() if done.returncode == 0 else "n/a"


def git_revision():
    """The last commit that changed the launcher, not the benchmark's own."""
    done = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%h", "--", ".", ":!bench"],
                          capture_output=True, text=True, check=False)
    return done.stdout.strip() or "n/a"


def cpu_model():
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "n/a"


def load_average():
    with open("/proc/loadavg", encoding="ascii") as load:
        return " ".join(load.read().split()[:3])


def load_now():
    with open("/proc/loadavg", encoding="ascii") as load:
        return float(load.read().split()[0])


def cpu_ranges(cpus):
    """0,1,2,3,5 as "0-3,5"."""
    ranges, ordered = [], sorted(cpus)
    for cpu in ordered:
        if ranges and cpu == ranges[-1][1] + 1:
            ranges[-1][1] = cpu
        else:
            ranges.append([cpu, cpu])
    return ",".join(f"{low}-{high}" if high > low else f"{low}" for low, high in ranges)


def machine_context():
    with open("/proc/meminfo", encoding="ascii") as info:
        total_kib = int(info.readline().split()[1])
    with open("/etc/debian_version", encoding="ascii") as version:
        debian = version.read().strip()
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "nproc": os.cpu_count(),
        # A run pinned to some of the machine's CPUs (taskset) has those alone.
        "cpus_allowed": cpu_ranges(os.sched_getaffinity(0)),
        "cpus_allowed_count": len(os.sched_getaffinity(0)),
        "cpu": cpu_model(),
        "memory": f"{total_kib / 1024 / 1024:.0f} GiB",
        "kernel": platform.release(),
        "debian": debian,
        "revision": git_revision(),
        "chromium": package_version("chromium"),
        "webkit": package_version("libwebkit2gtk-4.1-0"),
        "pywebview": package_version("python3-webview"),
        "sway": package_version("sway"),
        "weston": package_version("weston"),
        "load_before": load_average(),
    }
