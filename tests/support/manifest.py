"""The manifest, lanceur/manifeste.json, read from the source tree: what the
checks hold the build's output against, rather than copies of its values."""

import json
import pathlib

PATH = pathlib.Path(__file__).resolve().parents[2] / "lanceur" / "manifeste.json"


def manifest():
    return json.loads(PATH.read_text(encoding="utf-8"))
