// Commands that answer without doing anything on the host: favourites and listings (the web
// interface keeps favourites with the maker's service and lists libraries through Graph itself),
// and the health probe.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "shell/command_args.h"

namespace brivanta::shell {

struct FavoriteEntry {
  std::string id;
  std::string title;
  std::string url;
};

struct FavoriteInput {
  std::string id;
  std::string title;
  std::string url;
};

struct LibraryInfo {
  std::string id;
  std::string name;
};

struct ItemInfo {
  std::string id;
  std::string name;
  bool is_folder = false;
};

nlohmann::ordered_json to_json(const FavoriteEntry& e);
nlohmann::ordered_json to_json(const LibraryInfo& l);
nlohmann::ordered_json to_json(const ItemInfo& i);

// An object with `id`, `title`, `url` (texts, all required, null no text, other keys ignored) or an array of
// the three in this order.
ValueResult<FavoriteInput> read_favorite_input(const nlohmann::json& value);

nlohmann::ordered_json list_favorites();                          // always []
void upsert_favorite(const FavoriteInput& favorite);              // stores nothing
void delete_favorite(const std::string& id);                      // removes nothing
nlohmann::ordered_json list_libraries();                          // always []
nlohmann::ordered_json list_items(const std::string& library_id,  // always []
                                  const std::optional<std::string>& folder_id);

std::string health_check();  // "ok"

}  // namespace brivanta::shell
