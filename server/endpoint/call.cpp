#include "server/endpoint/call.h"

#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"
#include "platform/soap/values.h"
#include "server/operations/service.h"

#include <QDate>

namespace kzq {

namespace {

// The dates the store reads back: four-digit years.
const QDate kFirstDate(1, 1, 1);
const QDate kLastDate(9999, 12, 31);

// Turns the Body's children into typed values by the declared types of the operation table.
Params decodeParams(const tv::service::OperationDef &op, const tv::soap::Envelope &env,
                    const tv::soap::MultipartLayout *parts, QByteArrayView body, const QString &bodyFile,
                    QByteArrayView location)
{
    using tv::soap::ValueType;
    Params out;
    for (const tv::service::ParamDef &def : op.params) {
        const QString wire = QString(def.wire());
        const qsizetype count = env.countOf(wire);
        if (count == 0)
            throw Fault(QStringLiteral("Parâmetro em falta: ") + wire);
        if (count > 1)
            throw Fault(QStringLiteral("Parâmetro repetido: ") + wire);
        const tv::soap::Element &e = *env.child(wire);
        auto invalid = [&] { return Fault(QStringLiteral("Valor inválido no parâmetro ") + wire); };
        auto outOfRange = [&](const char *bounds) {
            return Fault(
                QStringLiteral("Data fora do intervalo aceite (%1) no parâmetro %2").arg(QLatin1String(bounds), wire));
        };
        // References within the envelope ("#id") are resolved by the reader; one that is left points elsewhere
        // (an attachment, a URL), where no value of these types is read from.
        if (def.type != ValueType::Attachment && !e.href.isEmpty())
            throw Fault(QStringLiteral("Referência inválida no parâmetro %1: %2 não é um valor deste pedido")
                            .arg(wire, e.href.left(200)));
        switch (def.type) {
        case ValueType::String:
        case ValueType::WideString:
            // The reader has already refused every character XML 1.0 forbids.
            out.set(wire, e.nil ? QString() : e.text);
            break;
        case ValueType::Integer: {
            const auto v = tv::soap::parseInt(e.text);
            if (!v)
                throw invalid();
            out.set(wire, *v);
            break;
        }
        case ValueType::Double: {
            const auto v = tv::soap::parseDouble(e.text);
            if (!v)
                throw invalid();
            out.set(wire, RealValue{*v, e.text.trimmed()});
            break;
        }
        case ValueType::Date: {
            const auto v = tv::soap::parseDate(e.text);
            if (!v)
                throw invalid();
            // Day numbers 0 and 1 (the client's empty date is 0) mean "no date"; every other day is kept, within
            // the years the store reads back.
            const qint64 day = tv::soap::dayNumber(*v);
            if (day == 0 || day == 1) {
                out.set(wire, DateValue());
                break;
            }
            if (!v->isValid() || *v < kFirstDate || *v > kLastDate)
                throw outOfRange("de 01-01-0001 a 31-12-9999");
            out.set(wire, DateValue(*v));
            break;
        }
        case ValueType::DateTime: {
            const auto v = tv::soap::parseDateTime(e.text);
            if (!v || !v->isValid())
                throw invalid();
            // A day inside the bounds in UTC stays inside them in any offset it is read back in.
            const QDate utcDay = v->toUTC().date();
            if (utcDay <= kFirstDate || utcDay >= kLastDate)
                throw outOfRange("de 02-01-0001 a 30-12-9999, em UTC");
            out.set(wire, DateTimeValue{v->toSecsSinceEpoch(), v->offsetFromUtc() / 60});
            break;
        }
        case ValueType::Boolean: {
            const auto v = tv::soap::parseBool(e.text);
            if (!v)
                throw invalid();
            out.set(wire, QString(*v ? QStringLiteral("true") : QStringLiteral("false")));
            break;
        }
        case ValueType::Attachment: {
            // Only another part of the message is an attachment: a reference to none of them is a fault.
            if (e.href.isEmpty())
                throw Fault(QStringLiteral("O parâmetro %1 não refere um anexo").arg(wire));
            const tv::soap::MimePartLayout *part = parts ? parts->referenced(e.href, location) : nullptr;
            if (!part)
                throw Fault(QStringLiteral("Anexo em falta no parâmetro %1: %2").arg(wire, e.href.left(200)));
            // The file stays where it is unless it travelled encoded.
            if (!bodyFile.isEmpty() && tv::soap::isIdentityEncoding(part->encoding))
                out.set(wire, FileSlice{bodyFile, part->offset, part->length});
            else
                out.set(wire, tv::soap::partContent(*part, body));
            break;
        }
        }
    }
    return out;
}

} // namespace

tv::xml::ReaderLimits requestLimits()
{
    tv::xml::ReaderLimits l;
    l.maxDepth = 16;
    l.maxElements = 512;
    l.maxAttributes = 16;
    l.maxTextLength = kMaxXmlBody;
    return l;
}

std::optional<RequestCall> readCall(const HttpRequest &request, QByteArrayView body, QString &opName)
{
    using namespace tv::service;
    const Interface iface = *interfaceForPath(QString::fromUtf8(request.path));
    const QString ns = interfaceNamespace(iface);
    const QByteArray contentType = request.header("content-type");
    std::optional<tv::soap::MultipartLayout> layout;
    QByteArray xml;
    if (tv::soap::isMultipartRelated(contentType)) {
        layout = tv::soap::parseMultipartLayout(contentType, body, 16);
        if (layout->root().length > kMaxXmlBody)
            return std::nullopt;
        xml = tv::soap::partContent(layout->root(), body);
    } else {
        xml = body.toByteArray();
    }
    const tv::soap::Envelope env = tv::soap::parseEnvelope(xml, requestLimits());
    if (env.kind != tv::soap::Envelope::Kind::Message)
        throw Fault(QStringLiteral("Pedido inválido."));
    // No header entry is understood here, so one that must be is refused before anything is done.
    tv::soap::requireNoMandatoryHeaders(env);
    opName = env.operation.left(64);
    if (env.ns != ns)
        throw Fault(QStringLiteral("Espaço de nomes inválido para este serviço: ") + env.ns.left(200));
    const OperationDef *op = findOperation(iface, env.operation);
    if (!op)
        throw Fault(QStringLiteral("Operação desconhecida: ") + env.operation.left(64));
    if (op->neverCalled || !Service::isServed(QString(op->qname())))
        throw Fault(QStringLiteral("Operação não suportada."));
    QString action = QString::fromUtf8(request.header("soapaction")).trimmed();
    if (action.size() >= 2 && action.startsWith(QLatin1Char('"')) && action.endsWith(QLatin1Char('"')))
        action = action.mid(1, action.size() - 2);
    if (!action.isEmpty() && action != soapAction(iface, QString(op->qname())))
        throw Fault(QStringLiteral("SOAPAction não corresponde à operação pedida."));
    return RequestCall{op, decodeParams(*op, env, layout ? &*layout : nullptr, body, request.bodyFile,
                                        request.header("content-location"))};
}

} // namespace kzq
