// The one handler for the events of every window of the program.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_handle.h"
#include "platform/window_host.h"
#include "transfers/page_paths.h"

namespace brivanta::shell {

enum class CloseAction {
  HideOfficeSave,  // the Office save window only hides
  CancelSignIn,    // an in-app sign-in window closes and its attempt is cancelled
  HideToTray,      // close-to-tray on: the window hides
  ExitProgram,     // close-to-tray off: clean up and end with code 0
};

CloseAction decide_close(std::string_view label, bool close_to_tray);

struct DropPosition {
  double x = 0;
  double y = 0;
};

// The cursor in the page's coordinates: (cursor − client-area corner) / scale; null when the
// cursor or the corner is unknown; an unknown scale counts as 1.0.
std::optional<DropPosition> drop_position(std::optional<platform::Point> cursor,
                                          std::optional<platform::Point> inner_position,
                                          std::optional<double> scale_factor);

// The payload of the three file-drop events: {"paths": […], "position": {"x", "y"} or null}. The
// drop itself also carries "refused": [{"path", "reason"}…] when the grant rules refused entries.
nlohmann::ordered_json file_drop_payload(const std::vector<std::string>& paths, std::optional<DropPosition> position);

// Refused entries as the page reads them: [{"path", "reason"}…].
nlohmann::ordered_json refused_paths_json(const std::vector<transfers::RefusedPath>& refused);

struct WindowEventServices {
  std::function<bool()> close_to_tray;
  std::function<void(std::string_view label)> cancel_sign_in_window;  // window-close cancel
  std::function<void()> exit_program;                                 // clean up, remove tray, exit 0
  transfers::PagePaths* page_paths = nullptr;                         // where a drop is granted to the page: never null
};

void handle_window_event(platform::AppHandle& app, platform::Window& window, platform::WindowEvent& event,
                         const WindowEventServices& services);

}  // namespace brivanta::shell
