#include "shell/facilities.h"

#include <filesystem>
#include <optional>

#include "brivanta/build_config.h"
#include "platform/clipboard.h"
#include "platform/installer.h"
#include "platform/program_restart.h"
#include "platform/save_dialog.h"
#include "shell/command_args.h"
#include "shell/events.h"
#include "shell/window_events.h"
#include "support/runtime.h"
#include "transfers/page_paths.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;

std::optional<double> number_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Larger than any screen; beyond it a size is a mistake, not a wish.
constexpr double kMaxWindowSide = 100000;

CommandResult done(bool ok, const std::string& what) {
  if (ok) return json(nullptr);
  return std::unexpected("failed to " + what);
}

CommandResult window_operation(platform::AppHandle& app, platform::Window& caller, const std::string& op,
                               const json& args) {
  platform::Window* target = &caller;
  if (auto label = text_arg(args, "label"); !label.empty()) {
    target = app.window_host().find_window(label);
    if (!target) return std::unexpected("window not found: " + label);
  }
  platform::Window& w = *target;
  const double scale = w.scale_factor().value_or(1.0);
  if (op == "show") return done(w.show(), "show the window");
  if (op == "hide") return done(w.hide(), "hide the window");
  if (op == "focus") return done(w.focus(), "focus the window");
  if (op == "unminimize") return done(w.unminimize(), "unminimize the window");
  if (op == "minimize") return done(w.minimize(), "minimize the window");
  if (op == "close") {
    w.close();
    return json(nullptr);
  }
  if (op == "start_dragging") return done(w.start_dragging(), "start dragging the window");
  if (op == "is_visible") return json(w.is_visible());
  if (op == "scale_factor") return json(scale);
  // Positions and sizes from the page are logical pixels unless it says they are physical.
  auto physical = args.find("physical");
  const double unit = physical != args.end() && physical->is_boolean() && physical->get<bool>() ? 1.0 : scale;
  if (op == "set_position") {
    auto x = number_arg(args, "x"), y = number_arg(args, "y");
    if (!x || !y) return std::unexpected("invalid position");
    return done(w.set_position({*x * unit, *y * unit}), "move the window");
  }
  if (op == "set_size") {
    auto width = number_arg(args, "width"), height = number_arg(args, "height");
    if (!width || !height || *width * unit < 1 || *height * unit < 1 || *width * unit > kMaxWindowSide ||
        *height * unit > kMaxWindowSide) {
      return std::unexpected("invalid size");
    }
    return done(w.set_size({static_cast<uint32_t>(*width * unit), static_cast<uint32_t>(*height * unit)}),
                "resize the window");
  }
  if (op == "outer_position") {
    auto p = w.outer_position();
    if (!p) return json(nullptr);
    return json{{"x", p->x}, {"y", p->y}};
  }
  if (op == "outer_size") {
    auto s = w.outer_size();
    if (!s) return json(nullptr);
    return json{{"width", s->width}, {"height", s->height}};
  }
  if (op == "inner_position") {
    auto p = w.inner_position();
    if (!p) return json(nullptr);
    return json{{"x", p->x / scale}, {"y", p->y / scale}};
  }
  if (op == "inner_size") {
    auto s = w.inner_size();
    if (!s) return json(nullptr);
    return json{{"width", s->width / scale}, {"height", s->height / scale}};
  }
  if (op == "current_monitor") {
    auto m = w.current_monitor();
    if (!m) return json(nullptr);
    return json{{"x", m->x}, {"y", m->y}, {"width", m->width}, {"height", m->height}, {"scaleFactor", m->scale_factor}};
  }
  if (op == "center") {
    auto m = w.current_monitor();
    auto s = w.inner_size();
    if (!m || !s) return std::unexpected("failed to center the window");
    double x = m->x + (static_cast<double>(m->width) - s->width) / 2.0;
    double y = m->y + (static_cast<double>(m->height) - s->height) / 2.0;
    return done(w.set_position({x, y}), "center the window");
  }
  return std::unexpected("unknown window operation: " + op);
}

// The program file as it was at start: after an update has replaced it, the running image's own
// link names the old, deleted file.
const std::optional<std::filesystem::path>& startup_executable() {
  static const std::optional<std::filesystem::path> path = []() -> std::optional<std::filesystem::path> {
    auto exe = platform::running_executable();
    if (!exe) return std::nullopt;
    return *exe;
  }();
  return path;
}

}  // namespace

void remember_startup_executable() {
  (void)startup_executable();
}

void handle_shell_facility(platform::AppHandle& app, ProcessState& state, platform::Window& caller,
                           const std::string& name, const json& args, CommandReply reply) {
  try {
    if (name.rfind("window.", 0) == 0) return reply(window_operation(app, caller, name.substr(7), args));
    if (name == "app.info") {
      return reply(json{{"name", std::string(build::PRODUCT_NAME)}, {"version", std::string(build::VERSION)}});
    }
    if (name == "app.restart") {
      reply(json(nullptr));
      app.post_ui([] { platform::restart_program(startup_executable()); });
      return;
    }
    if (name == "clipboard.write_text") {
      auto it = args.find("text");
      if (it == args.end() || !it->is_string()) return reply(std::unexpected("invalid text"));
      return reply(done(app.clipboard().write_text(it->get<std::string>()), "write the clipboard"));
    }
    if (name == "clipboard.read_text") {
      auto text = app.clipboard().read_text();
      if (!text) return reply(std::unexpected("failed to read the clipboard"));
      return reply(json(*text));
    }
    if (name == "clipboard.read_file_paths") {
      // Files copied in a file manager: handed to the page as a drop is, so it may upload them.
      // The clipboard is read here (GTK's thread); the list, which any program may have put there
      // and may be long, is judged on the blocking pool.
      auto paths = app.clipboard().file_paths();
      asio::post(app.runtime().blocking(), [&state, paths = std::move(paths), reply = std::move(reply)] {
        try {
          auto grants = state.page_paths.grant_dropped_list(paths);
          reply(json{{"paths", grants.granted}, {"refused", json(refused_paths_json(grants.refused))}});
        } catch (const std::exception& e) {
          reply(std::unexpected(std::string(e.what())));
        }
      });
      return;
    }
    if (name == "event.listening") {
      // The event names the caller's page listens for; null: a page that has just started.
      const auto names = args.find("names");
      if (names == args.end() || names->is_null()) {
        state.event_listeners.report(caller.label(), std::nullopt);
        return reply(json(nullptr));
      }
      if (!names->is_array()) return reply(std::unexpected("invalid names"));
      std::vector<std::string> list;
      for (const auto& n : *names) {
        if (!n.is_string()) return reply(std::unexpected("invalid names"));
        list.push_back(n.get<std::string>());
      }
      state.event_listeners.report(caller.label(), std::move(list));
      return reply(json(nullptr));
    }
    if (name == "dialog.save") {
      std::vector<platform::SaveDialogFilter> filters;
      if (auto f = args.find("filters"); f != args.end() && f->is_array()) {
        for (const auto& item : *f) {
          platform::SaveDialogFilter filter;
          filter.name = text_arg(item, "name");
          if (auto e = item.find("extensions"); e != item.end() && e->is_array()) {
            for (const auto& ext : *e) {
              if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
            }
          }
          filters.push_back(std::move(filter));
        }
      }
      auto path = app.save_dialog().show(&caller, text_arg(args, "defaultPath"), filters);
      if (path) state.page_paths.grant_save_target(*path);  // the page may download to it
      return reply(path ? json(*path) : json(nullptr));
    }
    const FacilityRoutes& routes = state.facility_routes;
    for (const auto& [prefix, handler] : routes) {
      if (name.rfind(prefix, 0) == 0) return handler(app, caller, name, args, std::move(reply));
    }
    reply(std::unexpected("unknown shell facility: " + name));
  } catch (const std::exception& e) {
    reply(std::unexpected(std::string(e.what())));
  }
}

}  // namespace brivanta::shell
