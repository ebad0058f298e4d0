#include "shell/window_events.h"

#include <nlohmann/json.hpp>

#include "platform/pointer.h"
#include "transfers/page_paths.h"

namespace brivanta::shell {

namespace {
constexpr std::string_view SIGN_IN_PREFIX = "microsoft-login";
}  // namespace

nlohmann::ordered_json file_drop_payload(const std::vector<std::string>& paths, std::optional<DropPosition> pos) {
  nlohmann::ordered_json payload;
  payload["paths"] = paths;
  if (pos) {
    nlohmann::ordered_json p;
    p["x"] = pos->x;
    p["y"] = pos->y;
    payload["position"] = p;
  } else {
    payload["position"] = nullptr;
  }
  return payload;
}

nlohmann::ordered_json refused_paths_json(const std::vector<transfers::RefusedPath>& refused) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : refused) list.push_back({{"path", r.path}, {"reason", r.reason}});
  return list;
}

CloseAction decide_close(std::string_view label, bool close_to_tray) {
  if (label == "office-save") return CloseAction::HideOfficeSave;
  if (label.size() >= SIGN_IN_PREFIX.size() && label.substr(0, SIGN_IN_PREFIX.size()) == SIGN_IN_PREFIX)
    return CloseAction::CancelSignIn;
  return close_to_tray ? CloseAction::HideToTray : CloseAction::ExitProgram;
}

std::optional<DropPosition> drop_position(std::optional<platform::Point> cursor,
                                          std::optional<platform::Point> inner_position,
                                          std::optional<double> scale_factor) {
  if (!cursor || !inner_position) return std::nullopt;
  double scale = scale_factor.value_or(1.0);
  return DropPosition{(cursor->x - inner_position->x) / scale, (cursor->y - inner_position->y) / scale};
}

void handle_window_event(platform::AppHandle& app, platform::Window& window, platform::WindowEvent& event,
                         const WindowEventServices& services) {
  auto position = [&] {
    auto cursor = app.pointer().cursor_position();
    if (!cursor) return std::optional<DropPosition>{};
    return drop_position(cursor, window.inner_position(), window.scale_factor());
  };

  if (auto* close = std::get_if<platform::CloseRequested>(&event)) {
    bool to_tray = services.close_to_tray ? services.close_to_tray() : true;
    switch (decide_close(window.label(), to_tray)) {
      case CloseAction::HideOfficeSave:
      case CloseAction::HideToTray:
        close->prevent = true;
        window.hide();
        break;
      case CloseAction::CancelSignIn:
        if (services.cancel_sign_in_window) services.cancel_sign_in_window(window.label());
        break;
      case CloseAction::ExitProgram:
        if (services.exit_program) services.exit_program();
        break;
    }
  } else if (auto* scale = std::get_if<platform::ScaleFactorChanged>(&event)) {
    window.set_size(scale->new_inner_size);
    app.emit("brivanta://scale-factor-changed", window.label(), nullptr);
  } else if (auto* hover = std::get_if<platform::FileDropHovered>(&event)) {
    app.emit("brivanta://file-drop-hover", window.label(), file_drop_payload(hover->paths, position()));
  } else if (auto* drop = std::get_if<platform::FileDropDropped>(&event)) {
    // Handed to the page now, so the page may upload them; a drop from another program may name
    // anything, so what the grant rules refuse reaches the page as refused, not as a path.
    auto grants = services.page_paths->grant_dropped_list(drop->paths);
    auto payload = file_drop_payload(grants.granted, position());
    if (!grants.refused.empty()) payload["refused"] = refused_paths_json(grants.refused);
    app.emit("brivanta://file-drop", window.label(), payload);
  } else if (std::holds_alternative<platform::FileDropCancelled>(event)) {
    app.emit("brivanta://file-drop-cancelled", window.label(), file_drop_payload({}, position()));
  }
}

}  // namespace brivanta::shell
