#include "shell/bridge.h"

#include <memory>

#include "support/json_text.h"

namespace brivanta::shell {

bool window_may_use_bridge(std::string_view label) {
  return label == "main" || label == "office-save";
}

namespace {
constexpr std::string_view TEXT_REPLY_HEAD = R"({"ok":true,"value":)";
}  // namespace

std::string encode_reply(const CommandResult& result) {
  if (const std::string* text = result ? json_text_of(*result) : nullptr) {
    std::string out;
    out.reserve(TEXT_REPLY_HEAD.size() + text->size() + 1);
    out.append(TEXT_REPLY_HEAD).append(*text).push_back('}');
    return out;
  }
  nlohmann::ordered_json out;
  if (result) {
    out["ok"] = true;
    out["value"] = *result;
  } else {
    out["ok"] = false;
    out["error"] = result.error();
  }
  return json_text(out);
}

std::string encode_reply(CommandResult&& result) {
  if (std::string* text = result ? json_text_of(*result) : nullptr) {
    // In place: a large text is not copied into a second buffer.
    std::string out = std::move(*text);
    out.insert(0, TEXT_REPLY_HEAD);
    out.push_back('}');
    return out;
  }
  return encode_reply(static_cast<const CommandResult&>(result));
}

void handle_bridge_message(platform::AppHandle& app, CommandServicesPtr services, platform::Window& caller,
                           const std::string& message, platform::BridgeReply reply, const FacilityHandler& facilities) {
  auto fail = [&](std::string text) { reply(encode_reply(std::unexpected(std::move(text)))); };
  if (!window_may_use_bridge(caller.label())) return fail("refused");
  nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return fail("invalid bridge message");
  const auto kind = parsed.find("kind");
  const auto name = parsed.find("name");
  if (kind == parsed.end() || !kind->is_string() || name == parsed.end() || !name->is_string())
    return fail("invalid bridge message");
  nlohmann::json args = nlohmann::json::object();
  if (auto a = parsed.find("args"); a != parsed.end() && !a->is_null()) args = *a;
  if (!args.is_object()) return fail("invalid bridge message");

  auto once = std::make_shared<platform::BridgeReply>(std::move(reply));
  CommandReply command_reply = [once](CommandResult result) {
    if (!*once) return;
    auto send = std::move(*once);
    *once = nullptr;
    send(encode_reply(std::move(result)));
  };
  if (*kind == "command") {
    CommandCall call;
    call.name = name->get<std::string>();
    call.args = std::move(args);
    call.window_label = caller.label();
    call.reply = std::move(command_reply);
    dispatch_command(app, std::move(services), std::move(call));
  } else if (*kind == "shell" && facilities) {
    facilities(caller, name->get<std::string>(), args, std::move(command_reply));
  } else {
    command_reply(std::unexpected("invalid bridge message"));
  }
}

std::string bridge_relay_script() {
  return R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brivanta;
  if (!handler) return;
  // A page that starts anew has reported no listeners yet: until it does, it hears every event.
  handler.postMessage(JSON.stringify({ kind: "shell", name: "event.listening", args: { names: null } })).catch(() => {});
  // The page's calls and their replies are events on the page's own window, handed over at once
  // within the dispatching task. Only a script that holds this window can dispatch on it: the
  // page and frames of its own origin, never a frame of another origin. The detail is text (the
  // call's id, a space, the JSON text), which reaches the other script world as it is.
  const reply = (id, text) => window.dispatchEvent(new CustomEvent("brivanta:reply", { detail: id + " " + text }));
  const failure = (e) => JSON.stringify({ ok: false, error: String((e && e.message) || e) });
  window.addEventListener("brivanta:invoke", (event) => {
    const detail = event.eventPhase === Event.AT_TARGET ? event.detail : null;
    if (typeof detail !== "string") return;
    const space = detail.indexOf(" ");
    const id = detail.slice(0, space);
    if (space < 1 || !/^[0-9]+$/.test(id)) return;
    let sent;
    try {
      sent = handler.postMessage(detail.slice(space + 1));
    } catch (e) {
      reply(id, failure(e));
      return;
    }
    sent.then((text) => reply(id, typeof text === "string" ? text : failure("invalid reply")), (e) => reply(id, failure(e)));
  });
})();)JS";
}

std::string page_preamble(const std::string& label, std::string_view name, std::string_view version) {
  nlohmann::ordered_json info;
  info["label"] = label;
  info["name"] = std::string(name);
  info["version"] = std::string(version);
  return "Object.defineProperty(window, '__BRIVANTA_HOST__', {value: Object.freeze(" + info.dump() +
         "), writable: false, configurable: false});";
}

}  // namespace brivanta::shell
