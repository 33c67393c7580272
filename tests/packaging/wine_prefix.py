"""Makes a fresh Wine prefix for the installer checks, with a home folder of
its own so that the desktop and documents folders Wine links into the home
never reach the real user's.

    wine_prefix.py --wine WINE --into DIR     (DIR/prefix, DIR/home)
"""

import argparse
import shutil

import wine


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--into", required=True)
    options = parser.parse_args()

    shutil.rmtree(options.into, ignore_errors=True)
    session = wine.Session(options.wine, options.into)
    session.run("wineboot", "--init")


if __name__ == "__main__":
    main()
