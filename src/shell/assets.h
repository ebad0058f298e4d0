// The embedded web interface, served from the compiled table only; the disk is never read.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_assets.h"

namespace brivanta::shell {

struct Asset {
  std::string content_type;
  std::string body;
};

std::string_view content_type_for(std::string_view path);

// "/" is the page "/index.html"; a path not in the table is not found.
std::optional<Asset> lookup_asset(std::string_view path, std::span<const EmbeddedAsset> table);
std::optional<Asset> lookup_asset(std::string_view path);

}  // namespace brivanta::shell
