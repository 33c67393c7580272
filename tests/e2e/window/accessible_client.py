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


def walk(accessible, showing_only=False, depth=0):
    """Each element under `accessible`, depth first, as far as it can be
    read: one gone while it is walked ends its branch. showing_only: below
    the application and its windows, only what is shown, and what it holds."""
    if depth > 30:
        return
    try:
        count = accessible.get_child_count()
        if showing_only and depth > 1 and not accessible.get_state_set().contains(
                Atspi.StateType.SHOWING):
            return
    except GLib.Error:
        return
    yield accessible
    for index in range(count):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield from walk(child, showing_only, depth + 1)


def shown(accessible):
    """Each element shown under `accessible`, depth first."""
    return walk(accessible, showing_only=True)


def applications():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None:
            yield application


def every_element():
    for application in applications():
        yield from walk(application)


def menus():
    for element in every_element():
        try:
            if (element.get_role() == Atspi.Role.MENU_ITEM
                    and element.get_state_set().contains(Atspi.StateType.SHOWING)):
                print(element.get_name(), flush=True)
        except GLib.Error:
            continue


def read():
    for element in every_element():
        try:
            line = f"{element.get_role_name()}\t{text_of(element)}"
        except GLib.Error:
            continue
        print(line.replace("\n", " "), flush=True)


def press(name):
    for application in applications():
        for element in shown(application):
            if element.get_role() != Atspi.Role.PUSH_BUTTON or element.get_name() != name:
                continue
            # The button's group: the labels its ancestors hold.
            group = element.get_parent()
            while group is not None and not any(
                    e.get_role() == Atspi.Role.LABEL for e in shown(group)):
                group = group.get_parent()
            for label in shown(group) if group is not None else []:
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
