#pragma once
// The interface definition text of a type library, written from the tables,
// for the Windows build to compile into the servers' type libraries (and to
// compare with a type library that exists).
#include <string>
#include <string_view>

#include "interfaces/interface_table.hpp"

namespace zirok::interfaces {

std::string writeIdl(const TypeLibraryDesc& lib);

// A library whose interfaces borrow the method tables of `imported`'s
// interfaces derives them from those (adding nothing) and imports the
// compiled `importedFile`; its member-less interface becomes the class's
// event dispinterface.
std::string writeIdl(const TypeLibraryDesc& lib, const TypeLibraryDesc* imported,
                     std::string_view importedFile);

}  // namespace zirok::interfaces
