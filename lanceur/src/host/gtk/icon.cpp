#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "host/application.hpp"
#include "host/gtk/glib_ownership.hpp"

namespace bramil::host::gtk {

namespace {

std::optional<WindowIcon> decode_png(const std::vector<std::uint8_t>& png) {
  ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) {
    return std::nullopt;
  }
  bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // Closed on every path, or the loader complains when it is freed.
  bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || decoded == nullptr ||
      gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(decoded) != 8) {
    return std::nullopt;
  }
  // gdk-pixbuf keeps straight alpha already; an image without alpha gets an
  // opaque one so that every icon has four bytes per pixel.
  ObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!rgba) {
    return std::nullopt;
  }
  WindowIcon icon;
  icon.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  icon.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
  std::size_t row_bytes = std::size_t{icon.width} * 4;
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  icon.rgba.resize(row_bytes * icon.height);
  for (std::size_t row = 0; row < icon.height; ++row) {
    std::memcpy(icon.rgba.data() + row * row_bytes, pixels + row * stride, row_bytes);
  }
  return icon;
}

}  // namespace

}  // namespace bramil::host::gtk

namespace bramil::host {

std::optional<WindowIcon> load_default_window_icon(const DefaultIconSource& source) {
  Response png = answer(source.content, {}, "GET", source.content_path);
  if (png.status != 200) {
    return std::nullopt;
  }
  return gtk::decode_png(png.body);
}

}  // namespace bramil::host
