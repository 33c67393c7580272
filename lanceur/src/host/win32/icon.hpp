// The default window icon, read from the executable's icon resource, and
// its way back into an HICON for the window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "host/application.hpp"
#include "util/owner.hpp"

namespace bramil::host::win32 {

// The side the system reports for icons; a value below 1 counts as 32.
int icon_side(int reported);

// Top-down 32-bit BGRA rows as GetDIBits gives them, into straight RGBA.
// Where the colour image has every alpha at 0 it carries no transparency of
// its own, and the mask decides instead: opaque where the mask is black
// (clear). `mask_bgra` has the same layout and may be empty when there is
// no mask. Nothing when a buffer is shorter than the image.
std::optional<std::vector<std::uint8_t>> straight_rgba(std::span<const std::uint8_t> colour_bgra,
                                                       std::span<const std::uint8_t> mask_bgra,
                                                       std::uint32_t width, std::uint32_t height);

// The pixels of `icon`; nothing when it has no colour image or a read
// comes up short. The icon stays the caller's; its bitmaps are released.
std::optional<WindowIcon> read_icon(HICON icon);

// Icon `resource_id` of `module` at the size the system reports; nothing on
// any failure. Every GDI object and the icon are released on every path.
std::optional<WindowIcon> read_icon_resource(HMODULE module, int resource_id, int reported_width,
                                             int reported_height);

// An icon of ours built from straight RGBA, owned by the caller.
using OwnedIcon = Unique<HICON, &DestroyIcon>;

// Nothing when GDI cannot make the icon.
OwnedIcon make_icon(const WindowIcon& icon);

}  // namespace bramil::host::win32
