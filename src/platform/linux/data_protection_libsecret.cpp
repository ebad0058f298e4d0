// The desktop's Secret Service through libsecret. Only a service that already runs on the
// session bus is used: asking the bus to start one would leave a keyring daemon behind without
// an unlocked keyring, and nothing here ever shows a prompt (no keyring is created, nothing is
// unlocked), so a locked keyring reads as locked.
#include <libsecret/secret.h>

#include <memory>

#include "platform/linux/data_protection_linux.h"
#include "platform/linux/glib_ptr.h"

namespace brivanta::platform {

namespace {

constexpr const char* SERVICE_NAME = "org.freedesktop.secrets";
constexpr const char* KEY_ATTRIBUTE = "key";

struct HashTableFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueFree {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "brivanta.DataProtectionKey",
      SECRET_SCHEMA_NONE,
      {{KEY_ATTRIBUTE, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// True when some program owns the service's name on the session bus right now.
bool service_running() {
  GError* raw = nullptr;
  std::unique_ptr<GDBusConnection, GObjectFree> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr err(raw);
  if (!bus) return false;
  raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", SERVICE_NAME), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5'000, nullptr, &raw);
  ErrorPtr call_err(raw);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// The collection's Locked property as the service says it now: a proxy's cached copy follows
// changes only where a main loop runs for it.
bool locked_now(SecretCollection* collection) {
  GDBusProxy* proxy = G_DBUS_PROXY(collection);
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), g_dbus_proxy_get_object_path(proxy),
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5'000, nullptr, &raw);
  ErrorPtr err(raw);
  if (!reply) return true;  // unknown counts as locked: nothing is stored behind a prompt
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool locked = !value || !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  return locked;
}

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(std::string key_name) : key_name_(std::move(key_name)) {}

  Lookup lookup() override {
    auto collection = default_collection();
    if (!collection) return {State::Unavailable, {}};
    if (locked_now(collection.get())) return {State::Locked, {}};
    GError* raw = nullptr;
    std::unique_ptr<GList, ItemListFree> items(
        secret_collection_search_sync(collection.get(), key_schema(), attributes().get(),
                                      static_cast<SecretSearchFlags>(SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw));
    ErrorPtr err(raw);
    if (err) return {State::Unavailable, {}};
    for (GList* l = items.get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) return {State::Locked, {}};
      std::unique_ptr<SecretValue, ValueFree> value(secret_item_get_secret(item));
      if (!value) continue;
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      if (bytes) return {State::Found, std::string(bytes, length)};
    }
    return {State::Missing, {}};
  }

  bool store(std::string_view value) override {
    auto collection = default_collection();
    if (!collection || locked_now(collection.get())) return false;
    std::unique_ptr<SecretValue, ValueFree> secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    GError* raw = nullptr;
    std::unique_ptr<SecretItem, GObjectFree> item(
        secret_item_create_sync(collection.get(), key_schema(), attributes().get(), "Brivanta data-protection key",
                                secret.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
    ErrorPtr err(raw);
    return item != nullptr;
  }

 private:
  std::unique_ptr<GHashTable, HashTableFree> attributes() const {
    std::unique_ptr<GHashTable, HashTableFree> table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>(KEY_ATTRIBUTE), const_cast<char*>(key_name_.c_str()));
    return table;
  }

  // The keyring that the "default" alias names; none when no service runs or it has none.
  static std::unique_ptr<SecretCollection, GObjectFree> default_collection() {
    if (!service_running()) return nullptr;
    GError* raw = nullptr;
    std::unique_ptr<SecretService, GObjectFree> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    ErrorPtr err(raw);
    if (!service) return nullptr;
    raw = nullptr;
    std::unique_ptr<SecretCollection, GObjectFree> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    ErrorPtr alias_err(raw);
    return collection;
  }

  std::string key_name_;
};

}  // namespace

std::unique_ptr<SecretStore> secret_service_store(std::string key_name) {
  return std::make_unique<SecretServiceStore>(std::move(key_name));
}

}  // namespace brivanta::platform
