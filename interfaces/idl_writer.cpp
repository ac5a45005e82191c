/*
 * Renders a TypeLibraryDesc as interface definition language text, all appended to one growing
 * string. writeIdl writes the library header and importlib lines, forward-declares every
 * interface, then writes each interface's definition and each class's coclass block. An interface
 * takes one of three forms: a full dual interface with one method line per table entry; an empty
 * interface derived from an imported one whose method table it shares; or, only when a library is
 * imported, an empty event dispinterface for a member-less interface. Classes list only their
 * default interface unless a library is imported, in which case they list every interface of the
 * library.
 */
#include "interfaces/idl_writer.hpp"

#include <cstdio>

namespace zirok::interfaces {

namespace {

// None, and any value outside the enumeration, falls through to "void".
std::string_view idlType(ParamKind kind) {
    switch (kind) {
        case ParamKind::Long:
            return "long";
        case ParamKind::Bool:
            return "VARIANT_BOOL";
        case ParamKind::BStr:
            return "BSTR";
        case ParamKind::Currency:
            return "CURRENCY";
        case ParamKind::Dispatch:
            return "IDispatch*";
        case ParamKind::None:
            break;
    }
    return "void";
}

// Drops the first and last characters when the text starts with '{', so "{abc}" enters uuid() as
// "abc".
std::string unbraced(std::string_view guid) {
    if (guid.size() >= 2 && guid.front() == '{') guid = guid.substr(1, guid.size() - 2);
    return std::string(guid);
}

// Eight zero-padded hex digits, so id 5 gives "0x00000005"; the 16-byte buffer holds those ten
// characters plus the terminator.
std::string hexId(DispId id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(id));
    return text;
}

// ByRef parameters become [out] pointers and the rest [in] values, in declaration order, and a
// result follows as [out, retval] pointer. Foo with in Long a, out BStr b and result Long r yields
// "HRESULT Foo([in] long a, [out] BSTR* b, [out, retval] long* r);".
void writeMethod(std::string& out, const MethodDesc& m) {
    out += "    [id(" + hexId(m.dispid) + ")]\n    HRESULT ";
    out += m.name;
    out += "(";
    bool first = true;
    // `first` is captured by reference, so a comma goes only between parameters, whether they come
    // from the list or from the result.
    auto param = [&](std::string_view attributes, const ParamDesc& p, bool pointer) {
        if (!first) out += ", ";
        first = false;
        out += "[";
        out += attributes;
        out += "] ";
        out += idlType(p.kind);
        if (pointer) out += "*";
        out += " ";
        out += p.name;
    };
    for (const ParamDesc& p : m.params()) param(p.byRef ? "out" : "in", p, p.byRef);
    if (m.hasResult()) param("out, retval", m.result, true);
    out += ");\n";
}

void writeInterface(std::string& out, const InterfaceDesc& itf) {
    out += "  [\n    uuid(" + unbraced(itf.guid) + "),\n";
    if (!itf.documentation.empty()) {
        out += "    helpstring(\"";
        out += itf.documentation;
        out += "\"),\n";
    }
    out += "    dual,\n    oleautomation\n  ]\n  interface ";
    out += itf.name;
    out += " : IDispatch\n  {\n";
    for (const MethodDesc& m : itf.methods) writeMethod(out, m);
    out += "  };\n\n";
}

// An interface that borrows the whole method table of an imported one
// derives from it and adds nothing.
const InterfaceDesc* baseOf(const InterfaceDesc& itf, const TypeLibraryDesc* imported) {
    // The match is by identity, not content: it needs the very same method storage and length, so
    // a copied table with equal entries still gets a full definition. An empty table never
    // matches, which leaves member-less interfaces for the event form.
    if (!imported || itf.methods.empty()) return nullptr;
    for (const InterfaceDesc* candidate : imported->interfaces) {
        if (candidate->methods.data() == itf.methods.data() &&
            candidate->methods.size() == itf.methods.size())
            return candidate;
    }
    return nullptr;
}

void writeDerived(std::string& out, const InterfaceDesc& itf, const InterfaceDesc& base) {
    out += "  [\n    uuid(" + unbraced(itf.guid) + "),\n    dual,\n    oleautomation\n  ]\n";
    out += "  interface ";
    out += itf.name;
    out += " : ";
    out += base.name;
    out += "\n  {\n  };\n\n";
}

// An interface without members is the class's outgoing (event) interface.
void writeEvents(std::string& out, const InterfaceDesc& itf) {
    out += "  [\n    uuid(" + unbraced(itf.guid) + ")\n  ]\n  dispinterface ";
    out += itf.name;
    out += "\n  {\n    properties:\n    methods:\n  };\n\n";
}

// defaultInterface is dereferenced, so it must be non-null.
void writeClass(std::string& out, const ClassDesc& cls) {
    out += "  [\n    uuid(" + unbraced(cls.guid) + ")";
    if (!cls.documentation.empty()) {
        out += ",\n    helpstring(\"";
        out += cls.documentation;
        out += "\")";
    }
    out += "\n  ]\n  coclass ";
    out += cls.name;
    out += "\n  {\n    [default] interface ";
    out += cls.defaultInterface->name;
    out += ";\n  };\n\n";
}

// A library that imports another lists every interface in its class: the
// default one, the event interface as the source, and the rest.
void writeFullClass(std::string& out, const TypeLibraryDesc& lib, const ClassDesc& cls) {
    out += "  [\n    uuid(" + unbraced(cls.guid) + ")";
    if (!cls.documentation.empty()) {
        out += ",\n    helpstring(\"";
        out += cls.documentation;
        out += "\")";
    }
    out += "\n  ]\n  coclass ";
    out += cls.name;
    out += "\n  {\n";
    // Walks the library's interfaces rather than the class's, so every interface appears, and
    // member-less ones become the source.
    for (const InterfaceDesc* itf : lib.interfaces) {
        if (itf == cls.defaultInterface) {
            out += "    [default] interface ";
        } else if (itf->methods.empty()) {
            out += "    [default, source] dispinterface ";
        } else {
            out += "    interface ";
        }
        out += itf->name;
        out += ";\n";
    }
    out += "  };\n\n";
}

}  // namespace

std::string writeIdl(const TypeLibraryDesc& lib) {
    return writeIdl(lib, nullptr, {});
}

std::string writeIdl(const TypeLibraryDesc& lib, const TypeLibraryDesc* imported,
                     std::string_view importedFile) {
    std::string out;
    out += "[\n  uuid(" + unbraced(lib.guid) + "),\n";
    out += "  version(" + std::to_string(lib.versionMajor) + "." +
           std::to_string(lib.versionMinor) + "),\n";
    out += "  helpstring(\"";
    out += lib.helpString;
    out += "\")\n]\nlibrary ";
    out += lib.name;
    out += "\n{\n  importlib(\"stdole2.tlb\");\n";
    if (imported) {
        out += "  importlib(\"";
        out += importedFile;
        out += "\");\n";
    }
    out += "\n";
    // The keyword must agree with the later definition, hence dispinterface for member-less
    // interfaces once a library is imported.
    for (const InterfaceDesc* itf : lib.interfaces) {
        out += imported && itf->methods.empty() ? "  dispinterface " : "  interface ";
        out += itf->name;
        out += ";\n";
    }
    out += "\n";
    for (const InterfaceDesc* itf : lib.interfaces) {
        // Because baseOf rejects empty tables, only member-less interfaces can reach the event
        // branch.
        if (const InterfaceDesc* base = baseOf(*itf, imported)) {
            writeDerived(out, *itf, *base);
        } else if (imported && itf->methods.empty()) {
            writeEvents(out, *itf);
        } else {
            writeInterface(out, *itf);
        }
    }
    for (const ClassDesc& cls : lib.classes) {
        if (imported) {
            writeFullClass(out, lib, cls);
        } else {
            writeClass(out, cls);
        }
    }
    out += "};\n";
    return out;
}

}  // namespace zirok::interfaces
