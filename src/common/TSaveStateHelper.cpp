#include "TSaveStateHelper.h"

#include "platform/text/dates.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tv {

namespace {

const QString kDataKey = QStringLiteral("data");
const QString kDataSetExt = QStringLiteral(".dat");
// A state file of the main form is a few hundred kilobytes; anything this large is not one.
constexpr qint64 kMaxStateFile = qint64(64) * 1024 * 1024;

// What a component keeps in the state file.
enum class Kind {
    Text,    // a text value, restored
    Integer, // a number box's value, restored
    Boolean, // checked or not, restored
    Float,   // a progress bar's position, restored
    Empty,   // buttons and images: {}
    Name,    // every other user-interface object: its own name, never restored
};

struct Value
{
    Kind kind = Kind::Empty;
    QString text;
    qint64 integer = 0;
    bool boolean = false;
    double number = 0;
};

Value textValue(const QString &t)
{
    Value v;
    v.kind = Kind::Text;
    v.text = t;
    return v;
}

// A memo's lines joined by CR LF: the text without its final line break.
QString memoText(const Memo &m)
{
    QString t = m.text();
    if (t.endsWith(QLatin1String("\r\n")))
        t.chop(2);
    return t;
}

Value valueOf(const Component &c)
{
    if (auto *e = dynamic_cast<const Edit *>(&c))
        return textValue(e->text());
    if (auto *m = dynamic_cast<const Memo *>(&c))
        return textValue(memoText(*m));
    if (auto *l = dynamic_cast<const Label *>(&c))
        return textValue(l->text());
    if (auto *t = dynamic_cast<const TabItem *>(&c))
        return textValue(t->text());
    if (auto *s = dynamic_cast<const StyleTextObject *>(&c))
        return textValue(s->text());
    if (auto *d = dynamic_cast<const DateEdit *>(&c))
        return textValue(d->text());
    if (auto *lb = dynamic_cast<const ListBox *>(&c))
        return textValue(lb->selectedText());
    if (auto *n = dynamic_cast<const NumberBox *>(&c)) {
        Value v;
        v.kind = Kind::Integer;
        // Round half to even, as the platform's rounding does.
        const double r = std::nearbyint(n->value());
        v.integer = !std::isfinite(r) ? 0
                    : r >= 9.2e18     ? std::numeric_limits<qint64>::max()
                    : r <= -9.2e18    ? std::numeric_limits<qint64>::min()
                                      : qint64(r);
        return v;
    }
    if (auto *r = dynamic_cast<const RadioButton *>(&c)) {
        Value v;
        v.kind = Kind::Boolean;
        v.boolean = r->checked();
        return v;
    }
    if (auto *cb = dynamic_cast<const CheckBox *>(&c)) {
        Value v;
        v.kind = Kind::Boolean;
        v.boolean = cb->checked();
        return v;
    }
    if (auto *p = dynamic_cast<const ProgressBar *>(&c)) {
        Value v;
        v.kind = Kind::Float;
        v.number = p->value();
        return v;
    }
    if (dynamic_cast<const Button *>(&c) || dynamic_cast<const Image *>(&c))
        return Value{};
    Value v = textValue(c.name());
    v.kind = Kind::Name;
    return v;
}

const char kHex[] = "0123456789ABCDEF";

void appendQuoted(QByteArray &out, const QString &s)
{
    out.append('"');
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'"':
            out.append("\\\"");
            continue;
        case u'\\':
            out.append("\\\\");
            continue;
        case u'/':
            out.append("\\/");
            continue;
        case u'\b':
            out.append("\\b");
            continue;
        case u'\t':
            out.append("\\t");
            continue;
        case u'\n':
            out.append("\\n");
            continue;
        case u'\f':
            out.append("\\f");
            continue;
        case u'\r':
            out.append("\\r");
            continue;
        default:
            break;
        }
        if (u < 0x20 || u >= 0x80) {
            const char esc[6] = {'\\',         'u', kHex[(u >> 12) & 0xF], kHex[(u >> 8) & 0xF], kHex[(u >> 4) & 0xF],
                                 kHex[u & 0xF]};
            out.append(esc, 6);
        } else {
            out.append(char(u));
        }
    }
    out.append('"');
}

void appendNumber(QByteArray &out, qint64 v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// The shortest text that reads back as the same double, "." as separator.
void appendNumber(QByteArray &out, double v)
{
    if (!std::isfinite(v))
        v = 0; // JSON has no infinities
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

void appendMember(QByteArray &out, const Component &c)
{
    appendQuoted(out, c.name());
    out.append(':');
    const Value v = valueOf(c);
    switch (v.kind) {
    case Kind::Empty:
        out.append("{}");
        return;
    case Kind::Text:
    case Kind::Name:
        out.append("{\"data\":");
        appendQuoted(out, v.text);
        break;
    case Kind::Integer:
        out.append("{\"data\":");
        appendNumber(out, v.integer);
        break;
    case Kind::Boolean:
        out.append("{\"data\":");
        out.append(v.boolean ? "true" : "false");
        break;
    case Kind::Float:
        out.append("{\"data\":");
        appendNumber(out, v.number);
        break;
    }
    out.append('}');
}

// Sets a component from its stored "data". False when the stored value is of another kind than the component's.
bool restoreValue(Component &c, const QJsonValue &data)
{
    const Value current = valueOf(c);
    switch (current.kind) {
    case Kind::Empty:
    case Kind::Name:
        return true;
    case Kind::Text: {
        if (!data.isString())
            return false;
        const QString t = data.toString();
        if (auto *e = dynamic_cast<Edit *>(&c)) {
            e->setText(t);
        } else if (auto *m = dynamic_cast<Memo *>(&c)) {
            if (t != memoText(*m))
                m->setText(t);
        } else if (auto *l = dynamic_cast<Label *>(&c)) {
            l->setText(t);
        } else if (auto *ti = dynamic_cast<TabItem *>(&c)) {
            ti->setText(t);
        } else if (auto *s = dynamic_cast<StyleTextObject *>(&c)) {
            s->setText(t);
        } else if (auto *d = dynamic_cast<DateEdit *>(&c)) {
            // The stored text is the shown short date; the date edit takes that date and shows it.
            if (t.isEmpty()) {
                d->setText(t);
            } else {
                const auto date = parseShortDate(t);
                if (!date)
                    return false;
                d->setDate(*date);
            }
        } else if (auto *lb = dynamic_cast<ListBox *>(&c)) {
            // Only the selected item's text is replaced; nothing is added or removed.
            if (lb->itemIndex() >= 0 && lb->selectedText() != t)
                lb->setItemText(lb->itemIndex(), t);
        }
        return true;
    }
    case Kind::Integer:
        if (!data.isDouble())
            return false;
        if (auto *n = dynamic_cast<NumberBox *>(&c)) {
            const double v = std::nearbyint(data.toDouble());
            if (v != n->value())
                n->setValue(v);
        }
        return true;
    case Kind::Boolean:
        if (!data.isBool())
            return false;
        if (auto *r = dynamic_cast<RadioButton *>(&c)) {
            if (r->checked() != data.toBool())
                r->setChecked(data.toBool());
        } else if (auto *cb = dynamic_cast<CheckBox *>(&c)) {
            if (cb->checked() != data.toBool())
                cb->setChecked(data.toBool());
        }
        return true;
    case Kind::Float:
        if (!data.isDouble())
            return false;
        if (auto *p = dynamic_cast<ProgressBar *>(&c))
            p->setValue(data.toDouble());
        return true;
    }
    return true;
}

// The dataset file, also when a copy from a case-blind file system changed the letter case of its name.
QString findDataSetFile(const QString &folder, const QString &name)
{
    const QString exact = folder + QLatin1Char('/') + name + kDataSetExt;
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries)
        if (e.compare(name + kDataSetExt, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + e;
    return QString();
}

QString messageOfCurrent(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

StateFileResult failure(const QString &error)
{
    StateFileResult r;
    r.ok = false;
    r.error = error;
    return r;
}

} // namespace

int LastCharPos(const QString &S, QChar Chr)
{
    return int(S.lastIndexOf(Chr)) + 1;
}

QString StateDataSetFolder(const QString &FileName)
{
    const QString path = QDir::fromNativeSeparators(FileName);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must belong to the file's own name, with something before it.
    if (dot < 0 || dot <= slash + 1)
        return QString();
    return path.left(dot);
}

QByteArray JsonQuote(const QString &text)
{
    QByteArray out;
    appendQuoted(out, text);
    return out;
}

QByteArray FormStateJson(const Form &form)
{
    QByteArray out;
    out.reserve(64 * qsizetype(form.componentCount()));
    out.append('{');
    bool firstMember = true;
    for (const Component *c : form.components()) {
        if (!c->isUiObject())
            continue;
        if (!firstMember)
            out.append(',');
        firstMember = false;
        appendMember(out, *c);
    }
    out.append('}');
    return out;
}

StateFileResult SaveFormState(Form &form, const QString &FileName)
{
    if (FileName.isEmpty())
        return failure(QStringLiteral("não foi indicado o nome do ficheiro"));
    const QString folder = StateDataSetFolder(FileName);
    if (folder.isEmpty())
        return failure(QStringLiteral("o nome do ficheiro \"%1\" não tem extensão").arg(FileName));
    if (!QDir().mkpath(folder))
        return failure(QStringLiteral("não foi possível criar a pasta \"%1\"").arg(QDir::toNativeSeparators(folder)));

    // Everything is written to temporary files first; nothing replaces the old files until all are written.
    std::vector<std::unique_ptr<QSaveFile>> files;
    auto writeFile = [&files](const QString &path, const QByteArray &bytes) -> QString {
        auto f = std::make_unique<QSaveFile>(path);
        if (!f->open(QIODevice::WriteOnly) || f->write(bytes) != bytes.size())
            return QStringLiteral("não foi possível gravar \"%1\" (%2)")
                .arg(QDir::toNativeSeparators(path), f->errorString());
        files.push_back(std::move(f));
        return QString();
    };

    for (Component *c : form.components()) {
        if (auto *ds = dynamic_cast<DataSetComponent *>(c)) {
            const QString error =
                writeFile(folder + QLatin1Char('/') + c->name() + kDataSetExt, ds->dataSet().saveToBytes());
            if (!error.isEmpty())
                return failure(error); // the pending files are discarded with `files`
        }
    }
    const QString error = writeFile(FileName, FormStateJson(form));
    if (!error.isEmpty())
        return failure(error);

    // The JSON file was added last, so it is put in place last.
    for (auto &f : files) {
        if (!f->commit()) {
            const QString why = f->errorString();
            return failure(QStringLiteral("não foi possível gravar \"%1\" (%2)")
                               .arg(QDir::toNativeSeparators(f->fileName()), why));
        }
    }
    return StateFileResult{};
}

StateFileResult LoadFormState(Form &form, const QString &FileName)
{
    if (FileName.isEmpty())
        return failure(QStringLiteral("não foi indicado o nome do ficheiro"));
    const QString folder = StateDataSetFolder(FileName);
    // As the save does; a folder that cannot be made only means there are no dataset files to read.
    if (!folder.isEmpty())
        QDir().mkpath(folder);

    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("não foi possível abrir \"%1\" (%2)")
                           .arg(QDir::toNativeSeparators(FileName), file.errorString()));
    if (file.size() > kMaxStateFile)
        return failure(QStringLiteral("o ficheiro \"%1\" é demasiado grande").arg(QDir::toNativeSeparators(FileName)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("não foi possível ler \"%1\" (%2)")
                           .arg(QDir::toNativeSeparators(FileName), file.errorString()));
    file.close();
    if (bytes.isEmpty())
        return failure(QStringLiteral("o ficheiro \"%1\" está vazio").arg(QDir::toNativeSeparators(FileName)));

    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Our files are ASCII; a file edited elsewhere may carry single-byte letters.
    {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString probe = utf8(bytes);
        if (utf8.hasError())
            bytes = QString::fromLatin1(bytes).toUtf8();
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return failure(
            QStringLiteral("o ficheiro \"%1\" não tem um estado válido").arg(QDir::toNativeSeparators(FileName)));
    const QJsonObject root = doc.object();

    StateFileResult result;
    for (Component *c : form.components()) {
        if (auto *ds = dynamic_cast<DataSetComponent *>(c)) {
            if (folder.isEmpty())
                continue;
            const QString path = findDataSetFile(folder, c->name());
            if (path.isEmpty())
                continue;
            try {
                QString why;
                if (!ds->dataSet().loadFromFile(path, &why))
                    result.skipped << c->name() + QStringLiteral(": ") + why;
            } catch (const std::exception &e) {
                result.skipped << c->name() + QStringLiteral(": ") + messageOfCurrent(e);
            } catch (...) {
                result.skipped << c->name();
            }
            continue;
        }
        if (!c->isUiObject())
            continue;
        const auto it = root.constFind(c->name());
        if (it == root.constEnd())
            continue;
        if (!it->isObject()) {
            result.ok = false;
            result.error = QStringLiteral("o valor de \"%1\" não é um objeto").arg(c->name());
            return result;
        }
        const QJsonObject member = it->toObject();
        const auto data = member.constFind(kDataKey);
        if (data == member.constEnd())
            continue;
        try {
            if (!restoreValue(*c, *data))
                result.skipped << c->name();
        } catch (const std::exception &e) {
            result.skipped << c->name() + QStringLiteral(": ") + messageOfCurrent(e);
        } catch (...) {
            result.skipped << c->name();
        }
    }
    return result;
}

} // namespace tv
