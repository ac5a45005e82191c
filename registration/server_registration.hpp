#pragma once
// What the service-object library does when an installer registers or
// removes it: the COM class and type library, then the OPOS device entries.
#include <string_view>

#include "platform/automation.hpp"
#include "platform/registry.hpp"

namespace zirok::registration {

// S_OK, or E_FAIL when the class could not be registered or a device value
// could not be written. `serverPath` is the library's own absolute path.
platform::HResult registerServer(std::u16string_view serverPath);
// The same through a given store and its view, as an installer of the other
// word size's build writes it.
platform::HResult registerServer(platform::RegistryStore store, std::u16string_view serverPath);

// S_OK, or E_FAIL when the class registration could not be removed (then
// nothing else is tried) or a device key could not be deleted (the others
// still are).
platform::HResult unregisterServer();
platform::HResult unregisterServer(platform::RegistryStore store);

}  // namespace zirok::registration
