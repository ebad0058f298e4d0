// The sign-in attempts that are running, keyed by the label of the window that started each one;
// every attempt shares a cancel flag with its entry. The lock is held only for map work, never
// while waiting or logging. An operation that fails midway marks the registry broken for good;
// from then on every operation does nothing (sign-in still works, without cancellation).
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brivanta::auth {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class PendingLogins {
 public:
  // Replaces an earlier attempt of the same owner, setting its flag (and logging it).
  void register_login(const std::string& owner, const CancelFlag& flag);
  // The attempt's in-app sign-in window; nothing when the owner has no entry.
  void set_login_window_label(const std::string& owner, const std::string& window_label);
  // Forgets the attempt's window label when it is still `window_label`, before the program
  // closes that window itself (such a close is no cancel).
  void forget_login_window(const std::string& owner, const CancelFlag& flag, const std::string& window_label);
  // Removes the owner's entry and sets its flag; true when there was one.
  bool cancel(const std::string& owner);
  // Removes the owner's entry only when it still holds `flag`.
  void release(const std::string& owner, const CancelFlag& flag);
  // A sign-in window is closing: cancels the attempt showing it (and logs it).
  void cancel_for_window(std::string_view window_label);

  bool has_entry(const std::string& owner) const;

 private:
  struct PendingLogin {
    std::optional<std::string> login_window_label;
    CancelFlag cancelled;
  };
  template <class F>
  auto locked(F&& work) const -> decltype(work());

  mutable std::mutex mutex_;
  mutable bool broken_ = false;
  mutable std::unordered_map<std::string, PendingLogin> map_;
};

// Holds an attempt's entry; releases it (if it is still this attempt's) when destroyed.
class PendingLoginGuard {
 public:
  PendingLoginGuard(PendingLogins& registry, std::string owner, CancelFlag flag)
      : registry_(registry), owner_(std::move(owner)), flag_(std::move(flag)) {}
  ~PendingLoginGuard() { registry_.release(owner_, flag_); }
  PendingLoginGuard(const PendingLoginGuard&) = delete;
  PendingLoginGuard& operator=(const PendingLoginGuard&) = delete;

 private:
  PendingLogins& registry_;
  std::string owner_;
  CancelFlag flag_;
};

}  // namespace brivanta::auth
