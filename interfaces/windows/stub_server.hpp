#pragma once
// The four COM entry points of a type-library server, over its tables: the
// class factory of each class that has one, creating do-nothing stubs, and
// the standard registration of the class and the embedded type library.
#include <windows.h>

#include "interfaces/interface_table.hpp"

namespace zirok::interfaces::windows {

HRESULT getClassObject(const TypeLibraryDesc& lib, REFCLSID classId, REFIID iid, void** object);
HRESULT canUnloadNow();
HRESULT registerServer(const TypeLibraryDesc& lib);
HRESULT unregisterServer(const TypeLibraryDesc& lib);

}  // namespace zirok::interfaces::windows
