// The command table's argument readers: one bridge message's arguments read by every row of the
// real table, without running any body. A row either takes them or names the first argument it
// cannot read, in the one error format, and the reply carrying that error is JSON.
#include <nlohmann/json.hpp>

#include <string>

#include "fuzz/fuzz_target.h"
#include "shell/bridge.h"
#include "shell/command_args.h"
#include "shell/command_table.h"

namespace {

using namespace brivanta::shell;
using brivanta::fuzz::require;
using nlohmann::json;

}  // namespace

BRIVANTA_FUZZ_TARGET(command_args) {
  json message = json::parse(input, nullptr, false);
  if (message.is_discarded()) return;
  // A whole bridge message carries its arguments under "args"; any other value stands for them.
  json args = message.is_object() && message.contains("args") ? message["args"] : message;
  for (const CommandRow& row : command_table()) {
    const CommandArgs reader(row.name, args);
    const auto error = row.check_args(reader);
    if (!error) continue;
    const std::string prefix = "invalid args `";
    require(error->starts_with(prefix), "an argument error names its key");
    const size_t key_end = error->find('`', prefix.size());
    require(key_end != std::string::npos, "the key is quoted");
    const std::string key = error->substr(prefix.size(), key_end - prefix.size());
    const std::string rest = "` for command `" + std::string(row.name) + "`: ";
    require(error->compare(key_end, rest.size(), rest) == 0, "an argument error names its command");
    const std::string reason = error->substr(key_end + rest.size());
    if (!reader.find(key)) {
      require(reason == missing_key_reason(row.name, key), "a missing key has the missing-key reason");
    } else {
      require(reason != missing_key_reason(row.name, key), "a key that is there is not missing");
    }
    const json reply = json::parse(encode_reply(std::unexpected(*error)), nullptr, false);
    require(reply.is_object() && reply["ok"] == false && reply["error"].is_string(), "the error reply is JSON");
  }
}
