"""The window's colour before the page paints is read from the loading page's
style sheet by the build: what the build makes of a sheet, and which sheets
it refuses."""

import os
import pathlib
import subprocess
import tempfile
import unittest

from pictures import source_path

READER = source_path("cmake", "page_background.cmake")
CMAKE = os.environ.get("BRAMIL_CMAKE", "cmake")


def read(sheet):
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder, "page.css")
        path.write_text(sheet, encoding="ascii")
        run = subprocess.run([CMAKE, f"-DSHEET={path}", "-P", str(READER)],
                             capture_output=True, text=True, timeout=30, check=False)
    return run.returncode, (run.stdout + run.stderr).strip()


class PageBackgroundTest(unittest.TestCase):
    def test_window_colour_is_the_sheets_body_background_whatever_surrounds_it(self):
        cases = [
            ("body {\n  margin: 0;\n  background: #fff6ec;\n  color: #3b2a1e;\n}\n", "fff6ec"),
            ("main { background: #000000; }\nbody{background-color:#1A2B3C}", "1a2b3c"),
            ("body { background: #abc }", "aabbcc"),
            ("body { background: #111111; background: #222222; }", "222222"),
            ("/* body { background: #000000; } */\nbody { background: #123456 }", "123456"),
            ("body.echec { background: #000000 }\nbody { background: #654321 }", "654321"),
        ]
        for sheet, colour in cases:
            with self.subTest(sheet=sheet):
                status, output = read(sheet)
                self.assertEqual((status, output), (0, colour))
        status, output = read(pathlib.Path(source_path("lanceur", "chargement", "chargement.css"))
                              .read_text(encoding="ascii"))
        self.assertEqual((status, output), (0, "fff6ec"))

    def test_a_sheet_without_a_plain_body_background_colour_fails_the_build(self):
        cases = [
            ("main { background: #fff6ec; }", "no rule for body"),
            ("body { color: #3b2a1e; }", "has no background"),
            ("body.echec { background: #fff6ec; }", "no rule for body"),
            ("body { background: url(fond.png) #fff6ec; }", "is not a #rgb or #rrggbb colour"),
            ("body { background: cornsilk; }", "is not a #rgb or #rrggbb colour"),
            ("body { background: #fff6e; }", "is not a #rgb or #rrggbb colour"),
            ("body { background: #fff6ec; } /* never closed", "never closed"),
        ]
        for sheet, reason in cases:
            with self.subTest(sheet=sheet):
                status, output = read(sheet)
                self.assertNotEqual(status, 0)
                self.assertIn(reason, " ".join(output.split()))


if __name__ == "__main__":
    unittest.main()
