// The three host services as a host program exports them (compile
// exported_services.cpp into the program itself, and on Linux link it with
// -rdynamic). Defining FLAKEFALL_HOST_WITHOUT_ALLOCDIB leaves AllocDIB out.
#ifndef FLAKEFALL_HOSTSIDE_EXPORTED_SERVICES_H
#define FLAKEFALL_HOSTSIDE_EXPORTED_SERVICES_H

#include "memory_host.h"

namespace hostside {

// The addresses of the services this program exports.
ExportedServices ProgramServices();

}  // namespace hostside

#endif
