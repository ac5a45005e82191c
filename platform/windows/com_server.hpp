#pragma once
// What every in-process server of the package shares: a class factory over
// a creation function, the module's own file and its embedded type library.
// Only the Windows build has this file.
// The system headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <oaidl.h>
// clang-format on

#include <functional>
#include <string>

namespace zirok::platform::com {

// Creates an object and hands out the interface `iid` with one reference.
using Creator = std::function<HRESULT(REFIID iid, void** object)>;

// A class factory (returned with one reference) that creates through
// `create`; aggregation is refused.
IClassFactory* makeClassFactory(Creator create);

// The module holding `address`, and its full path.
HMODULE moduleOf(const void* address);
std::u16string modulePath(HMODULE module);

// The type information of `iid` in the type library embedded in `module`;
// null when it cannot be loaded. The library is loaded once per module.
ITypeInfo* embeddedTypeInfo(HMODULE module, REFIID iid);

// "{XXXXXXXX-...}" as a GUID; false when the text is not one.
bool parseGuid(std::string_view text, GUID& guid);

}  // namespace zirok::platform::com
