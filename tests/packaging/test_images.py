"""Facts about the committed mascot and icons, read from the files themselves."""

import unittest
import xml.etree.ElementTree as ElementTree

from manifest import manifest
from pictures import PNG_SIGNATURE, parse_png, read_ico, read_png, source_path

MASCOT = source_path("lanceur", "chargement", "bramil.png")
ICON_FILE = source_path("lanceur", "icons", "icon.ico")


def near(colour, target, tolerance=14):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def is_pink(colour):
    red, green, blue = colour
    return red >= 200 and red - green >= 60 and red - blue >= 60


# What a person sees in the mascot: name, test on an opaque pixel's colour,
# the least share of the image it covers, and how many separate patches of
# it there are (None: any number). Anti-aliased edges mix colours into small
# specks that look like another one, so only patches of some size count.
MASCOT_COLOURS = [
    ("cream tile", lambda c: near(c, (0xFF, 0xEC, 0xD6)), 0.15, None),
    ("mid-brown head and ears", lambda c: near(c, (0xB0, 0x76, 0x4A)), 0.2, None),
    ("light tan muzzle and inner ears", lambda c: near(c, (0xE9, 0xC4, 0x9E)), 0.04, 3),
    ("dark brown eyes, nose and mouth", lambda c: near(c, (0x4A, 0x2E, 0x1E)), 0.01, None),
    ("white eye highlights", lambda c: near(c, (0xFF, 0xFF, 0xFF), 8), 0.0005, 2),
    ("pink cheeks", is_pink, 0.005, 2),
]


SPECK = 16


def patches(points):
    """Counts the 4-connected patches of more than SPECK pixels among a set
    of (x, y) points."""
    remaining = set(points)
    count = 0
    while remaining:
        stack = [remaining.pop()]
        size = 0
        while stack:
            x, y = stack.pop()
            size += 1
            for neighbour in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if neighbour in remaining:
                    remaining.remove(neighbour)
                    stack.append(neighbour)
        count += size > SPECK
    return count


def corner_pixels(image, reach):
    """The pixels of the four corner triangles whose legs are `reach` long."""
    last_x, last_y = image.width - 1, image.height - 1
    for dx in range(reach):
        for dy in range(reach - dx):
            yield from ((dx, dy), (last_x - dx, dy), (dx, last_y - dy), (last_x - dx, last_y - dy))


class Tile:
    """Checks shared by every drawing of the mascot, whatever its size."""

    def assert_rgba_square(self, image, size):
        self.assertEqual((image.width, image.height), (size, size))
        self.assertEqual(image.bit_depth, 8, "8 bits per channel")
        self.assertEqual(image.colour_type, 6, "colour type RGBA")
        self.assertEqual(image.interlace, 0, "not interlaced")

    def assert_transparent_corners_and_opaque_centre(self, image):
        # Small sizes round their corners within a few pixels, so only the
        # very corner is sure to lie outside the rounding there.
        reach = max(1, image.width // 20)
        for x, y in corner_pixels(image, reach):
            self.assertEqual(image.pixel(x, y)[3], 0, f"corner pixel {x},{y} is not transparent")
        quarter = image.width // 4
        for y in range(quarter, image.height - quarter):
            for x in range(quarter, image.width - quarter):
                self.assertEqual(image.pixel(x, y)[3], 255, f"centre pixel {x},{y} is not opaque")


class MascotImage(unittest.TestCase, Tile):
    @classmethod
    def setUpClass(cls):
        cls.image = read_png(MASCOT)

    def test_mascot_is_a_256_pixel_8_bit_rgba_png_without_interlace(self):
        self.assert_rgba_square(self.image, 256)

    def test_mascot_corners_outside_the_rounding_are_transparent_and_its_centre_opaque(self):
        self.assert_transparent_corners_and_opaque_centre(self.image)

    def test_mascot_tile_fades_in_through_a_soft_semi_transparent_rim(self):
        size = self.image.width
        middle = size // 2
        # From the middle of each edge inwards: transparent or faint first,
        # then several levels of partial alpha, then opaque, never fading back.
        for name, line in {
            "top": [(middle, y) for y in range(24)],
            "bottom": [(middle, size - 1 - y) for y in range(24)],
            "left": [(x, middle) for x in range(24)],
            "right": [(size - 1 - x, middle) for x in range(24)],
        }.items():
            alphas = [self.image.pixel(x, y)[3] for x, y in line]
            with self.subTest(edge=name):
                self.assertEqual(alphas, sorted(alphas), f"alpha does not grow inwards: {alphas}")
                self.assertEqual(alphas[-1], 255)
                partial = {alpha for alpha in alphas if 0 < alpha < 255}
                self.assertGreaterEqual(len(partial), 2, f"no soft rim: {alphas}")

    def test_mascot_shows_a_brown_bear_with_tan_muzzle_dark_eyes_and_pink_cheeks(self):
        opaque = [(x, y, c[:3]) for x, y, c in self.image.pixels() if c[3] == 255]
        total = self.image.width * self.image.height
        for name, matches, least_share, patch_count in MASCOT_COLOURS:
            with self.subTest(colour=name):
                points = [(x, y) for x, y, colour in opaque if matches(colour)]
                self.assertGreaterEqual(len(points) / total, least_share)
                if patch_count is not None:
                    self.assertEqual(patches(points), patch_count)


class PackageIcons(unittest.TestCase, Tile):
    @classmethod
    def setUpClass(cls):
        cls.manifest = manifest()

    def test_manifest_names_the_four_package_icons_and_the_licence_that_exist(self):
        self.assertEqual(
            self.manifest["packageIcons"],
            ["icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"],
        )
        for icon in self.manifest["packageIcons"]:
            with open(source_path("lanceur", *icon.split("/")), "rb") as data:
                self.assertTrue(data.read(), f"{icon} is empty")
        self.assertEqual(self.manifest["licence"], "../LICENCE.txt")
        with open(source_path("LICENCE.txt"), encoding="ascii") as licence:
            self.assertIn("Verdalis", licence.read())

    def test_png_icons_are_rgba_tiles_of_the_size_their_name_gives(self):
        sizes = {f"{size}x{size}.png": size for size in (16, 24, 32, 48, 64, 128)}
        for name, size in {**sizes, "128x128@2x.png": 256}.items():
            with self.subTest(icon=name):
                image = read_png(source_path("lanceur", "icons", name))
                self.assert_rgba_square(image, size)
                self.assert_transparent_corners_and_opaque_centre(image)


class ScalableIcon(unittest.TestCase):
    def test_scalable_icon_is_the_full_drawing_on_a_square_canvas(self):
        svg = "{http://www.w3.org/2000/svg}"
        icon = ElementTree.parse(source_path("lanceur", "icons", "bramil.svg")).getroot()
        drawing = ElementTree.parse(
            source_path("lanceur", "icons", "dessin", "bramil.svg")).getroot()
        self.assertEqual(icon.tag, f"{svg}svg")
        self.assertEqual(icon.get("viewBox"), "0 0 256 256")
        self.assertEqual([(e.tag, e.attrib) for e in icon.iter()],
                         [(e.tag, e.attrib) for e in drawing.iter()])


class WindowsIcon(unittest.TestCase, Tile):
    @classmethod
    def setUpClass(cls):
        cls.reserved, cls.kind, cls.entries = read_ico(ICON_FILE)

    def test_windows_icon_holds_six_square_32_bpp_images_stored_as_png(self):
        self.assertEqual((self.reserved, self.kind), (0, 1), "an icon file, not a cursor")
        self.assertEqual([(e.width, e.height) for e in self.entries],
                         [(s, s) for s in (16, 24, 32, 48, 64, 256)])
        for entry in self.entries:
            with self.subTest(size=entry.width):
                self.assertEqual((entry.planes, entry.bits_per_pixel), (1, 32))
                self.assertEqual((entry.colour_count, entry.reserved), (0, 0))
                self.assertTrue(entry.data.startswith(PNG_SIGNATURE), "payload is not a PNG")
                image = parse_png(entry.data)
                self.assert_rgba_square(image, entry.width)
                self.assert_transparent_corners_and_opaque_centre(image)

    def test_windows_icon_256_pixel_image_is_the_mascot_byte_for_byte(self):
        with open(MASCOT, "rb") as mascot:
            self.assertEqual(self.entries[-1].data, mascot.read())


if __name__ == "__main__":
    unittest.main()
