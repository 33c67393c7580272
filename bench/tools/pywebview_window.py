"""Debian's python3-webview on its GTK backend, opening one 1100 x 820 window
on the URL given as the only argument; everything else is left at its
defaults."""

import sys

import webview

webview.create_window("Bramil", url=sys.argv[1], width=1100, height=820)
webview.start(gui="gtk")
