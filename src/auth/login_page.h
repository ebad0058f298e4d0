// The in-app sign-in window's page that could not be loaded: the text that ends the attempt, the
// failure's name for the progress event and the log, and the failure kept until the wait ends.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_host.h"

namespace brivanta::auth {

// The user's text: the sign-in page could not be reached, and why in plain words.
std::string login_page_failure_text(platform::LoadFailureKind kind);

// A short snake_case name ("name_not_resolved", "untrusted_certificate", ...).
std::string_view login_page_failure_name(platform::LoadFailureKind kind);

// `text` without the query of any address in it: from each "?" up to the next white space.
std::string without_address_queries(std::string_view text);

// The first load failure of an attempt's page, recorded on the user-interface thread and read by
// the attempt once its wait has ended.
class LoginPageFailure {
 public:
  // True when this is the attempt's first failure.
  bool record(const platform::LoadFailure& failure);
  std::optional<platform::LoadFailure> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<platform::LoadFailure> failure_;
};

}  // namespace brivanta::auth
