// The facilities the page reaches beside the commands, within the page's limits: scoped files,
// the known folders, scoped HTTP, shell open and the update facility.
#pragma once
#include <memory>

#include "shell/facilities.h"
#include "shell/page_policy.h"
#include "shell/updater.h"
#include "transfers/page_paths.h"

namespace brivanta::platform {
class Installer;
class FileManager;
}  // namespace brivanta::platform

namespace brivanta::shell {

struct PageServices {
  PagePolicy policy;
  std::unique_ptr<UpdateTransport> update_transport;
  std::unique_ptr<platform::Installer> installer;
  std::unique_ptr<Updater> updater;  // null when this build cannot update itself
  platform::FileManager* file_manager = nullptr;
  std::filesystem::path app_data_dir;        // per-application folder in the roaming folder
  std::filesystem::path app_local_data_dir;  // per-application folder in the local folder
};

// The services of this build: its limits from the build settings, the real transport and installer.
// `page_paths` takes the policy's file limits: the commands that take a local path from the page
// accept what they allow.
std::shared_ptr<PageServices> default_page_services(platform::AppHandle& app, transfers::PagePaths& page_paths);

// Adds the "fs.", "path.", "http.", "shell." and "updater." handlers.
void register_page_facilities(FacilityRoutes& routes, std::shared_ptr<PageServices> services);

// Writes `bytes` to a temporary file beside `target`, then renames it into place, so that no
// half-written file is ever left under the target's name.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace brivanta::shell
