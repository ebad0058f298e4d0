/*
 * Turns the three record types into JSON objects whose keys follow the field order, reads a
 * favourite from JSON through the json_record field table, and gives the other commands fixed
 * answers: empty arrays for the listings, no effect for storing and removing favourites, and "ok"
 * for the health probe.
 */
#include "shell/stub_commands.h"

#include <array>
#include <nlohmann/json.hpp>

#include "support/json_record.h"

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
  using json_record::FieldKind;
  // Positions in this table are the indices text_at reads below (0 id, 1 title, 2 url), so
  // reordering it changes which text lands in which member.
  static constexpr std::array<json_record::Field, 3> FIELDS = {{
      {"id", FieldKind::Text},
      {"title", FieldKind::Text},
      {"url", FieldKind::Text},
  }};
  auto v = json_record::read_value(value, json_record::Record{"FavoriteInput", FIELDS, {}});
  if (!v) return std::unexpected(std::move(v.error()));
  return FavoriteInput{json_record::text_at(*v, 0), json_record::text_at(*v, 1), json_record::text_at(*v, 2)};
}

nlohmann::ordered_json list_favorites() {
  return nlohmann::ordered_json::array();
}
void upsert_favorite(const FavoriteInput&) {}
void delete_favorite(const std::string&) {}
nlohmann::ordered_json list_libraries() {
  return nlohmann::ordered_json::array();
}
// Both ids are ignored, so any library or folder yields the same empty array.
nlohmann::ordered_json list_items(const std::string&, const std::optional<std::string>&) {
  return nlohmann::ordered_json::array();
}

std::string health_check() {
  return "ok";
}

}  // namespace brivanta::shell
