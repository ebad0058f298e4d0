#include "office/office_addin.h"
#include "office/office_save.h"
#include "shell/command_rows.h"
#include "shell/command_services.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using Ctx = CommandContext;
using Config = office::OfficeConfig;

}  // namespace

std::vector<CommandRow> office_command_rows() {
  return {
      // Office integration: the save dialog's pending request and answer, the add-in's configuration and registration.
      async_command("office_save_result",
                    args(arg::u64("id"), arg::text("action"), arg::optional_text("slug"), arg::optional_text("folder"),
                         arg::optional_text("fileName")),
                    [](Ctx& c, uint64_t id, std::string action, std::optional<std::string> slug,
                       std::optional<std::string> folder, std::optional<std::string> file_name) {
                      return office::office_save_result(
                          c.app, c.services->state->office_saves, id,
                          {std::move(action), slug.value_or(""), folder.value_or(""), file_name.value_or("")});
                    }),
      sync_command("office_save_pending",
                   [](Ctx& c) { return office::office_save_pending(c.services->state->office_saves); }),
      sync_command(
          "set_office_config",
          into<Config>(arg::field<&Config::add_button>("addButton"),
                       arg::field<&Config::intercept_save>("interceptSave"), arg::field<&Config::lockdown>("lockdown")),
          [](Ctx&, const Config& config) { return office::set_office_config(config); }),
      sync_command("office_set_registration", args(arg::boolean("active")),
                   [](Ctx&, bool active) {
                     return office::office_set_registration(active, office::default_addin_environment());
                   }),
  };
}

}  // namespace brivanta::shell
