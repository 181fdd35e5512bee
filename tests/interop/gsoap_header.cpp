// Writes, from the operation table, the gSOAP declaration header of both services (so that the client and the
// server gSOAP generates from it use exactly the names, parameters, namespaces and SOAP actions the table gives),
// and the bridge between gSOAP's typed functions and the tests' calls by operation name (gsoap_bridge.h):
// gsoapCall() calls an operation with its arguments in table order, and each server function hands its arguments
// to gsoapServe().
//
// Every parameter is a pointer, so that a caller may hand the same value to two parameters (gSOAP then sends it
// once, as a multi-reference value); every answer is a struct with the result "return" and a second member "eco"
// that a test server may point at the same value for the same reason (a reader takes "return" and ignores it).
#include "service/operations.h"

#include <cstdio>
#include <string>

using namespace tv::service;

namespace {

// gSOAP maps a single "_" in an identifier to "-" on the wire; "_USCORE" is an underscore.
std::string identifier(std::string_view wire)
{
    std::string out;
    for (char c : wire) {
        if (c == '_')
            out += "_USCORE";
        else
            out += c;
    }
    return out;
}

const char *cType(tv::soap::ValueType t)
{
    using T = tv::soap::ValueType;
    switch (t) {
    case T::String:
    case T::WideString:
        return "char *";
    case T::Integer:
        return "int *";
    case T::Double:
        return "double *";
    case T::Date:
        return "NS2__TDate *";
    case T::DateTime:
        return "time_t *";
    case T::Boolean:
        return "bool *";
    case T::Attachment:
        return "struct afileRef *";
    }
    return "char *";
}

// The member of GValue / GAnswer that holds a value of that type.
const char *member(tv::soap::ValueType t)
{
    using T = tv::soap::ValueType;
    switch (t) {
    case T::Integer:
        return "i";
    case T::Double:
        return "d";
    case T::Date:
        return "date";
    case T::DateTime:
        return "t";
    case T::Boolean:
        return "b";
    case T::Attachment:
        return "f";
    default:
        return "s";
    }
}

bool write(const char *path, const std::string &text)
{
    FILE *f = std::fopen(path, "w");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s <cabeçalho gSOAP> <ponte .cpp>\n", argv[0]);
        return 2;
    }
    std::string out = "// Generated from the operation table; do not edit.\n";
    const struct
    {
        Interface iface;
        const char *prefix;
    } services[] = {{Interface::Data, "d"}, {Interface::Transf, "t"}};
    for (const auto &s : services) {
        const std::string ns = interfaceNamespace(s.iface).toStdString();
        out += "//gsoap " + std::string(s.prefix) + " service name: " + interfaceName(s.iface).toStdString() + "\n";
        out += "//gsoap " + std::string(s.prefix) + " service namespace: " + ns + "\n";
        out += "//gsoap " + std::string(s.prefix) + " service style: rpc\n";
        out += "//gsoap " + std::string(s.prefix) + " service encoding: encoded\n";
    }
    out += "//gsoap NS2 schema namespace: urn:\n"
           "typedef double NS2__TDate;\n"
           "// An attachment travels as an element whose href names a MIME part.\n"
           "struct afileRef { @char *href; };\n";
    std::string calls = "// Generated from the operation table; do not edit.\n#include \"gsoap_bridge.h\"\n"
                        "#include \"soapH.h\"\n#include <cstring>\n\n"
                        "int gsoapCall(struct soap *s, const char *url, const char *op, GValue *a, GAnswer &out)\n{\n";
    std::string serve;
    for (const auto &s : services) {
        for (const OperationDef &op : operations(s.iface)) {
            if (op.neverCalled)
                continue;
            const std::string name = identifier(op.name);
            const std::string res = member(op.resultType);
            const std::string fn = std::string(s.prefix) + "__" + name;
            const std::string action = soapAction(s.iface, QString(op.qname())).toStdString();
            const char *result = cType(op.resultType);
            out += "struct " + fn + "Response { " + result + "return_; " + result + "eco; };\n";
            out += "//gsoap " + std::string(s.prefix) + " service method-action: " + name + " \"" + action + "\"\n";
            out += "int " + fn + "(";
            for (const ParamDef &p : op.params)
                out += std::string(cType(p.type)) + identifier(p.wireName) + ", ";
            out += "struct " + fn + "Response &r);\n";

            calls += "    if (!std::strcmp(op, \"" + std::string(op.name) + "\")) {\n        struct " + fn +
                     "Response r{};\n        const int rc = soap_call_" + fn + "(s, url, \"" + action + "\", ";
            serve += "int " + fn + "(struct soap *s, ";
            std::string args;
            for (size_t i = 0; i < op.params.size(); ++i) {
                const ParamDef &p = op.params[i];
                calls += "a[" + std::to_string(i) + "]." + member(p.type) + ", ";
                serve += std::string(cType(p.type)) + identifier(p.wireName) + ", ";
                args += std::string(i ? ", " : "") + "GValue::of(" + identifier(p.wireName) + ")";
            }
            calls += "r);\n        out." + res + " = r.return_;\n        return rc;\n    }\n";
            serve += "struct " + fn + "Response &r)\n{\n    GValue a[] = {" + (args.empty() ? "GValue()" : args) +
                     "};\n    GAnswer out;\n    const int rc = gsoapServe(s, \"" + std::string(op.name) + "\", a, " +
                     std::to_string(op.params.size()) + ", out);\n    r.return_ = out." + res +
                     ";\n    r.eco = out.multiRef ? out." + res + " : nullptr;\n    return rc;\n}\n";
        }
    }
    calls += "    return -1;\n}\n\n" + serve;
    return write(argv[1], out) && write(argv[2], calls) ? 0 : 1;
}
