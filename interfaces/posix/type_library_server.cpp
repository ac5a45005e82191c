// A type-library server: SvcFiscal or SvcCommon, as the build names the
// library's table function in ZIROK_TYPE_LIBRARY. The two libraries differ
// in nothing else.
#include "interfaces/type_library_server.h"

#include "interfaces/posix/stub_server.hpp"

namespace {
const zirok::interfaces::TypeLibraryDesc& library() {
    return zirok::interfaces::ZIROK_TYPE_LIBRARY();
}
}  // namespace

extern "C" {

const zirok::interfaces::TypeLibraryDesc* ZirokInterfaceTables() {
    return &library();
}

std::int32_t ZirokCreateObject(const char* classId,
                               std::shared_ptr<zirok::platform::Dispatch>* object) {
    return zirok::interfaces::createStubObject(library(), classId, object);
}
}
