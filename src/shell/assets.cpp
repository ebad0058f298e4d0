#include "shell/assets.h"

#include <brotli/decode.h>

namespace brivanta::shell {

std::string_view content_type_for(std::string_view path) {
  auto ends_with = [&](std::string_view ext) {
    return path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends_with(".html")) return "text/html; charset=utf-8";
  if (ends_with(".js") || ends_with(".mjs")) return "text/javascript; charset=utf-8";
  if (ends_with(".css")) return "text/css; charset=utf-8";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".svg")) return "image/svg+xml";
  if (ends_with(".ico")) return "image/x-icon";
  if (ends_with(".json")) return "application/json";
  if (ends_with(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

std::optional<Asset> lookup_asset(std::string_view path, std::span<const EmbeddedAsset> table) {
  if (path == "/") path = "/index.html";
  for (const auto& entry : table) {
    if (entry.path != path) continue;
    std::string body(entry.raw_size, '\0');
    size_t out_size = body.size();
    if (BrotliDecoderDecompress(entry.size, entry.data, &out_size, reinterpret_cast<uint8_t*>(body.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        out_size != entry.raw_size)
      return std::nullopt;
    return Asset{std::string(content_type_for(path)), std::move(body)};
  }
  return std::nullopt;
}

std::optional<Asset> lookup_asset(std::string_view path) {
  return lookup_asset(path, embedded_assets());
}

}  // namespace brivanta::shell
