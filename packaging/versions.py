"""Writes what each version changed, from packaging/versions.json, in the
forms the packages carry it: run by CMake when it configures a build.

    versions.py VERSIONS.json OUTPUT_DIR --version V --date YYYY-MM-DD
                --package NAME --maintainer "Name <address>" --release N

OUTPUT_DIR receives `changelog` (Debian's format), `changelog.rpm` (the
entries of an RPM's %changelog) and `releases.xml` (AppStream's <release>
elements). The newest entry must be the manifest's version and date, which
the options give: a release cannot be made without saying what it changed.
"""

import argparse
import datetime
import json
import os
import sys
import textwrap
from xml.sax.saxutils import escape

WIDTH = 79


def read_versions(path, version, date):
    with open(path, encoding="utf-8") as file:
        entries = json.load(file)["versions"]
    if not entries or (entries[0]["version"], entries[0]["date"]) != (version, date):
        raise SystemExit(f"{path}: the newest entry must be version {version} of {date}, "
                         "the manifest's")
    days = [datetime.date.fromisoformat(entry["date"]) for entry in entries]
    if days != sorted(days, reverse=True) or len({e["version"] for e in entries}) != len(entries):
        raise SystemExit(f"{path}: each version once, the newest first")
    for entry in entries:
        if not entry["changes"] or not all(change.strip() for change in entry["changes"]):
            raise SystemExit(f"{path}: version {entry['version']} says nothing it changed")
    return [(entry["version"], day, entry["changes"]) for entry, day in zip(entries, days)]


def wrapped(text, first, rest):
    return textwrap.fill(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def debian(package, maintainer, versions):
    entries = []
    for version, day, changes in versions:
        stamp = datetime.datetime(day.year, day.month, day.day, tzinfo=datetime.timezone.utc)
        lines = [f"{package} ({version}) unstable; urgency=medium", ""]
        lines += [wrapped(change, "  * ", "    ") for change in changes]
        lines += ["", f" -- {maintainer}  {stamp.strftime('%a, %d %b %Y %H:%M:%S %z')}"]
        entries.append("\n".join(lines) + "\n")
    return "\n".join(entries)


def rpm(maintainer, release, versions):
    entries = []
    for version, day, changes in versions:
        lines = [f"* {day.strftime('%a %b %d %Y')} {maintainer} - {version}-{release}"]
        lines += [wrapped(change, "- ", "  ") for change in changes]
        entries.append("\n".join(lines) + "\n")
    return "\n".join(entries)


def appstream(versions):
    lines = []
    for version, day, changes in versions:
        lines += [f'    <release version="{escape(version)}" date="{day.isoformat()}">',
                  "      <description>", "        <ul>"]
        lines += [f"          <li>{escape(change)}</li>" for change in changes]
        lines += ["        </ul>", "      </description>", "    </release>"]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("versions")
    parser.add_argument("output")
    for option in ("version", "date", "package", "maintainer", "release"):
        parser.add_argument(f"--{option}", required=True)
    options = parser.parse_args()
    # strftime names days and months in English, as both changelogs want:
    # Python leaves the time locale at C whatever the user's.
    versions = read_versions(options.versions, options.version, options.date)
    os.makedirs(options.output, exist_ok=True)
    for name, text in (("changelog", debian(options.package, options.maintainer, versions)),
                       ("changelog.rpm", rpm(options.maintainer, options.release, versions)),
                       ("releases.xml", appstream(versions))):
        with open(os.path.join(options.output, name), "w", encoding="utf-8", newline="\n") as file:
            file.write(text)


if __name__ == "__main__":
    sys.exit(main())
