// The table of the embedded web interface, generated at build time from ui/dist.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace brivanta::shell {

struct EmbeddedAsset {
  std::string_view path;      // "/index.html", "/assets/…"
  const unsigned char* data;  // brotli-compressed bytes
  std::size_t size;           // compressed size
  std::size_t raw_size;       // size once decompressed
};

std::span<const EmbeddedAsset> embedded_assets();
// The application icons ("/icons/32x32.png").
std::span<const EmbeddedAsset> embedded_icons();

}  // namespace brivanta::shell
