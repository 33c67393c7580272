"""Makes a fresh Wine prefix for the installer checks, with a home folder of
its own so that the desktop and documents folders Wine links into the home
never reach the real user's. The installer only installs where the WebView2
runtime is, so the prefix holds the registration of one installed for the
user (its version under its client key); no runtime is needed to install.

    wine_prefix.py --wine WINE --into DIR     (DIR/prefix, DIR/home)
"""

import argparse
import shutil

import wine

# The WebView2 runtime's EdgeUpdate client key, where an installed runtime
# writes its version: for the machine (in the 32-bit view) or for the user.
_WEBVIEW2_CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
WEBVIEW2_CLIENT_MACHINE = "HKLM\\Software\\Wow6432Node\\" + _WEBVIEW2_CLIENT
WEBVIEW2_CLIENT_USER = "HKCU\\Software\\" + _WEBVIEW2_CLIENT
WEBVIEW2_VERSION = "131.0.2903.70"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--into", required=True)
    options = parser.parse_args()

    shutil.rmtree(options.into, ignore_errors=True)
    session = wine.Session(options.wine, options.into)
    session.run("wineboot", "--init")
    registered = session.run("reg", "add", WEBVIEW2_CLIENT_USER, "/v", "pv", "/t", "REG_SZ",
                             "/d", WEBVIEW2_VERSION, "/f")
    if registered.returncode != 0:
        raise SystemExit(registered.stdout.decode("utf-8", "replace"))


if __name__ == "__main__":
    main()
