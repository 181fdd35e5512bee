// The installed program after a crash. It runs as its own process (offscreen, its own home and working folder,
// beside a settings file that points it at a KZQAppServer of the test and saves every second), driven by the
// scripted user plugin (scripted_user.cpp) through its real windows: signed in as an entity, typed into, killed
// with SIGKILL once an auto-save holds the text, and started again, where the recovery question brings the text
// back. A damaged recovery file is reported and the program starts clean.
#include "common/TSaveStateHelper.h"
#include "platform/text/environment.h"
#include "server/endpoint/formats.h"
#include "server/testserver.h"
#include "service/clientsettings.h"
#include "service/kzqdata.h"
#include "tests/support/fieldlessdataset.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kNif = u"123456789"_s;
const QString kPassword = u"segredo123"_s;
const QString kTyped = u"Medalha de mérito da freguesia, ação cénica 2024"_s;

const QString kRecoveryQuestion =
    u"Foi detetado que a aplicação não fechou de forma correta.\nPretende recuperar os dados que tinha?"_s;
const QString kSignInOffer = u"Só pode efetuar submissão dos dados se tiver sessão iniciada.\nDeseja iniciar sessão?"_s;

// Generous: the program runs under the sanitizers on a loaded machine.
constexpr int kRunDeadlineMs = 120000;

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // Events too: a child process is seen ending through them.
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return true;
}

class CrashRecovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QString base = m_root.path();
        m_program = base + u"/program"_s;
        m_home = base + u"/home"_s;
        ASSERT_TRUE(QDir().mkpath(m_program));
        ASSERT_TRUE(QDir().mkpath(m_home + u"/Documents"_s));
        m_runtime = base + u"/runtime"_s;
        ASSERT_TRUE(QDir().mkpath(m_runtime));
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The program beside its own settings file, as installed.
        m_binary = m_program + u"/TessariaVavevide"_s;
        ASSERT_TRUE(QFile::copy(QStringLiteral(TV_PROGRAM), m_binary));
        m_server = std::make_unique<kzq::TestServer>(base + u"/server"_s);
        QFile ini(m_program + u"/TessariaVavevide.ini"_s);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Services]\nDevelopment=http://127.0.0.1:1\nTest=http://127.0.0.1:1\nProduction=" +
                  m_server->baseUrl().toUtf8() + "\n\n[Program]\nAutoSaveInterval=1\n");
        ini.close();

        // The municipality's set-up, made over the service as an administrator: the entity, its period, and the
        // settings that publish this very version.
        tv::env().setProgramFolder(m_program);
        m_server->createAccount(u"admin"_s, u"admin"_s, 3, u"admin123"_s);
        m_server->createEntity(kNif, u"Grupo Cénico da Ribeira"_s, u"grupo@exemplo.pt"_s, u"N"_s, kPassword);
        m_server->openPeriods();
        const auto s = tv::service::clientSettings();
        ASSERT_FALSE(tv::GetIKZQData()
                         ->login(u"admin"_s, kzq::scramblePassword(u"admin123"_s, s.multiplier, s.addend))
                         .isEmpty());
        ASSERT_EQ(tv::GetIKZQData()->InserirConfiguracoes(u"notificacoes@exemplo.pt"_s, u"admin@exemplo.pt"_s,
                                                          u"Documentos|*.pdf"_s, QStringLiteral(TV_PROGRAM_VERSION),
                                                          QStringLiteral(TV_PROGRAM_VERSION), QString(), 20, 5, 20),
                  QString());
    }
    void TearDown() override
    {
        killProgram();
        m_server.reset();
    }

    // Starts the program with the scripted user playing these steps.
    void startProgram(const QStringList &steps)
    {
        m_script = m_root.filePath(u"script%1.txt"_s.arg(++m_runs));
        QFile f(m_script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(steps.join(u'\n').toUtf8() + '\n');
        f.close();

        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(u"HOME"_s, m_home);
        e.insert(u"XDG_CONFIG_HOME"_s, m_home + u"/.config"_s);
        e.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        e.remove(u"XDG_DOCUMENTS_DIR"_s);
        e.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        e.insert(u"QT_PLUGIN_PATH"_s, QStringLiteral(TV_PLUGIN_PATH));
        e.insert(u"QT_QPA_GENERIC_PLUGINS"_s, u"tvscripteduser:"_s + m_script);
        m_app.setProcessEnvironment(e);
        m_app.setWorkingDirectory(m_home);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(m_binary, {});
        ASSERT_TRUE(m_app.waitForStarted(10000));
    }
    // What the scripted user wrote, once it is done or failed (or the program ended).
    QStringList played()
    {
        QStringList lines;
        waitFor(
            [&] {
                lines = reportLines();
                return lines.contains(u"done"_s) || !lines.filter(QRegularExpression(u"^fail "_s)).isEmpty() ||
                       m_app.state() == QProcess::NotRunning;
            },
            kRunDeadlineMs);
        // A program that ended stopped the script: what it wrote last is all there is.
        return reportLines();
    }
    QStringList reportLines() const
    {
        QFile f(m_script + u".out"_s);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (QString &l : lines)
            l.replace(u"\\n"_s, u"\n"_s).replace(u"\\r"_s, u"\r"_s).replace(u"\\\\"_s, u"\\"_s);
        return lines;
    }
    void killProgram()
    {
        if (m_app.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_app.processId()), SIGKILL);
        m_app.waitForFinished(10000);
    }

    QString workingFolder() const
    {
        return m_home + u"/Documents/TessariaVavevide/%1/"_s.arg(QDate::currentDate().year());
    }
    QByteArray recoveryFile() const
    {
        QFile f(workingFolder() + u"recover.dat"_s);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_root;
    tv::ScopedEnvironment m_env;
    QString m_program, m_home, m_runtime, m_binary, m_script;
    std::unique_ptr<kzq::TestServer> m_server;
    QProcess m_app;
    int m_runs = 0;
};

// A picture of the window the scripted user works in, when TV_SNAPSHOT_DIR asks for pictures.
QStringList shot(const QString &name)
{
    const QString dir = qEnvironmentVariable("TV_SNAPSHOT_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    return {u"shot "_s + dir + u"/"_s + name + u".png"_s};
}

// The steps that answer the first question of a start and then read what the window shows.
QStringList answer(const QString &title, const QString &button)
{
    return {u"window "_s + title, title == u"Aviso"_s ? u"read LTexto"_s : u"read qt_msgbox_label"_s,
            u"click "_s + button};
}

} // namespace

TEST_F(CrashRecovery, TypedTextComesBackAfterAKill)
{
    startProgram(QStringList() << answer(u"Aviso"_s, u"BSim"_s)
                               << QStringList{u"window Iniciar sessão"_s, u"type EUser "_s + kNif,
                                              u"type EPwd "_s + kPassword, u"click BLoginOK"_s}
                               << answer(u"Aviso"_s, u"BSim"_s) // "Deseja preencher os dados da entidade?"
                               << QStringList{u"window Tessaria Vavevide"_s, u"type EOutrasReferencias "_s + kTyped,
                                              u"key Tab"_s, u"read EOutrasReferencias"_s, u"read ENIF"_s}
                               << shot(u"recovery-1-typed"_s));
    const QStringList first = played();
    ASSERT_TRUE(first.contains(u"done"_s)) << first.join(u'\n').toStdString();
    EXPECT_EQ(first.filter(u"read LTexto"_s), QStringList({u"read LTexto: "_s + kSignInOffer,
                                                           u"read LTexto: Deseja preencher os dados da entidade?"_s}));
    EXPECT_TRUE(first.contains(u"read EOutrasReferencias: "_s + kTyped)) << first.join(u'\n').toStdString();
    EXPECT_TRUE(first.contains(u"read ENIF: "_s + kNif)) << "the entity did not load";

    // The auto-save runs by itself in the program's loop; the kill comes once it holds the text.
    QByteArray escaped = tv::JsonQuote(kTyped);
    escaped = escaped.mid(1, escaped.size() - 2);
    ASSERT_TRUE(waitFor([&] { return recoveryFile().contains(escaped); }, kRunDeadlineMs))
        << "no auto-save holds the typed text";
    killProgram();
    ASSERT_TRUE(QFile::exists(workingFolder() + u"0.rcv"_s));

    // The next start asks first; "Sim" recovers, and the sign-in offer follows.
    startProgram(
        QStringList() << u"window Aviso"_s << shot(u"recovery-2-question"_s) << answer(u"Aviso"_s, u"BSim"_s)
                      << answer(u"Aviso"_s, u"BNao"_s)
                      << QStringList{u"window Tessaria Vavevide"_s, u"read EOutrasReferencias"_s, u"read ENIF"_s}
                      << shot(u"recovery-3-restored"_s));
    const QStringList second = played();
    ASSERT_TRUE(second.contains(u"done"_s)) << second.join(u'\n').toStdString();
    EXPECT_EQ(second.filter(u"read LTexto"_s),
              QStringList({u"read LTexto: "_s + kRecoveryQuestion, u"read LTexto: "_s + kSignInOffer}));
    EXPECT_TRUE(second.contains(u"read EOutrasReferencias: "_s + kTyped)) << second.join(u'\n').toStdString();
    EXPECT_TRUE(second.contains(u"read ENIF: "_s + kNif));
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

TEST_F(CrashRecovery, DamagedRecoveryFileIsReportedAndTheProgramStartsClean)
{
    const struct
    {
        const char *what;
        QByteArray content;
        QString reason;
    } cases[] = {
        {"cut short", R"({"ENomeEntidade":{"data":"Grupo Cénico)",
         u"o ficheiro está danificado ou não é um ficheiro de dados deste programa"_s},
        {"not text", QByteArray("\x00\x9f\xff\x01garbage", 11),
         u"o ficheiro está danificado ou não é um ficheiro de dados deste programa"_s},
        {"empty", QByteArray(), u"o ficheiro está vazio"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(workingFolder()));
        QFile marker(workingFolder() + u"0.rcv"_s);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.close();
        QFile damaged(workingFolder() + u"recover.dat"_s);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(c.content);
        damaged.close();

        startProgram(QStringList() << answer(u"Aviso"_s, u"BSim"_s) << u"window Erro"_s
                                   << shot(u"recovery-damaged-"_s + QString::fromLatin1(c.what).replace(u' ', u'-'))
                                   << answer(u"Erro"_s, u"OK"_s) << answer(u"Aviso"_s, u"BNao"_s)
                                   << QStringList{u"window Tessaria Vavevide"_s, u"read ENomeEntidade"_s});
        const QStringList lines = played();
        ASSERT_TRUE(lines.contains(u"done"_s)) << lines.join(u'\n').toStdString();
        const QStringList reads = lines.filter(u"read "_s);
        ASSERT_EQ(reads.size(), 4) << reads.join(u'\n').toStdString();
        EXPECT_EQ(reads[0], u"read LTexto: "_s + kRecoveryQuestion);
        EXPECT_EQ(reads.mid(2), QStringList({u"read LTexto: "_s + kSignInOffer, u"read ENomeEntidade: "_s}));
        // The message says where the damaged file now is: a name of its own in the working folder.
        const QRegularExpression said(
            u"^read qt_msgbox_label: Não foi possível recuperar os dados da sessão interrompida: "_s +
            QRegularExpression::escape(c.reason) + u"\\.\nO ficheiro foi guardado, tal como estava, em \"("_s +
            QRegularExpression::escape(workingFolder()) + u"recover-danificado-[0-9-]+\\.dat)\"\\.$"_s);
        const QRegularExpressionMatch where = said.match(reads[1]);
        ASSERT_TRUE(where.hasMatch()) << reads[1].toStdString();
        EXPECT_EQ(m_app.state(), QProcess::Running);
        // The auto-save writes the clean form, and the damaged file stays as it was beside it.
        EXPECT_TRUE(waitFor([&] { return QJsonDocument::fromJson(recoveryFile()).isObject(); }, kRunDeadlineMs));
        QFile kept(where.captured(1));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);
        killProgram();
    }
}

// A recovery folder whose list file is whole on the outside but announces records it cannot hold (no fields, every
// record count; the memos' file of this kind is 84 bytes): the start recovers the rest, names the list that could
// not be read and where the set now is, keeps that set aside untouched, and runs.
TEST_F(CrashRecovery, DamagedListFileOfTheRecoveryIsKeptAsideAndTheRestComesBack)
{
    // A session that dies once an auto-save holds what was typed.
    startProgram(QStringList() << answer(u"Aviso"_s, u"BSim"_s)
                               << QStringList{u"window Iniciar sessão"_s, u"type EUser "_s + kNif,
                                              u"type EPwd "_s + kPassword, u"click BLoginOK"_s}
                               << answer(u"Aviso"_s, u"BSim"_s) // "Deseja preencher os dados da entidade?"
                               << QStringList{u"window Tessaria Vavevide"_s, u"type EOutrasReferencias "_s + kTyped,
                                              u"key Tab"_s});
    const QStringList first = played();
    ASSERT_TRUE(first.contains(u"done"_s)) << first.join(u'\n').toStdString();
    QByteArray escaped = tv::JsonQuote(kTyped);
    escaped = escaped.mid(1, escaped.size() - 2);
    ASSERT_TRUE(waitFor([&] { return recoveryFile().contains(escaped); }, kRunDeadlineMs))
        << "no auto-save holds the typed text";
    killProgram();

    // Its list file is then whole on the outside but announces records it cannot hold.
    const QByteArray state = recoveryFile();
    const QByteArray damaged = tvtest::fieldlessDataSetFile(u"DSOutros4"_s, 0xFFFFFFFF);
    ASSERT_TRUE(tvtest::writeFile(workingFolder() + u"recover/DSOutros4.dat"_s, damaged));

    startProgram(
        QStringList() << answer(u"Aviso"_s, u"BSim"_s) << QStringList{u"window Aviso"_s, u"read qt_msgbox_label"_s}
                      << shot(u"recovery-damaged-list"_s) << QStringList{u"click OK"_s} << answer(u"Aviso"_s, u"BNao"_s)
                      << QStringList{u"window Tessaria Vavevide"_s, u"read EOutrasReferencias"_s, u"read ENIF"_s});
    const QStringList lines = played();
    ASSERT_TRUE(lines.contains(u"done"_s)) << lines.join(u'\n').toStdString();
    const QStringList reads = lines.filter(u"read "_s);
    ASSERT_EQ(reads.size(), 5) << reads.join(u'\n').toStdString();
    EXPECT_EQ(reads[0], u"read LTexto: "_s + kRecoveryQuestion);
    const QRegularExpression said(
        u"^read qt_msgbox_label: Atenção!\nOs dados foram recuperados, mas as listas seguintes não puderam ser lidas "
        "da pasta \"("_s +
        QRegularExpression::escape(workingFolder()) +
        u"recover-danificado-[0-9-]+)\" e ficam vazias:\n- Apoios não financeiros recebidos no ano anterior "
        "\\(ficheiro danificado\\)$"_s);
    const QRegularExpressionMatch where = said.match(reads[1]);
    ASSERT_TRUE(where.hasMatch()) << reads[1].toStdString();
    EXPECT_EQ(reads.mid(2), QStringList({u"read LTexto: "_s + kSignInOffer, u"read EOutrasReferencias: "_s + kTyped,
                                         u"read ENIF: "_s + kNif}));
    EXPECT_EQ(m_app.state(), QProcess::Running);

    // The set is aside as it was; the auto-save writes the recovered form in the free place.
    QFile kept(where.captured(1) + u"/DSOutros4.dat"_s);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    QFile keptState(where.captured(1) + u".dat"_s);
    ASSERT_TRUE(keptState.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptState.readAll(), state);
    EXPECT_TRUE(waitFor([&] { return recoveryFile().contains(escaped); }, kRunDeadlineMs));
    killProgram();
}

// What a person leaves in the boxes when the program dies: an amount typed with a grouping point ("1.234,5", which
// the box shows as "1,234,5" and cannot read, and refuses without a word), a date typed after a click (first a day
// June does not have: the Tab that leaves it opens the box's message, answered, and the box stays empty) and a
// count still being typed (the focus in its box). The restart recovers the date and the count as typed, brings the
// amount back as its text with the message that names it, and goes on running.
TEST_F(CrashRecovery, WhatTheBoxesShowComesBackAfterAKill)
{
    startProgram(QStringList() << answer(u"Aviso"_s, u"BSim"_s)
                               << QStringList{u"window Iniciar sessão"_s, u"type EUser "_s + kNif,
                                              u"type EPwd "_s + kPassword, u"click BLoginOK"_s}
                               << answer(u"Aviso"_s, u"BSim"_s)
                               << QStringList{u"window Tessaria Vavevide"_s, u"tab TbApoios"_s, u"tab TbApoios2"_s,
                                              u"replace ERec_Quotizacoes1 1.234,5"_s, u"key Tab"_s,
                                              // The amount's refusal is silent: no message stops the user.
                                              u"window Tessaria Vavevide"_s, u"read ERec_Quotizacoes1"_s,
                                              u"tab TbIdentMest"_s, u"tab TbEnt1"_s, u"replace ENoSocios 120"_s,
                                              u"key Tab"_s, u"type EDataUltimaContagem 31/06/2025"_s, u"key Tab"_s,
                                              u"window Erro"_s, u"read qt_msgbox_label"_s, u"click OK"_s,
                                              u"window Tessaria Vavevide"_s, u"read EDataUltimaContagem"_s,
                                              u"type EDataUltimaContagem 15/06/2025"_s, u"key Tab"_s,
                                              u"read EDataUltimaContagem"_s, u"replace ENoTrabAssalTempoInteiro 8"_s,
                                              u"read ENoTrabAssalTempoInteiro"_s}
                               << shot(u"recovery-boxes-1-typed"_s));
    const QStringList first = played();
    ASSERT_TRUE(first.contains(u"done"_s)) << first.join(u'\n').toStdString();
    EXPECT_TRUE(first.contains(u"read ERec_Quotizacoes1: 1,234,5"_s)) << first.join(u'\n').toStdString();
    // The refused date: its message, and the box as empty as before; then the date typed again.
    EXPECT_EQ(first.filter(QRegularExpression(u"^read (qt_msgbox_label|EDataUltimaContagem)"_s)),
              QStringList({u"read qt_msgbox_label: '31/06/2025' não é uma data válida. Escreva o dia, o mês e o ano, "
                           "por exemplo 15/06/2025."_s,
                           u"read EDataUltimaContagem: "_s, u"read EDataUltimaContagem: 15/06/2025"_s}));
    EXPECT_TRUE(first.contains(u"read ENoTrabAssalTempoInteiro: 8"_s)) << first.join(u'\n').toStdString();

    // An auto-save holds what the boxes show, the count still in its box included.
    const auto member = [](const char *name, const QString &text) {
        return '"' + QByteArray(name) + R"(":{"data":)" + tv::JsonQuote(text) + '}';
    };
    ASSERT_TRUE(waitFor(
        [&] {
            const QByteArray saved = recoveryFile();
            return saved.contains(member("ERec_Quotizacoes1", u"1,234,5"_s)) &&
                   saved.contains(member("EDataUltimaContagem", u"15/06/2025"_s)) &&
                   saved.contains(R"("ENoTrabAssalTempoInteiro":{"data":8})");
        },
        kRunDeadlineMs))
        << "no auto-save holds what the boxes show: "
        << QString::fromUtf8(recoveryFile())
               .split(u',')
               .filter(QRegularExpression(u"ERec_Quotizacoes1|EDataUltimaContagem|ENoTrabAssalTempoInteiro"_s))
               .join(u',')
               .toStdString();
    killProgram();

    const QString named = u"Atenção!\nOs dados foram recuperados, mas os montantes seguintes não puderam ser lidos e "
                          "contam como 0 até serem corrigidos:\n- Orçamento para o(s) ano(s) a que se refere a "
                          "candidatura de quotizações (%1): \"1,234,5\""_s.arg(QDate::currentDate().year());
    startProgram(
        QStringList() << answer(u"Aviso"_s, u"BSim"_s) << QStringList{u"window Aviso"_s, u"read qt_msgbox_label"_s}
                      << shot(u"recovery-boxes-2-named"_s) << QStringList{u"click OK"_s}
                      << answer(u"Aviso"_s, u"BNao"_s)
                      << QStringList{u"window Tessaria Vavevide"_s, u"read ERec_Quotizacoes1"_s, u"read ENoSocios"_s,
                                     u"read EDataUltimaContagem"_s, u"read ENoTrabAssalTempoInteiro"_s});
    const QStringList second = played();
    ASSERT_TRUE(second.contains(u"done"_s)) << second.join(u'\n').toStdString();
    EXPECT_EQ(
        second.filter(u"read "_s),
        QStringList({u"read LTexto: "_s + kRecoveryQuestion, u"read qt_msgbox_label: "_s + named,
                     u"read LTexto: "_s + kSignInOffer, u"read ERec_Quotizacoes1: 1,234,5"_s, u"read ENoSocios: 120"_s,
                     u"read EDataUltimaContagem: 15/06/2025"_s, u"read ENoTrabAssalTempoInteiro: 8"_s}));
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// The server goes away while the start's question "Deseja preencher os dados da entidade?" waits: "Sim" fails to
// load the entity, the failure is shown, and the program goes on with the window as it was (it used to end with
// exit code 1).
TEST_F(CrashRecovery, FailureInTheStartsEntityLoadIsShownAndTheProgramGoesOn)
{
    const QString go = m_root.filePath(u"server-stopped"_s);
    startProgram(QStringList() << answer(u"Aviso"_s, u"BSim"_s)
                               << QStringList{u"window Iniciar sessão"_s, u"type EUser "_s + kNif,
                                              u"type EPwd "_s + kPassword, u"click BLoginOK"_s, u"window Aviso"_s,
                                              u"read LTexto"_s, u"wait "_s + go, u"click BSim"_s, u"window Erro"_s}
                               << shot(u"start-load-failed"_s)
                               << QStringList{u"read qt_msgbox_label"_s, u"click OK"_s, u"window Tessaria Vavevide"_s,
                                              u"type EOutrasReferencias depois da falha"_s, u"key Tab"_s,
                                              u"read EOutrasReferencias"_s, u"read LContribuinte"_s});
    ASSERT_TRUE(
        waitFor([&] { return !reportLines().filter(u"read LTexto: Deseja preencher"_s).isEmpty(); }, kRunDeadlineMs))
        << reportLines().join(u'\n').toStdString();
    m_server->stop();
    QFile mark(go);
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();

    const QStringList lines = played();
    ASSERT_TRUE(lines.contains(u"done"_s)) << lines.join(u'\n').toStdString();
    const QStringList error = lines.filter(u"read qt_msgbox_label: "_s);
    ASSERT_EQ(error.size(), 1);
    EXPECT_GT(error[0].size(), QString(u"read qt_msgbox_label: "_s).size()) << "the failure is named";
    EXPECT_TRUE(lines.contains(u"read EOutrasReferencias: depois da falha"_s)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"read LContribuinte: "_s + kNif)) << "the session stays open";
    EXPECT_EQ(m_app.state(), QProcess::Running);
}
