// No Office application on Linux loads the program's add-in: there is nothing to register.
#include "platform/office_addin_registration.h"

namespace brivanta::platform {

OfficeAddinRegistration* system_office_addin_registration() {
  return nullptr;
}

}  // namespace brivanta::platform
