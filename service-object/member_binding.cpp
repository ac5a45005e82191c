/*
 * Builds at run time the C++ shape a member must have for an interface entry, turning a trailing
 * out integer into the result.
 */
#include "service-object/member_binding.hpp"

namespace zirok::so {

MemberShape expectedShape(const MethodDesc& m) {
    MemberShape shape;
    for (const interfaces::ParamDesc& p : m.params()) shape.params.push_back({p.kind, p.byRef});
    shape.result = m.result.kind;
    if (resultThroughLastOut(m)) {
        shape.params.pop_back();
        shape.result = ParamKind::Long;
    }
    return shape;
}

}  // namespace zirok::so
