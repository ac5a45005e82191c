#pragma once
// The automation model on real COM: a platform::Dispatch offered to COM
// callers as an IDispatch, and a caller's IDispatch used as a
// platform::Dispatch (the control object's event sink). Only the Windows
// build has this file.
// The system headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <oaidl.h>
// clang-format on

#include <functional>
#include <memory>
#include <vector>

#include "platform/automation.hpp"

namespace zirok::platform::com {

// Objects and locks held by COM callers, for DllCanUnloadNow.
long moduleReferences();
void lockModule();
void unlockModule();

// Answers QueryInterface for interfaces an object hands out from elsewhere
// (another interface of the same object); E_NOINTERFACE for the rest.
using OtherInterfaces = std::function<HRESULT(REFIID iid, void** object)>;

// A COM object serving `dispatch` as IDispatch. `typeInfo` (may be null)
// answers GetTypeInfo; `extraIids` are further interfaces the object answers
// QueryInterface for with the same IDispatch; `others` is asked for any
// other interface. Returned with one reference.
IDispatch* exposeDispatch(std::shared_ptr<Dispatch> dispatch, ITypeInfo* typeInfo,
                          std::vector<IID> extraIids = {}, OtherInterfaces others = {});

// A caller's IDispatch as a platform::Dispatch, holding a reference.
std::shared_ptr<Dispatch> wrapDispatch(IDispatch* dispatch);

// Conversions at the edge. toVariant fails with AutomationError for a type
// the automation model has no form for.
Variant toVariant(const VARIANT& v);
// Writes `value` into `out` (cleared first).
void fromVariant(const Variant& value, VARIANT& out);

}  // namespace zirok::platform::com
