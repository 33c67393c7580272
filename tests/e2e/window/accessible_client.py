"""An assistive technology's view of the desktop, through AT-SPI: run with
the system's Python, which has its bindings (python3-gi, gir1.2-atspi-2.0).
  accessible_client.py listen   prints each element added to an application,
                                 "<role>\\t<text>" a line, after "listening"
  accessible_client.py menus    prints the items of each menu shown now,
                                 "<menu item name>" a line
  accessible_client.py read     prints each element of each application, as
                                 a screen reader reads a window it meets,
                                 "<role>\t<text>" a line
  accessible_client.py press NAME  presses the push button NAME shown now, as
                                 a screen reader's user does, after printing
                                 the text of each label beside it, "label
                                 <text>" a line; prints "pressed", or
                                 "absent" when no such button shows
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def text_of(accessible):
    text = accessible.get_text_iface()
    return text.get_text(0, -1) if text is not None else accessible.get_name()


def listen():
    def added(event):
        if not event.type.startswith("object:children-changed:add"):
            return
        child = event.any_data
        if child is None:
            return
        try:
            line = f"{child.get_role_name()}\t{text_of(child)}"
        except GLib.Error:
            return  # gone before it could be read
        print(line.replace("\n", " "), flush=True)

    listener = Atspi.EventListener.new(added)
    # WebKit sends its pages' events to listeners of every object event, not
    # to one of children-changed alone; screen readers listen that widely.
    listener.register("object:")
    print("listening", flush=True)
    Atspi.event_main()


def every_element():
    """Each element of each application, depth first, as far as it can be
    read: one gone while it is walked ends its branch."""
    def walk(accessible, depth):
        if depth > 30:
            return
        try:
            count = accessible.get_child_count()
        except GLib.Error:
            return
        yield accessible
        for index in range(count):
            child = accessible.get_child_at_index(index)
            if child is not None:
                yield from walk(child, depth + 1)

    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None:
            yield from walk(application, 0)


def menus():
    for element in every_element():
        try:
            if (element.get_role() == Atspi.Role.MENU_ITEM
                    and element.get_state_set().contains(Atspi.StateType.SHOWING)):
                print(element.get_name(), flush=True)
        except GLib.Error:
            continue


def walk_showing(accessible, depth=0):
    """Each element shown under `accessible`, depth first."""
    if depth > 30:
        return
    try:
        showing = accessible.get_state_set().contains(Atspi.StateType.SHOWING)
        count = accessible.get_child_count()
    except GLib.Error:
        return
    if not showing and depth > 1:
        return
    yield accessible
    for index in range(count):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield from walk_showing(child, depth + 1)


def read():
    for element in every_element():
        try:
            line = f"{element.get_role_name()}\t{text_of(element)}"
        except GLib.Error:
            continue
        print(line.replace("\n", " "), flush=True)


def press(name):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None:
            continue
        for element in walk_showing(application):
            if element.get_role() != Atspi.Role.PUSH_BUTTON or element.get_name() != name:
                continue
            # The button's group: the labels its ancestors hold.
            group = element.get_parent()
            while group is not None and not any(
                    e.get_role() == Atspi.Role.LABEL for e in walk_showing(group)):
                group = group.get_parent()
            for label in walk_showing(group) if group is not None else []:
                if label.get_role() == Atspi.Role.LABEL:
                    print("label", text_of(label), flush=True)
            element.get_action_iface().do_action(0)
            print("pressed", flush=True)
            return
    print("absent", flush=True)


if __name__ == "__main__":
    Atspi.init()
    if sys.argv[1] == "press":
        press(sys.argv[2])
    else:
        {"listen": listen, "menus": menus, "read": read}[sys.argv[1]]()
