#include "auth/pending_logins.h"

#include <type_traits>

#include "auth/auth_log.h"

namespace brivanta::auth {

// Runs `work` under the lock unless the registry is broken; a failure inside breaks it. Answers
// the work's result, or a default value when nothing ran.
template <class F>
auto PendingLogins::locked(F&& work) const -> decltype(work()) {
  using R = decltype(work());
  std::lock_guard lock(mutex_);
  if (broken_) return R();
  try {
    return work();
  } catch (...) {
    broken_ = true;
    return R();
  }
}

void PendingLogins::register_login(const std::string& owner, const CancelFlag& flag) {
  const bool replaced = locked([&] {
    auto [it, inserted] = map_.try_emplace(owner);
    CancelFlag earlier = inserted ? nullptr : it->second.cancelled;
    it->second = PendingLogin{std::nullopt, flag};
    if (earlier) earlier->store(true);
    return earlier != nullptr;
  });
  if (replaced) auth_log("perform_login: tentativa anterior da mesma janela cancelada");
}

void PendingLogins::set_login_window_label(const std::string& owner, const std::string& window_label) {
  locked([&] {
    if (auto it = map_.find(owner); it != map_.end()) it->second.login_window_label = window_label;
  });
}

void PendingLogins::forget_login_window(const std::string& owner, const CancelFlag& flag,
                                        const std::string& window_label) {
  locked([&] {
    auto it = map_.find(owner);
    if (it != map_.end() && it->second.cancelled == flag && it->second.login_window_label == window_label)
      it->second.login_window_label.reset();
  });
}

bool PendingLogins::cancel(const std::string& owner) {
  return locked([&] {
    auto it = map_.find(owner);
    if (it == map_.end()) return false;
    CancelFlag flag = it->second.cancelled;
    map_.erase(it);
    if (flag) flag->store(true);
    return true;
  });
}

void PendingLogins::release(const std::string& owner, const CancelFlag& flag) {
  locked([&] {
    auto it = map_.find(owner);
    if (it != map_.end() && it->second.cancelled == flag) map_.erase(it);
  });
}

void PendingLogins::cancel_for_window(std::string_view window_label) {
  std::optional<std::string> owner = locked([&] {
    for (const auto& [o, entry] : map_) {
      if (entry.login_window_label && *entry.login_window_label == window_label) return std::optional<std::string>(o);
    }
    return std::optional<std::string>();
  });
  if (!owner) return;
  if (cancel(*owner)) auth_log("janela de login fechada pelo usuario: tentativa cancelada");
}

bool PendingLogins::has_entry(const std::string& owner) const {
  return locked([&] { return map_.count(owner) > 0; });
}

}  // namespace brivanta::auth
