// zirok-idl LIBRARY: writes the interface definition of one type library
// (svcfiscal, svccommon or zirok) to standard output, for widl.
#include <cstdio>
#include <string_view>

#include "interfaces/idl_writer.hpp"
#include "interfaces/zirok_identity.hpp"

int main(int argc, char** argv) {
    using namespace zirok;
    const std::string_view which = argc == 2 ? argv[1] : "";
    // widl declares IDispatch from the system IDL, not from stdole2.tlb.
    std::string text = "import \"oaidl.idl\";\n\n";
    if (which == "svcfiscal") {
        text += interfaces::writeIdl(interfaces::svcFiscalLibrary());
    } else if (which == "svccommon") {
        text += interfaces::writeIdl(interfaces::svcCommonLibrary());
    } else if (which == "zirok") {
        // The derived interfaces need their bases declared; the type library
        // refers to them in SvcFiscal's, which it imports.
        text += "import \"svcfiscal.idl\";\n\n";
        text += interfaces::writeIdl(interfaces::zirokLibrary(), &interfaces::svcFiscalLibrary(),
                                     "SvcFiscal.tlb");
    } else {
        std::fputs("usage: zirok-idl svcfiscal|svccommon|zirok\n", stderr);
        return 2;
    }
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
