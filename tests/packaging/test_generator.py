"""The committed mascot and icons are what the committed drawings give."""

import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

from pictures import source_path

GENERATED = [
    ("chargement", "bramil.png"),
    *(("icons", f"{size}x{size}.png") for size in (16, 24, 32, 48, 64, 128)),
    ("icons", "128x128@2x.png"),
    ("icons", "icon.ico"),
    ("icons", "bramil.svg"),
]


class Generator(unittest.TestCase):
    def test_generator_redraws_the_committed_mascot_and_icons_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as fresh:
            subprocess.run(
                [
                    sys.executable,
                    source_path("lanceur", "icons", "dessin", "dessiner.py"),
                    "--vers",
                    fresh,
                    "--rsvg-convert",
                    os.environ.get("BRAMIL_RSVG_CONVERT", "rsvg-convert"),
                ],
                check=True,
            )
            for folder, name in GENERATED:
                with self.subTest(image=f"{folder}/{name}"):
                    self.assertTrue(
                        filecmp.cmp(
                            os.path.join(fresh, folder, name),
                            source_path("lanceur", folder, name),
                            shallow=False,
                        ),
                        f"lanceur/{folder}/{name} differs from its drawing: "
                        "run lanceur/icons/dessin/dessiner.py and commit the result",
                    )


if __name__ == "__main__":
    unittest.main()
