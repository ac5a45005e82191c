#pragma once
// The class-store entries of the two control objects, in COM's layout under
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes: the version-independent ProgID with
// its CurVer, the versioned ProgID, and the class id leading to the library.
#include <string_view>

#include "control-objects/control_members.hpp"
#include "platform/registry.hpp"

namespace zirok::controls {

// The class a class id names (braces and case optional); nothing for another.
std::optional<DeviceClass> classOfId(std::string_view classId);

// Raises platform::RegistryError when a key cannot be written.
void registerControls(platform::RegistryStore& store, std::u16string_view libraryPath);
// Removes the entries; ones already gone are no failure.
void unregisterControls(platform::RegistryStore& store);

}  // namespace zirok::controls
