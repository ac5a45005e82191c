#pragma once
// Service-object members of OPOS releases newer than the ones the system's
// own interfaces declare. Our service object serves none of them; the
// control objects offer them to hosts, and ask a service object for them by
// name, so that a newer service object is served in full and an older one
// answers OPOS_E_NOSERVICE. Slots and DISPIDs are the control object's own
// business and stay 0 here.
#include "interfaces/interface_table.hpp"

namespace zirok::interfaces {

namespace release_members_detail {
using enum ParamKind;

inline constexpr MethodDesc kReleaseMembers[] = {
    // Every class, since 1.5: why the last OpenService failed (OPOS_ORS_*).
    method(0, 0, "GetOpenResult", {}, result("pOpenResult", Long)),
    // Fiscal printer, 1.11.
    method(0, 0, "PrintRecItemVoid",
           {in("Description", BStr), in("Price", Currency), in("Quantity", Long),
            in("VatInfo", Long), in("UnitPrice", Currency), in("UnitName", BStr)},
           result("pRC", Long)),
    method(0, 0, "PrintRecItemAdjustmentVoid",
           {in("AdjustmentType", Long), in("Description", BStr), in("Amount", Currency),
            in("VatInfo", Long)},
           result("pRC", Long)),
    // Fiscal printer, 1.12.
    method(0, 0, "PrintRecItemRefund",
           {in("Description", BStr), in("Amount", Currency), in("Quantity", Long),
            in("VatInfo", Long), in("UnitAmount", Currency), in("UnitName", BStr)},
           result("pRC", Long)),
    method(0, 0, "PrintRecItemRefundVoid",
           {in("Description", BStr), in("Amount", Currency), in("Quantity", Long),
            in("VatInfo", Long), in("UnitAmount", Currency), in("UnitName", BStr)},
           result("pRC", Long)),
};
}  // namespace release_members_detail

inline constexpr InterfaceDesc kReleaseMembersInterface{"OposReleaseMembers", "", "",
                                                        release_members_detail::kReleaseMembers};

}  // namespace zirok::interfaces
