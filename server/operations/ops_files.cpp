// Documents: the file bytes (transfer service) and the list entries that name them (data service).
#include "server/operations/ops_files.h"
#include "server/endpoint/formats.h"
#include "server/http/http.h"
#include "server/security/clock.h"

#include <QRegularExpression>

namespace kzq {

namespace {

// Accepts T001 to T014 and T099 only; T099 is the submission's receipt, the one type stored with a
// closed submission.
bool isDocumentType(const QString &t)
{
    static const QRegularExpression re(QStringLiteral("^T(0(0[1-9]|1[0-4])|099)$"));
    return re.match(t).hasMatch();
}

// The types that may hold several list entries, told apart by their counter.
bool isMultiFileType(const QString &t)
{
    return t == QLatin1String("T002") || t == QLatin1String("T009") || t == QLatin1String("T014");
}

// A stored name is a bare file name: no folders, no drive, nothing that a file system would interpret.
QString badFileName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("nome vazio");
    if (name.size() > 255)
        return QStringLiteral("nome demasiado longo");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("nome reservado");
    // Slashes, backslashes and colons would make a path, and characters below 0x20 or DEL are
    // control characters.
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            return QStringLiteral("carateres não permitidos no nome");
    if (hasForbiddenXmlChars(name))
        return QStringLiteral("carateres não permitidos no nome");
    return QString();
}

} // namespace

void FileOps::addRoutes(Routes &r)
{
    r.add("UploadFile", this, &FileOps::UploadFile);
    r.add("DownloadFile", this, &FileOps::DownloadFile);
    r.add("InserirDocumentos", this, &FileOps::InserirDocumentos);
    r.add("LeDocumentos", this, &FileOps::LeDocumentos);
}

// Checks come first, then the bytes are stored, then the record is written in a transaction;
// whatever fails after storing, the new bytes are removed, and the bytes a new upload replaces are
// removed only after the commit. A Refusal answers false and is logged; a Fault is rethrown so the
// client shows its reason.
Answer FileOps::UploadFile(const Params &p, const CallContext &ctx, const Session &)
{
    const QString name = p.str("afilename");
    const QString nif = p.str("NIF");
    const QString tipo = p.str("Tipo");
    const qint32 ano = p.integer("ANO");
    auto refuse = [&](const QString &why) -> Answer {
        log(QStringLiteral("%1 UploadFile refused: %2").arg(ctx.peer, why));
        return Answer::ofBool(false);
    };
    const ParamValue *file = p.value("afile");
    if (!file)
        return refuse(QStringLiteral("anexo em falta"));
    // The attachment is either a slice of the request's file or bytes in memory; any other kind is
    // refused as missing.
    const FileSlice *slice = std::get_if<FileSlice>(file);
    const QByteArray *inMemory = std::get_if<QByteArray>(file);
    if (!slice && !inMemory)
        return refuse(QStringLiteral("anexo em falta"));
    const qint64 size = slice ? slice->length : inMemory->size();
    if (const QString bad = badFileName(name); !bad.isEmpty())
        return refuse(bad);
    if (!isDocumentType(tipo))
        return refuse(QStringLiteral("tipo de documento inválido"));
    if (size > m_config.maxFileBytes) {
        // A fault with its reason, as the total size refusal: the client shows it.
        const QString why = fileOverLimit(name, m_config.maxFileBytes);
        log(QStringLiteral("%1 UploadFile refused: %2").arg(ctx.peer, why));
        throw Fault(why);
    }

    // The bytes go from the request's file to the store a block at a time.
    FileStore::Stored stored;
    try {
        stored = slice ? m_files.put(*slice) : m_files.put(*inMemory);
    } catch (const FileStore::NoRoom &e) {
        // Refused with its reason; the document stored before under this name stays as it was.
        log(QStringLiteral("%1 UploadFile refused: no room for %2 bytes (%3)")
                .arg(ctx.peer)
                .arg(size)
                .arg(QString::fromUtf8(e.what())));
        throw Fault(fileNotStored(name));
    }
    const QString &key = stored.key;
    QString replacedKey;
    QStringList earlierReceipts;
    try {
        WriteTransaction tx(m_db);
        qint64 sid = 0;
        // A receipt belongs to the closed submission of that year; every other type goes to the
        // caller's draft.
        if (tipo == QLatin1String("T099")) {
            const auto closed = m_submissions.closedSid(nif, ano);
            if (!closed)
                throw Refusal(QStringLiteral("sem submissão fechada"));
            sid = *closed;
        } else {
            sid = m_submissions.draftSid(nif, ano, ctx);
        }
        auto limit = m_db.query("SELECT tamanho_maximo_ficheiros_mb FROM configuracoes WHERE id=1");
        const qint64 maxMb = limit.next() ? limit.integer(0) : 0;
        // A limit of 0, or no configuration row, turns the size checks off, and receipts are never
        // counted. The sum leaves out a file of the same type and name, since it is about to be
        // replaced: with 5 MB allowed, 4 MB already held and a 1.5 MB upload, 5.5 MB is over and
        // the file is refused.
        if (maxMb > 0 && tipo != QLatin1String("T099")) {
            auto sum = m_db.query("SELECT COALESCE(SUM(tamanho),0) FROM ficheiro WHERE sid=? AND NOT (tipo=? AND"
                                  " afilename=?)",
                                  sid, tipo, name);
            sum.next();
            if (sum.integer(0) + size > maxMb * 1024 * 1024)
                throw Fault(QStringLiteral("O total dos ficheiros da candidatura excede o limite de %1 MB: o ficheiro "
                                           "\"%2\" não foi aceite.")
                                .arg(maxMb)
                                .arg(name));
            // Nor do the entity's open drafts together (other programs', other years') hold more than their share.
            auto all = m_db.query("SELECT COALESCE(SUM(f.tamanho),0) FROM ficheiro f JOIN submissao s ON s.id = f.sid"
                                  " WHERE s.nif=? AND s.estado='aberta' AND NOT (f.sid=? AND f.tipo=? AND"
                                  " f.afilename=?)",
                                  nif, sid, tipo, name);
            all.next();
            if (all.integer(0) + size > kMaxOpenDrafts * maxMb * 1024 * 1024)
                throw Fault(QStringLiteral("O total dos ficheiros das candidaturas em curso desta entidade excede o "
                                           "limite de %1 MB: o ficheiro \"%2\" não foi aceite.")
                                .arg(kMaxOpenDrafts * maxMb)
                                .arg(name));
        }
        // A submission has one receipt: a new one replaces the earlier under any name (its record goes with it, and
        // the client records the new one next).
        if (tipo == QLatin1String("T099")) {
            // The keys are collected before the delete, so their bytes can be removed once the
            // commit has succeeded.
            auto q = m_db.query("SELECT chave FROM ficheiro WHERE sid=? AND tipo=? AND afilename<>?", sid, tipo, name);
            while (q.next())
                earlierReceipts << q.text(0);
            m_db.exec("DELETE FROM ficheiro WHERE sid=? AND tipo=? AND afilename<>?", sid, tipo, name);
        }
        auto existing =
            m_db.query("SELECT id, chave FROM ficheiro WHERE sid=? AND tipo=? AND afilename=?", sid, tipo, name);
        // The same type and name in the same submission updates the record in place; the old key
        // is kept to remove its bytes after the commit.
        if (existing.next()) {
            replacedKey = existing.text(1);
            m_db.exec("UPDATE ficheiro SET chave=?, tamanho=?, sha256=?, recebido_em=? WHERE id=?", key, stored.size,
                      stored.sha256, nowSeconds(), existing.integer(0));
        } else {
            m_db.exec("INSERT INTO ficheiro (sid, tipo, afilename, tamanho, sha256, chave, recebido_em)"
                      " VALUES (?,?,?,?,?,?,?)",
                      sid, tipo, name, stored.size, stored.sha256, key, nowSeconds());
        }
        tx.commit();
        // The new bytes are settled only after the commit, and any earlier failure removes them in
        // the handlers below.
        m_files.settle(key);
    } catch (const Refusal &r) {
        m_files.remove(key);
        return refuse(r.text());
    } catch (const Fault &f) {
        m_files.remove(key);
        log(QStringLiteral("%1 UploadFile refused: %2").arg(ctx.peer, f.text()));
        throw;
    } catch (...) {
        m_files.remove(key);
        throw;
    }
    // An earlier document's bytes go only after the new record is committed, so a failed upload
    // leaves the old document readable.
    if (!replacedKey.isEmpty())
        m_files.remove(replacedKey);
    m_submissions.removeFiles(earlierReceipts);
    return Answer::ofBool(true);
}

Answer FileOps::DownloadFile(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString name = p.str("afilename");
    const QString nif = p.str("NIF");
    const QString tipo = p.str("Tipo");
    const qint32 ano = p.integer("ANO");
    // NIF "0" with type "0" asks for a database copy by the server file name CpBD registered; an
    // expired or missing copy is not found.
    if (nif == QLatin1String("0") && tipo == QLatin1String("0")) {
        const QString path = m_backupCopy(name);
        auto file = path.isEmpty() ? nullptr : OpenFile::open(path);
        if (!file)
            throw Fault(QStringLiteral("Ficheiro não encontrado."));
        audit(ctx, who.user, QStringLiteral("DownloadFile"), QString(), QStringLiteral("cópia ") + name);
        return Answer::ofFile(std::move(file));
    }
    QString key;
    {
        auto g = m_db.lock();
        // Only files of a closed submission can be downloaded; the key is read under the database
        // lock and the file is opened after the lock is released.
        if (const auto sid = m_submissions.closedSid(nif, ano)) {
            auto q = m_db.query("SELECT chave FROM ficheiro WHERE sid=? AND tipo=? AND afilename=?", *sid, tipo, name);
            if (q.next())
                key = q.text(0);
        }
    }
    auto file = key.isEmpty() ? nullptr : m_files.open(key);
    if (!file)
        throw Fault(QStringLiteral("Ficheiro não encontrado."));
    return Answer::ofFile(std::move(file));
}

// Records a list entry that names a file already uploaded to the same submission; an entry for a
// file not received is refused.
Answer FileOps::InserirDocumentos(const Params &p, const CallContext &ctx, const Session &)
{
    const QString nif = p.str("NIF");
    const QString id = p.str("id");
    const QString nome = p.str("NomeFicheiro");
    // The client's local folder is kept only as a note; it is never read back.
    const QString local = p.str("Localizacao").left(260);
    const qint32 ano = p.integer("ANO");
    const qint32 contador = p.integer("Contador");
    if (!isDocumentType(id))
        throw Refusal(QStringLiteral("Erro: tipo de documento inválido."));
    if (!badFileName(nome).isEmpty())
        throw Refusal(QStringLiteral("Erro: nome de ficheiro inválido."));
    if (hasForbiddenXmlChars(local))
        throw Fault(QStringLiteral("Carateres inválidos no parâmetro Localizacao"));
    WriteTransaction tx(m_db);
    qint64 sid = 0;
    if (id == QLatin1String("T099")) {
        const auto closed = m_submissions.closedSid(nif, ano);
        if (!closed)
            throw Refusal(QStringLiteral("Erro: não existe submissão efetuada para este NIF e ano."));
        sid = *closed;
    } else {
        sid = m_submissions.draftSid(nif, ano, ctx);
    }
    auto f = m_db.query("SELECT id FROM ficheiro WHERE sid=? AND tipo=? AND afilename=?", sid, id, nome);
    if (!f.next())
        throw Refusal(QStringLiteral("Erro: ficheiro não recebido: ") + nome);
    const qint64 fid = f.integer(0);
    // A multi-file type takes a counter from 0 to one past the highest in use: with 0 and 1
    // present, n is 2, so 0 to 2 are accepted and 3 refused; with none present only 0 is. Every
    // other type takes 0 only.
    if (isMultiFileType(id)) {
        auto n = m_db.query("SELECT COALESCE(MAX(contador), -1) + 1 FROM documentos WHERE sid=? AND id=?", sid, id);
        n.next();
        if (contador < 0 || contador > n.integer(0))
            throw Refusal(QStringLiteral("Erro: contador de documento inválido."));
    } else if (contador != 0) {
        throw Refusal(QStringLiteral("Erro: contador de documento inválido."));
    }
    // OR REPLACE lets the same counter be sent again to replace an entry instead of failing.
    m_db.exec("INSERT OR REPLACE INTO documentos (sid, id, contador, nomeficheiro, localizacao, ficheiro_id)"
              " VALUES (?,?,?,?,?,?)",
              sid, id, qint64(contador), nome, local, fid);
    tx.commit();
    return Answer::ok();
}

Answer FileOps::LeDocumentos(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    // Only closed submissions are read; no closed submission, or no entry for that type and
    // counter, gives an empty answer.
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    auto q = m_db.query("SELECT nomeficheiro FROM documentos WHERE sid=? AND id=? AND contador=?", *sid, p.str("id"),
                        qint64(p.integer("Contador")));
    if (!q.next())
        return Answer::ok();
    return Answer::ofText(Record("LeDocumentos").add("nomeficheiro", q.text(0)).xml());
}

} // namespace kzq
