// The Office add-in's registration as Windows keeps it, below the current user's registry: the
// add-in's COM class (CLSID with InprocServer32 and ProgID, the ProgID's class key) and an
// Addins key for each of Word, Excel and PowerPoint. A portable model behind the add-in
// registration, built and tested here over the file-backed registry; no Linux code path uses it.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/office_addin_registration.h"
#include "platform/windows_model/registry.h"

namespace brivanta::platform::windows_model {

inline constexpr std::string_view ADDIN_CLSID = "{F7A3C1E2-9B4D-4E6A-8C1F-2D3E4F5A6B7C}";
inline constexpr std::string_view ADDIN_PROGID = "Brivanta.OfficeAddin";
inline constexpr std::string_view ADDIN_CLASS = "Brivanta.OfficeAddin.Connect";
inline constexpr std::string_view ADDIN_DESCRIPTION = "Brivanta Office Add-in";
inline constexpr std::string_view ADDIN_ASSEMBLY =
    "Brivanta.OfficeAddin, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view ADDIN_RUNTIME_VERSION = "v4.0.30319";

// "file:///" and the path with every "\" as "/", nothing percent-encoded; a path that starts at
// the file-system root ("/home/…") gives "file:///home/…".
std::string file_url_from_path(const std::filesystem::path& path);

// "Addins {app}: {error}".
std::string addins_key_error(std::string_view app, std::string_view error);

// $SystemRoot, or "C:\Windows" when it is missing or not valid UTF-8.
std::string system_root_folder();

// Writes the keys and values in a fixed order (the class keys, then the Addins keys of Word,
// Excel and PowerPoint); the first failure ends it with its text ("CLSID: {}", "InprocServer32:
// {}", "Addins {app}: {}" for those keys' creation, the registry's text otherwise). Removal
// deletes the Addins keys, then the CLSID and class keys, failures ignored.
class RegistryOfficeAddin final : public OfficeAddinRegistration {
 public:
  // `system_root`: the Windows folder, whose System32\mscoree.dll loads the add-in.
  RegistryOfficeAddin(Registry& registry, std::string system_root)
      : registry_(registry), system_root_(std::move(system_root)) {}

  std::expected<void, std::string> add(const std::filesystem::path& library) override;
  void remove() override;

 private:
  Registry& registry_;
  std::string system_root_;
};

}  // namespace brivanta::platform::windows_model
