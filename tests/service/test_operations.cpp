// The operation table: spellings that must not drift, wire names, types, paths, namespaces and actions.
#include "service/operations.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tv::service;
using tv::soap::ValueType;

// Within each interface, no two operations may share a qualified name and no operation may have
// two parameters with one wire name; each entry must also report the interface it is listed under.
TEST(ServiceOperations, NamesAreUniqueAndSpelledAsDeclared)
{
    for (Interface iface : {Interface::Data, Interface::Transf}) {
        QSet<QString> names;
        for (const OperationDef &op : operations(iface)) {
            EXPECT_EQ(op.iface, iface);
            EXPECT_FALSE(names.contains(op.qname())) << op.name;
            names.insert(op.qname());
            QSet<QString> params;
            for (const ParamDef &p : op.params) {
                EXPECT_FALSE(params.contains(p.wire())) << op.name << " " << p.name;
                params.insert(p.wire());
            }
        }
    }
    // Exact counts, so adding or removing an operation in either interface fails here.
    EXPECT_EQ(operations(Interface::Data).size(), 57u);
    EXPECT_EQ(operations(Interface::Transf).size(), 2u);
    // The spellings the server knows them by, case included.
    for (const char16_t *name :
         {u"login", u"lePrazos", u"leSubmissoes", u"leConfiguracoes", u"leUtilizadores", u"Alteralogin", u"Crialogin",
          u"EnviamailPwd", u"InserirEntidadeNova", u"LeOrcam_Apoio_Financeiro", u"ValidaPrazos"})
        EXPECT_NE(findOperation(Interface::Data, name), nullptr) << QString::fromUtf16(name).toStdString();
    // Lookups are case-sensitive, so a differently capitalised name finds nothing; UploadFile
    // belongs to Transf only.
    for (const char16_t *name : {u"Login", u"LePrazos", u"AlteraLogin", u"EnviaMailPwd", u"UploadFile"})
        EXPECT_EQ(findOperation(Interface::Data, name), nullptr) << QString::fromUtf16(name).toStdString();
    EXPECT_NE(findOperation(Interface::Transf, u"UploadFile"), nullptr);
    // operation throws std::logic_error for an unknown name, where findOperation answers null.
    EXPECT_THROW(operation(Interface::Data, "NoSuchOperation"), std::logic_error);
}

TEST(ServiceOperations, ParametersThatMustNotDrift)
{
    const OperationDef &alter = operation(Interface::Data, "Alteralogin");
    // The checks index by position, so they pin the declared order as well as the spelling;
    // inserting a parameter ahead of one of these fails here.
    ASSERT_EQ(alter.params.size(), 3u);
    EXPECT_EQ(alter.params[2].name, "NovaPassord");

    const OperationDef &ent = operation(Interface::Data, "InserirEntidadeNova");
    ASSERT_EQ(ent.params.size(), 31u);
    EXPECT_EQ(ent.params[2].name, "NaturazaJuridica");
    EXPECT_EQ(ent.params[11].name, "MeritoVavevideDiarioRep");
    EXPECT_EQ(ent.params[22].type, ValueType::Date);
    EXPECT_EQ(ent.params[25].type, ValueType::Integer);
    EXPECT_EQ(ent.params[30].name, "Historial");
    // Equal data pointers show that the two operations share one parameter list, not merely equal
    // copies.
    EXPECT_EQ(operation(Interface::Data, "InserirEntidade").params.data(), ent.params.data());

    // Local_ travels as "Local" in the two event writes, and only there.
    for (const char *name : {"InserirAtividades_Ano_Anterior", "InserirParticipacoes_Eventos_Camara"}) {
        const OperationDef &op = operation(Interface::Data, name);
        ASSERT_EQ(op.params.size(), 7u);
        EXPECT_EQ(op.params[2].name, "Local_");
        EXPECT_EQ(op.params[2].wireName, "Local");
        EXPECT_EQ(op.params[3].type, ValueType::Date);
        // paramByWireName matches the wire name only, so the declared name "Local_" finds nothing.
        EXPECT_NE(op.paramByWireName(u"Local"), nullptr);
        EXPECT_EQ(op.paramByWireName(u"Local_"), nullptr);
    }
    for (Interface iface : {Interface::Data, Interface::Transf})
        for (const OperationDef &op : operations(iface))
            for (const ParamDef &p : op.params) {
                // Every other parameter in both interfaces travels under its declared name.
                if (p.name != "Local_") {
                    EXPECT_EQ(p.name, p.wireName) << op.name;
                }
            }

    // Row before year in the list of other supports.
    const OperationDef &outros = operation(Interface::Data, "LeApoio_Ano_Anterior_Outros");
    EXPECT_EQ(outros.params[1].name, "Linha");
    EXPECT_EQ(outros.params[2].name, "ANO");
    // The budget block: 21 doubles after NIF, ANO and AnoReferencia, read back under the lower-case names.
    const OperationDef &orc = operation(Interface::Data, "InserirOrcam_Apoio_Financeiro");
    ASSERT_EQ(orc.params.size(), 24u);
    const OperationDef &leOrc = operation(Interface::Data, "LeOrcam_Apoio_Financeiro");
    ASSERT_EQ(leOrc.recordFields.size(), 21u);
    // Write parameter i + 3, lower-cased, must equal read field i; e.g. parameter 3 pairs with
    // field 0, and parameter 23 with field 20.
    for (size_t i = 0; i < 21; ++i) {
        EXPECT_EQ(orc.params[i + 3].type, ValueType::Double);
        EXPECT_EQ(orc.params[i + 3].qname().toString().toLower(),
                  QLatin1StringView(leOrc.recordFields[i].data(), qsizetype(leOrc.recordFields[i].size())));
    }
    // The period writes carry date-times; the grid legend is a wide string.
    EXPECT_EQ(operation(Interface::Data, "InserirPrazos").params[2].type, ValueType::DateTime);
    EXPECT_EQ(operation(Interface::Data, "InserirGrelhas_Avaliacao").params[7].type, ValueType::WideString);
    // The files.
    const OperationDef &up = operation(Interface::Transf, "UploadFile");
    ASSERT_EQ(up.params.size(), 5u);
    EXPECT_EQ(up.params[3].name, "afile");
    EXPECT_EQ(up.params[3].type, ValueType::Attachment);
    // UploadFile answers a boolean, while DownloadFile's result is the attachment itself.
    EXPECT_EQ(up.resultType, ValueType::Boolean);
    EXPECT_EQ(operation(Interface::Transf, "DownloadFile").resultType, ValueType::Attachment);
}

TEST(ServiceOperations, ResultKindsAndRecordFields)
{
    // The result kind and the result value type are separate properties and are checked
    // separately.
    EXPECT_EQ(operation(Interface::Data, "EnviamailPwd").kind, ResultKind::Boolean);
    EXPECT_EQ(operation(Interface::Data, "EnviamailPwd").resultType, ValueType::Boolean);
    EXPECT_EQ(operation(Interface::Data, "QryDados").resultType, ValueType::WideString);
    EXPECT_EQ(operation(Interface::Data, "Submeter").kind, ResultKind::Special);
    EXPECT_EQ(operation(Interface::Data, "LeEntidadeHistorial").kind, ResultKind::PlainText);
    EXPECT_EQ(operation(Interface::Data, "LeDocumentos").kind, ResultKind::Rows);
    const auto fields = operation(Interface::Data, "LeEntidade").recordFields;
    EXPECT_NE(std::find(fields.begin(), fields.end(), "meritoculturaldiariorep"), fields.end());
    // The sign-in record's fields, in this order and in lower case; Wire::login reads "flag" from
    // this record.
    const auto login = operation(Interface::Data, "login").recordFields;
    EXPECT_EQ(std::vector<std::string_view>(login.begin(), login.end()),
              (std::vector<std::string_view>{"utilizador", "password", "flag", "nif"}));
    // Each bool flag adds 0 or 1, so the sum counts the operations marked never called; exactly
    // five are, leUtilizadores among them.
    int never = 0;
    for (const OperationDef &op : operations(Interface::Data))
        never += op.neverCalled;
    EXPECT_EQ(never, 5);
    EXPECT_TRUE(operation(Interface::Data, "leUtilizadores").neverCalled);
}

TEST(ServiceOperations, NamespacesActionsAndPaths)
{
    EXPECT_EQ(interfaceNamespace(Interface::Data), QStringLiteral("urn:UKZQData-IKZQData"));
    EXPECT_EQ(interfaceNamespace(Interface::Transf), QStringLiteral("urn:KZQTransfDataIntf-IKZQTransfData"));
    // An action is the interface namespace, then '#', then the operation name.
    EXPECT_EQ(soapAction(Interface::Data, u"login"), QStringLiteral("urn:UKZQData-IKZQData#login"));
    EXPECT_EQ(soapAction(Interface::Transf, u"UploadFile"),
              QStringLiteral("urn:KZQTransfDataIntf-IKZQTransfData#UploadFile"));

    // Development and Test paths both carry the /KZQ prefix; Production drops it.
    EXPECT_EQ(servicePath(EndpointKind::Development, Interface::Data),
              QStringLiteral("/KZQ/KZQAppServer.dll/soap/IKZQData"));
    EXPECT_EQ(servicePath(EndpointKind::Test, Interface::Transf),
              QStringLiteral("/KZQ/KZQAppServer.dll/soap/IKZQTransfData"));
    EXPECT_EQ(servicePath(EndpointKind::Production, Interface::Data),
              QStringLiteral("/KZQAppServer.dll/soap/IKZQData"));
    EXPECT_EQ(servicePath(EndpointKind::Production, Interface::Transf),
              QStringLiteral("/KZQAppServer.dll/soap/IKZQTransfData"));

    // Both prefixes map back to an interface. Matching is case-sensitive, and a path without the
    // /KZQAppServer.dll part, or an empty one, maps to nothing.
    EXPECT_EQ(interfaceForPath(u"/KZQ/KZQAppServer.dll/soap/IKZQData"), Interface::Data);
    EXPECT_EQ(interfaceForPath(u"/KZQAppServer.dll/soap/IKZQData"), Interface::Data);
    EXPECT_EQ(interfaceForPath(u"/KZQAppServer.dll/soap/IKZQTransfData"), Interface::Transf);
    EXPECT_FALSE(interfaceForPath(u"/KZQ/KZQAppServer.dll/soap/ikzqdata").has_value());
    EXPECT_FALSE(interfaceForPath(u"/soap/IKZQData").has_value());
    EXPECT_FALSE(interfaceForPath(u"").has_value());
}
