"""The machine's processes as /proc tells them, for the checks of what a
launcher started and what it left behind."""

import os


def process_table():
    """(pid, parent's pid, command name, state letter) of each process."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                text = stat.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold any character.
        fields = text[text.rindex(")") + 2:].split()
        found.append((int(entry), int(fields[1]), text[text.index("(") + 1:text.rindex(")")],
                      fields[0]))
    return found


def processes_with_parent(parent):
    """Pid and command name of each live or unreaped process whose parent is parent."""
    return [(pid, name) for pid, parent_pid, name, _ in process_table() if parent_pid == parent]


def descendants(pid):
    """Pid and command name of every live descendant of pid."""
    children = {}
    for child, parent, name, state in process_table():
        if state != "Z":
            children.setdefault(parent, []).append((child, name))
    found, waiting = [], [pid]
    while waiting:
        for child in children.get(waiting.pop(), []):
            found.append(child)
            waiting.append(child[0])
    return found
