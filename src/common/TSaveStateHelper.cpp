/*
 * Saves, reads and restores a form's state. The state is one JSON object mapping each
 * user-interface component's name to its value, plus one binary file per dataset component, kept
 * in a folder named after the JSON file without its extension. SaveFormState writes every file
 * beside its final place and switches them all in as one set through FileSet, undoing the renames
 * at the first failure. Reading has two steps: ReadFormState checks the JSON and test-loads each
 * dataset packet without touching the form, then ApplyFormState sets the form and collects what it
 * skipped. LoadFormState runs the two in that order.
 */
#include "TSaveStateHelper.h"

#include "platform/text/dates.h"
#include "platform/text/filereason.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"
#include "platform/ui/takentext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <cassert>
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

// A tagged value: only the field that matches kind is meaningful, and Name reuses text to hold the
// component's own name.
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

// The order of the dynamic_cast tests decides the kind of a component that derives from more than
// one of these classes. The first match wins, and anything unmatched falls through to Kind::Name.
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
        // The value is clamped before the cast because converting a double outside qint64's range
        // is undefined behaviour. So ±9.2e18 and beyond saturate, and NaN or infinity store 0.
        // With the default rounding, 2.5 stores 2 and 3.5 stores 4.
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
    // Other UI objects store their own name, which restoreValue never writes back.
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
    assert(r.ec == std::errc()); // 20 digits and a sign at most
    out.append(buf, r.ptr - buf);
}

// The shortest text that reads back as the same double, "." as separator.
void appendNumber(QByteArray &out, double v)
{
    if (!std::isfinite(v))
        v = 0; // JSON has no infinities
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    assert(r.ec == std::errc()); // the shortest form of a double takes 24 characters at most
    out.append(buf, r.ptr - buf);
}

// Writes "name":{"data":value}, or "name":{} for buttons and images. For example, a checked check
// box named CB1 gives "CB1":{"data":true}.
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
    // The component's current kind decides which stored JSON type it accepts, so a mismatch is
    // judged against the form as it is now, not against the file.
    const Value current = valueOf(c);
    switch (current.kind) {
    case Kind::Empty:
    case Kind::Name:
        // Buttons, images and other objects are never written to, so any stored value counts as
        // accepted for them.
        return true;
    case Kind::Text: {
        if (!data.isString())
            return false;
        // A text from a file follows the rule of a paste: no control character comes in.
        const QString t = takenText(c, data.toString());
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
                // A text that does not parse as a short date is refused rather than shown as it
                // is, and the date edit is then reported as skipped.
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
            // The stored number is rounded the same way valueOf rounded it when saving, so a
            // hand-edited 4.5 restores as 4.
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
    // Hidden files are listed too. The first case-insensitive match in the listing is used, so
    // among names that differ only in case, the pick depends on the directory's order.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries)
        if (e.compare(name + kDataSetExt, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + e;
    // An empty result means no such file, and ReadFormState lists that dataset as missing.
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

// Gives the one-based position of the last Chr, or 0 when there is none; for example, "a.b.c" with
// '.' gives 4.
int LastCharPos(const QString &S, QChar Chr)
{
    return int(S.lastIndexOf(Chr)) + 1;
}

// For example, "/data/main.json" gives "/data/main". "/data/.hidden", "/data/name" and "/d.x/name"
// all give an empty string, because the last dot must come after at least one character of the
// file's own name.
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
    // 64 bytes per component is only a first guess at the buffer size; the array still grows as
    // needed.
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

namespace {

// A process-wide hook, empty unless setSaveFaultForTest sets it. When it returns true for a step
// and a file, that step is treated as failed, so every failure path of a save can be taken without
// a real disk fault.
std::function<bool(SaveStep, const QString &)> &saveFault()
{
    static std::function<bool(SaveStep, const QString &)> fault;
    return fault;
}

bool injected(SaveStep step, const QString &file)
{
    const auto &fault = saveFault();
    return fault && fault(step, file);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A name beside `target` that nothing uses yet.
QString besideName(const QString &target, const char *ending)
{
    // Draws random base-36 suffixes until one names nothing, giving something like
    // "main.json.~k3x9q1.tmp". The check and the later create are separate steps, which is why
    // write opens with NewOnly: it fails rather than overwriting a name taken in between.
    for (;;) {
        const QString name = target + QStringLiteral(".~") +
                             QString::number(QRandomGenerator::global()->generate(), 36) + QLatin1String(ending);
        if (!QFileInfo::exists(name))
            return name;
    }
}

// The files of one save: each written beside its place, then switched in as a set.
class FileSet
{
public:
    // A FileSet destroyed before switchIn succeeds removes the temporaries it wrote, so any early
    // return from a save leaves no .tmp files behind.
    ~FileSet() { discard(); }

    QString write(const QString &target, const QByteArray &bytes)
    {
        const QFileInfo info(target);
        // A directory or other non-file at the target is refused before anything is written.
        if (info.exists() && !info.isFile())
            return QStringLiteral("não foi possível gravar \"%1\" (existe com esse nome algo que não é um ficheiro)")
                .arg(native(target));
        // Each file of a set once: a second write of one target would leave the first one's temporary behind.
        assert(std::none_of(m_entries.begin(), m_entries.end(), [&](const Entry &x) { return x.target == target; }));
        Entry e;
        e.target = target;
        e.temporary = besideName(target, ".tmp");
        QFile f(e.temporary);
        // The steps stop at the first failure. The error code is read before close, so the message
        // reports the step that failed, and an injected fault leaves it as NoError.
        const bool ok = !injected(SaveStep::WriteTemporary, target) &&
                        f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(bytes) == bytes.size() &&
                        wroteWhole(f, bytes.size());
        const QFileDevice::FileError error = f.error();
        f.close();
        if (!ok) {
            QFile::remove(e.temporary);
            return QStringLiteral("não foi possível gravar \"%1\" (%2)")
                .arg(native(target), reasonPhrase(writeFailureReason(target, error, bytes.size())));
        }
        // Only a fully written temporary joins the set, so switchIn only ever moves complete files
        // into place.
        m_entries.push_back(e);
        return QString();
    }

    // Moves every previous file aside and every new one into its place; at the first failure, undoes what was
    // done, so that the previous set stands as it was.
    QString switchIn()
    {
        // For each entry, the old target is moved to a fresh .old name, then the temporary is
        // renamed into place. The aside path and the in flag record exactly how far each entry
        // got, which is what undo relies on.
        for (Entry &e : m_entries) {
            if (QFileInfo::exists(e.target)) {
                const QString aside = besideName(e.target, ".old");
                if (injected(SaveStep::MoveAside, e.target) || !QFile::rename(e.target, aside)) {
                    undo();
                    return QStringLiteral("não foi possível substituir \"%1\"").arg(native(e.target));
                }
                e.aside = aside;
            }
            if (injected(SaveStep::MoveIn, e.target) || !QFile::rename(e.temporary, e.target)) {
                undo();
                return QStringLiteral("não foi possível gravar \"%1\"").arg(native(e.target));
            }
            e.in = true;
        }
        // The old files are removed only once every new file is in place; a failed removal leaves
        // a .old file behind but does not fail the save.
        for (Entry &e : m_entries)
            if (!e.aside.isEmpty())
                QFile::remove(e.aside);
        // Clearing the entries keeps the destructor's discard from touching anything, since the
        // temporaries have already become the targets.
        m_entries.clear();
        return QString();
    }

private:
    struct Entry
    {
        QString target;
        QString temporary;
        QString aside; // where the previous file waits, empty when there was none
        bool in = false;
    };

    void undo()
    {
        // Works back in reverse order: it removes each new file that was moved in, then renames
        // the previous file back to its place. An aside path is cleared only when that rename
        // succeeds, and entries never moved keep their temporary for discard to remove.
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (it->in) {
                QFile::remove(it->target);
                it->in = false;
            }
            if (!it->aside.isEmpty() && QFile::rename(it->aside, it->target))
                it->aside.clear();
        }
    }

    void discard()
    {
        for (const Entry &e : m_entries)
            QFile::remove(e.temporary);
        m_entries.clear();
    }

    std::vector<Entry> m_entries;
};

} // namespace

void setSaveFaultForTest(std::function<bool(SaveStep step, const QString &file)> fault)
{
    saveFault() = std::move(fault);
}

StateFileResult SaveFormState(Form &form, const QString &FileName)
{
    if (FileName.isEmpty())
        return failure(QStringLiteral("não foi indicado o nome do ficheiro"));
    // For example, "state/main.json" keeps its datasets in "state/main/"; a name without an
    // extension has no such folder and is refused.
    const QString folder = StateDataSetFolder(FileName);
    if (folder.isEmpty())
        return failure(QStringLiteral("o nome do ficheiro \"%1\" não tem extensão").arg(FileName));
    // Recorded before mkpath, so that only a folder created by this call is removed when the save
    // fails.
    const bool newFolder = !QFileInfo::exists(folder);
    if (injected(SaveStep::CreateFolder, folder) || !QDir().mkpath(folder))
        return failure(QStringLiteral("não foi possível criar a pasta \"%1\"").arg(native(folder)));
    // A folder made for a save that did not happen goes with it (only while empty).
    struct NewFolder
    {
        QString path;
        bool saved = false;
        ~NewFolder()
        {
            if (!saved && !path.isEmpty())
                QDir().rmdir(path);
        }
    } madeHere{newFolder ? folder : QString()};

    FileSet files;
    // Each dataset component's packet is written to <folder>/<component name>.dat.
    for (Component *c : form.components()) {
        if (auto *ds = dynamic_cast<DataSetComponent *>(c)) {
            const QString error =
                files.write(folder + QLatin1Char('/') + c->name() + kDataSetExt, ds->dataSet().saveToBytes());
            if (!error.isEmpty())
                return failure(error); // the temporary files go with `files`
        }
    }
    // The JSON file last: a reader that finds it finds its datasets.
    QString error = files.write(FileName, FormStateJson(form));
    if (error.isEmpty())
        error = files.switchIn();
    if (!error.isEmpty())
        return failure(error);
    madeHere.saved = true;
    return StateFileResult{};
}

// state is reset first, so after any failure the caller holds an empty state that carries only the
// file name.
StateFileResult ReadFormState(const Form &form, const QString &FileName, FormStateFile &state)
{
    state = FormStateFile{};
    state.fileName = FileName;
    if (FileName.isEmpty())
        return failure(QStringLiteral("não foi indicado o nome do ficheiro"));

    QFile file(FileName);
    if (!QFileInfo(FileName).isFile())
        return failure(QStringLiteral("o ficheiro não existe"));
    if (!file.open(QIODevice::ReadOnly))
        return failure(reasonPhrase(readFailureReason(FileName, file.error())));
    // The size is checked after opening and before reading, so an oversized file is never loaded
    // into memory.
    if (file.size() > kMaxStateFile)
        return failure(QStringLiteral("o ficheiro é demasiado grande para ser um ficheiro de dados"));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(reasonPhrase(readFailureReason(FileName, file.error())));
    file.close();
    if (bytes.isEmpty())
        return failure(QStringLiteral("o ficheiro está vazio"));

    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Our files are ASCII; a file edited elsewhere may carry single-byte letters.
    {
        QStringDecoder utf8(QStringDecoder::Utf8);
        // If the bytes are not valid UTF-8, each byte is taken as Latin-1 and re-encoded, so a
        // file saved in a single-byte encoding still parses; valid UTF-8 is left as it is.
        const QString probe = utf8(bytes);
        if (utf8.hasError())
            bytes = QString::fromLatin1(bytes).toUtf8();
    }
    const QString damaged = QStringLiteral("o ficheiro está danificado ou não é um ficheiro de dados deste programa");
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return failure(damaged);
    state.members = doc.object();
    bool known = false;
    // Every member must be an object. The file is accepted only if at least one member names a UI
    // component this form has, so a JSON object unrelated to the form is refused as damaged.
    for (auto it = state.members.constBegin(); it != state.members.constEnd(); ++it) {
        if (!it->isObject())
            return failure(damaged + QStringLiteral(" (o valor de \"%1\" não é um objeto)").arg(it.key()));
        if (!known)
            if (const Component *c = form.find(it.key()); c && c->isUiObject())
                known = true;
    }
    if (!known)
        return failure(damaged);

    const QString folder = StateDataSetFolder(FileName);
    for (const Component *c : form.components()) {
        const auto *ds = dynamic_cast<const DataSetComponent *>(c);
        if (!ds)
            continue;
        // A dataset whose file is absent is listed as missing, not damaged, and the read still
        // succeeds.
        const QString path = folder.isEmpty() ? QString() : findDataSetFile(folder, c->name());
        if (path.isEmpty()) {
            state.missingDataSets << c->name();
            continue;
        }
        QFile f(path);
        QByteArray packet;
        QString why;
        if (!f.open(QIODevice::ReadOnly)) {
            why = reasonPhrase(readFailureReason(path, f.error()));
        } else if (f.size() > kMaxStateFile) {
            why = QStringLiteral("o ficheiro é demasiado grande para ser um ficheiro de dados");
        } else {
            packet = f.readAll();
            // Read into a scratch dataset of the same fields: the form's own stays untouched until the apply.
            ClientDataSet probe(c->name(), ds->dataSet().fieldDefs());
            // A packet that fails to load is dropped and its reason kept; an empty packet also
            // counts as damaged, with an empty reason.
            if (!probe.loadFromBytes(packet, &why))
                packet.clear();
            else
                why.clear();
        }
        if (!why.isEmpty() || packet.isEmpty())
            state.damagedDataSets << c->name() + QStringLiteral(": ") + why;
        else
            state.dataSets.insert(c->name(), packet);
    }
    // Missing or damaged datasets do not fail the read; the caller finds them in the state's two
    // lists.
    return StateFileResult{};
}

// Damaged datasets are reported as skipped first. Then each dataset component with a packet is
// loaded, and each UI component with a stored "data" is restored. Any error or kind mismatch adds
// that component to skipped without stopping the others.
StateFileResult ApplyFormState(Form &form, const FormStateFile &state)
{
    StateFileResult result;
    for (const QString &d : state.damagedDataSets)
        result.skipped << d;
    for (Component *c : form.components()) {
        if (auto *ds = dynamic_cast<DataSetComponent *>(c)) {
            const auto packet = state.dataSets.constFind(c->name());
            if (packet == state.dataSets.cend())
                continue;
            try {
                QString why;
                if (!ds->dataSet().loadFromBytes(*packet, &why))
                    result.skipped << c->name() + QStringLiteral(": ") + why;
                else
                    takeInTexts(ds->dataSet());
            } catch (const std::exception &e) {
                result.skipped << c->name() + QStringLiteral(": ") + messageOfCurrent(e);
            } catch (...) {
                result.skipped << c->name();
            }
            // A dataset component is never also restored as a UI object.
            continue;
        }
        if (!c->isUiObject())
            continue;
        const auto it = state.members.constFind(c->name());
        if (it == state.members.constEnd())
            continue;
        const QJsonObject member = it->toObject();
        const auto data = member.constFind(kDataKey);
        // A member without "data", which is how buttons and images are saved, leaves its component
        // unchanged.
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

// Renames the JSON file to <stem>.dat beside it and its dataset folder to <stem>. It tries stem,
// stem-2, stem-3 and so on until neither name exists; for example, with "backup.dat" already
// taken, the file becomes "backup-2.dat". The folder moves first, and if the file cannot follow,
// the folder is moved back and an empty string reports the failure.
QString KeepStateFileAside(const QString &FileName, const QString &stem)
{
    const QFileInfo file(FileName);
    const QString folder = StateDataSetFolder(FileName);
    const QString base = file.absolutePath() + QLatin1Char('/') + stem;
    // A name nothing uses yet, for the file and for its folder.
    QString target;
    for (int n = 1;; ++n) {
        target = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        if (!QFileInfo::exists(target + kDataSetExt) && !QFileInfo::exists(target))
            break;
    }
    const bool hadFolder = !folder.isEmpty() && QFileInfo(folder).isDir();
    if (hadFolder && !QDir().rename(folder, target))
        return QString();
    if (!QFile::rename(FileName, target + kDataSetExt)) {
        if (hadFolder)
            QDir().rename(target, folder);
        return QString();
    }
    return target + kDataSetExt;
}

StateFileResult LoadFormState(Form &form, const QString &FileName)
{
    FormStateFile state;
    const StateFileResult read = ReadFormState(form, FileName, state);
    if (!read)
        return read;
    // Nothing on the form changes unless the whole file reads successfully.
    return ApplyFormState(form, state);
}

} // namespace tv
