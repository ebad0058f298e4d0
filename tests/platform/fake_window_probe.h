// A window probe over a desktop that a test sets up: top-level windows in the order the
// system's search would return them, each with its class, its children's classes and its title.
//
//   FakeWindowProbe probe;
//   probe.set({{"#32770", {"DirectUIHWND"}, u"Abrir"}});
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows_model/window_probe.h"

namespace brivanta::testing {

class FakeWindowProbe : public platform::WindowProbe {
 public:
  struct Window {
    std::string class_name;
    std::vector<std::string> child_classes;
    std::u16string title;
  };

  void set(std::vector<Window> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
  }
  // The limits that title reads were given, in order.
  std::vector<std::size_t> title_limits() const {
    std::lock_guard lock(mutex_);
    return title_limits_;
  }

  std::optional<platform::WindowId> find_top_level_window(std::string_view class_name) override {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < windows_.size(); ++i) {
      if (windows_[i].class_name == class_name) return id_of(i);
    }
    return std::nullopt;
  }
  std::optional<platform::WindowId> find_child_window(platform::WindowId parent, std::string_view class_name) override {
    std::lock_guard lock(mutex_);
    const auto& children = windows_.at(index_of(parent)).child_classes;
    for (std::size_t k = 0; k < children.size(); ++k) {
      if (children[k] == class_name) return CHILD_BASE + k;
    }
    return std::nullopt;
  }
  std::u16string window_title(platform::WindowId window, std::size_t max_units) override {
    std::lock_guard lock(mutex_);
    title_limits_.push_back(max_units);
    const auto& title = windows_.at(index_of(window)).title;
    return title.substr(0, max_units == 0 ? 0 : max_units - 1);
  }

 private:
  static constexpr platform::WindowId TOP_BASE = 0x1000;
  static constexpr platform::WindowId CHILD_BASE = 0x9000;
  static platform::WindowId id_of(std::size_t i) { return TOP_BASE + i; }
  static std::size_t index_of(platform::WindowId id) { return id - TOP_BASE; }

  mutable std::mutex mutex_;
  std::vector<Window> windows_;
  std::vector<std::size_t> title_limits_;
};

}  // namespace brivanta::testing
