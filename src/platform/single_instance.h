// One running instance per user. Linux: an advisory lock on "{id}-sim.lock" in the runtime
// folder, and a Unix socket "{id}-sic.sock" beside it on which the running instance takes the
// hand-over text of a second launch (only from a peer of the same user).
#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace brivanta::platform {

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
};

enum class LaunchRole { Primary, HandedOver };

struct SingleInstanceResult {
  LaunchRole role = LaunchRole::Primary;
  std::unique_ptr<SingleInstance> guard;  // held for the life of a primary instance
};

// `on_message` is called on a background thread with each hand-over text received.
// `hand_over_text` is what this launch sends when another instance is running.
SingleInstanceResult acquire_single_instance(const std::string& app_id, const std::string& hand_over_text,
                                             std::function<void(std::string)> on_message);

}  // namespace brivanta::platform
