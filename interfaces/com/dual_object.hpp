#pragma once
// A dual interface on real COM: the IDispatch of `inner` plus a vtable with
// one entry per member of the interface table, so a caller bound early
// (through the vtable, as a C++ or Delphi client compiled against the type
// library is) reaches the same member as one calling by name or DISPID.
#include <vector>

// The system headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <oaidl.h>
// clang-format on

#include "interfaces/interface_table.hpp"
#include "platform/windows/com_dispatch.hpp"

namespace zirok::interfaces::windows {

// Takes over the caller's reference to `inner`. The object answers
// QueryInterface for IUnknown, IDispatch and `iids` itself and asks
// `others` for the rest. Returned with one reference.
IDispatch* exposeDual(IDispatch* inner, const InterfaceDesc& itf, std::vector<IID> iids,
                      platform::com::OtherInterfaces others = {});

}  // namespace zirok::interfaces::windows
