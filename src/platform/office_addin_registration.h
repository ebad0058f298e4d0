// Making the program's Office add-in known to the Office applications of the current user, and
// unknown again. The Windows form (the add-in's COM class and the Addins keys of Word, Excel and
// PowerPoint in the registry) is modelled in windows_model/office_addin_registry.h. Linux has no
// Office applications that load such add-ins, so it has no registration at all.
#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace brivanta::platform {

class OfficeAddinRegistration {
 public:
  virtual ~OfficeAddinRegistration() = default;
  // Registers the add-in library installed at `library`: the first failure's text, nothing
  // after it is written.
  virtual std::expected<void, std::string> add(const std::filesystem::path& library) = 0;
  // Removes the registration; what cannot be removed stays. Never fails.
  virtual void remove() = 0;
};

// This system's registration; none where no Office application loads the add-in (Linux).
OfficeAddinRegistration* system_office_addin_registration();

}  // namespace brivanta::platform
