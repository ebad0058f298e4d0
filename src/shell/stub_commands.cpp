#include "shell/stub_commands.h"

#include <array>

namespace brivanta::shell {

nlohmann::ordered_json to_json(const FavoriteEntry& e) {
  nlohmann::ordered_json out;
  out["id"] = e.id;
  out["title"] = e.title;
  out["url"] = e.url;
  return out;
}

nlohmann::ordered_json to_json(const LibraryInfo& l) {
  nlohmann::ordered_json out;
  out["id"] = l.id;
  out["name"] = l.name;
  return out;
}

nlohmann::ordered_json to_json(const ItemInfo& i) {
  nlohmann::ordered_json out;
  out["id"] = i.id;
  out["name"] = i.name;
  out["is_folder"] = i.is_folder;
  return out;
}

ValueResult<FavoriteInput> read_favorite_input(const nlohmann::json& value) {
  static constexpr std::array<RecordField, 3> FIELDS = {{{"id"}, {"title"}, {"url"}}};
  auto fields = read_record_fields(value, "FavoriteInput", FIELDS);
  if (!fields) return std::unexpected(fields.error());
  FavoriteInput out;
  std::string* targets[] = {&out.id, &out.title, &out.url};
  for (std::size_t i = 0; i < FIELDS.size(); ++i) {
    auto text = read_text_value(*(*fields)[i]);
    if (!text) return std::unexpected(text.error());
    *targets[i] = std::move(*text);
  }
  return out;
}

nlohmann::ordered_json list_favorites() {
  return nlohmann::ordered_json::array();
}
void upsert_favorite(const FavoriteInput&) {}
void delete_favorite(const std::string&) {}
nlohmann::ordered_json list_libraries() {
  return nlohmann::ordered_json::array();
}
nlohmann::ordered_json list_items(const std::string&, const std::optional<std::string>&) {
  return nlohmann::ordered_json::array();
}

std::string health_check() {
  return "ok";
}

}  // namespace brivanta::shell
