// The settings window: the two periods of today's year and the nine service settings, read on opening and written
// by "OK" exactly as shown, and the two views.
#include "fixture.h"

#include "platform/xml/record.h"

#include <QDateTime>

namespace botest {
namespace {

// Fixture for the settings window, whose helpers read the periods and the settings back through
// tv::GetIKZQData() so that each test can compare what the window wrote with what the service now
// holds.
class Settings : public BackOfficeTest
{
protected:
    // The window works on the calendar year of today's date even when the main form works on
    // another year, so every date built in these tests uses this year.
    static int year() { return QDate::currentDate().year(); }
    // Seconds since the epoch of a local date and time in the current year. For example, at(6, 1,
    // 9, 0) is 1 June at 09:00:00, which the window must show as DTIS 1 June and TMIS "09:00:00".
    static qint64 at(int month, int day, int h, int m, int s = 0)
    {
        return QDateTime(QDate(year(), month, day), QTime(h, m, s)).toSecsSinceEpoch();
    }
    // The period as the service answers it.
    static QString period(const QString &tipo, int ano = 0)
    {
        // A year of 0 stands for the current year, so the same helper can read today's period and,
        // with an explicit 2019, a year that must stay empty.
        return tv::GetIKZQData()->lePrazos(ano ? ano : year(), tipo);
    }
    static QString setting(const char16_t *name)
    {
        // Parses the record answered by leConfiguracoes and returns one child's text. Names are
        // the lower-case element names, such as mail_notificacao or mail_admin.
        return tv::xml::Record::parse(tv::GetIKZQData()->leConfiguracoes())->text(QStringView(name));
    }
    void storeSettings()
    {
        // Stores the nine settings with a notification address padded by spaces, so the opening
        // test can check that it is shown and written back trimmed. The last three values (40, 7,
        // 10) are the maximum size, the attachment count and the evaluation scale, and an empty
        // answer means the insert succeeded.
        ASSERT_EQ(tv::GetIKZQData()->InserirConfiguracoes(u" erros@camara.pt "_s, u"admin@camara.pt"_s,
                                                          u"Documentos|*.pdf;*.jpg"_s, u"2.0.1.9"_s, u"2.0.1.8"_s,
                                                          u"501234567;bo1"_s, 40, 7, 10),
                  QString());
    }
    // Opens the window and plays the user's part; answers whether it stayed open.
    bool open(const std::function<void(TFConfiguracoes &)> &play)
    {
        // Visibility is read inside the callback, right after the user's part has run, because
        // that is when a click on OK has either closed the window or left it open.
        bool stayed = false;
        showModal(*FConfiguracoes, [&](tv::Form &) {
            play(*FConfiguracoes);
            stayed = FConfiguracoes->visible();
        });
        return stayed;
    }
};

TEST_F(Settings, OpeningShowsWhatIsStoredAndOkWritesItBackWithoutAShift)
{
    signIn(kAdm, kAdmPwd, 3);
    storeSettings();
    // The two periods use different dates and times, and one of them has seconds (10:15:30), so
    // the round trip below shows that dates, hours and seconds all survive unchanged.
    server().server().service().setPeriod(u"N"_s, year(), at(6, 1, 9, 0), at(6, 30, 23, 30));
    server().server().service().setPeriod(u"E"_s, year(), at(5, 2, 10, 15, 30), at(7, 1, 18, 0));
    // The service's own answers are kept as text, so the comparison after OK catches any change to
    // them, even a single second.
    const QString n = period(u"N"_s), e = period(u"E"_s);
    ASSERT_FALSE(n.isEmpty());

    // A period is split into a date picker and a time text for each of its ends, and the numeric
    // settings appear as plain text.
    const bool stayed = open([&](TFConfiguracoes &f) {
        EXPECT_TRUE(f.Loaded());
        EXPECT_EQ(f.DTIS.date(), QDate(year(), 6, 1));
        EXPECT_EQ(f.TMIS.text(), u"09:00:00"_s);
        EXPECT_EQ(f.DTFS.date(), QDate(year(), 6, 30));
        EXPECT_EQ(f.TMFS.text(), u"23:30:00"_s);
        EXPECT_EQ(f.DTIC.date(), QDate(year(), 5, 2));
        EXPECT_EQ(f.TMIC.text(), u"10:15:30"_s);
        EXPECT_EQ(f.DTFC.date(), QDate(year(), 7, 1));
        EXPECT_EQ(f.TMFC.text(), u"18:00:00"_s);
        EXPECT_EQ(f.EMailNot.text(), u"erros@camara.pt"_s);
        EXPECT_EQ(f.ETipoFich.text(), u"Documentos|*.pdf;*.jpg"_s);
        EXPECT_EQ(f.EUVer.text(), u"2.0.1.9"_s);
        EXPECT_EQ(f.EUvpS.text(), u"2.0.1.8"_s);
        EXPECT_EQ(f.Entid_Excep.text(), u"501234567;bo1"_s);
        EXPECT_EQ(f.ETAmMax.text(), u"40"_s);
        EXPECT_EQ(f.ENumMax.text(), u"7"_s);
        EXPECT_EQ(f.EEscalaAvaliacao.text(), u"10"_s);
        click(f.BLoginOK);
    });
    // A valid OK closes the window and shows no message at all.
    EXPECT_FALSE(stayed);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u" | "_s).toStdString();
    EXPECT_EQ(period(u"N"_s), n);
    EXPECT_EQ(period(u"E"_s), e);
    EXPECT_EQ(setting(u"mail_notificacao"), u"erros@camara.pt"_s); // trimmed
    // The administrator's view reads the administrator e-mail and sends it back unchanged.
    EXPECT_EQ(setting(u"mail_admin"), u"admin@camara.pt"_s);

    // Again and again: nothing moves.
    for (int i = 0; i < 2; ++i)
        open([&](TFConfiguracoes &f) { click(f.BLoginOK); });
    // Repeating the round trip catches a change that only builds up over several saves, which a
    // single comparison could miss.
    EXPECT_EQ(period(u"N"_s), n);
    EXPECT_EQ(period(u"E"_s), e);
}

TEST_F(Settings, EditedPeriodsAreStoredToTheSecondForTodaysYear)
{
    signIn(kAdm, kAdmPwd, 3);
    // The main form's year is set away from today's year. The periods below must still go to
    // today's year, and 2019 must get none.
    main().vAno = 2019; // the form works on another year
    open([&](TFConfiguracoes &f) {
        // First opening without stored periods: today and 11:18.
        EXPECT_EQ(f.DTIS.date(), tv::env().today());
        EXPECT_EQ(f.TMIS.text(), u"11:18:00"_s);
        f.DTIS.setDate(QDate(year(), 6, 1));
        // A time typed without seconds, "8:05", must be stored as 08:05:00, as data_inicio shows
        // below.
        type(f.TMIS, u"8:05"_s);
        f.DTFS.setDate(QDate(year(), 6, 30));
        type(f.TMFS, u"23:30:15"_s);
        f.DTIC.setDate(QDate(year(), 6, 2));
        // The E period's times are left as they were, so its start keeps the default 11:18:00 with
        // the new date.
        f.DTFC.setDate(QDate(year(), 7, 2));
        click(f.BLoginOK);
    });
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u" | "_s).toStdString();
    // A period answer is an XML record whose data_inicio and data_fim read as day-month-year
    // followed by hours, minutes and seconds.
    const auto n = tv::xml::Record::parse(period(u"N"_s));
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->text(u"data_inicio"), u"01-06-%1 08:05:00"_s.arg(year()));
    EXPECT_EQ(n->text(u"data_fim"), u"30-06-%1 23:30:15"_s.arg(year()));
    const auto e = tv::xml::Record::parse(period(u"E"_s));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->text(u"data_inicio"), u"02-06-%1 11:18:00"_s.arg(year()));
    // The main form's year, 2019, received no period, so its answer is empty.
    EXPECT_EQ(period(u"N"_s, 2019), QString());
    // The fields keep their values between openings.
    open([&](TFConfiguracoes &f) { EXPECT_EQ(f.TMFS.text(), u"23:30:15"_s); });
}

TEST_F(Settings, TheSuperAdministratorViewFollowsTheSignedInAccount)
{
    // One case per combination of the stored SuperAdminNif, the signed-in user and the header
    // text. The super view is expected only when the setting is non-empty and the signed-in user
    // equals it; the header alone never turns it on.
    struct Case
    {
        QString setting; // SuperAdminNif of the client settings
        QString user;    // signed in (empty: nobody)
        QString header;  // what LContribuinte shows
        bool super;
    };
    const Case cases[] = {
        {kSuper, kSuper, kSuper, true},
        {kSuper, kSuper, makeNif(3), true}, // the entity list overwrote the header
        {kSuper, kAdm, kSuper, false},      // an entity with the reserved number picked by another administrator
        {kSuper, kAdm, kAdm, false},
        {QString(), kAdm, QString(), false}, // no setting, empty header: never a match
        {QString(), QString(), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.setting + u"/"_s + c.user + u"/"_s + c.header).toStdString());
        // The client setting is rewritten before each case, so no case inherits it from the one
        // before.
        writeClientSettings(c.setting);
        // An empty user undoes a sign-in by hand: no session, user type 0 and no user name.
        if (c.user.isEmpty()) {
            main().cSessaoIniciada = false;
            main().TipoUser = 0;
            main().User.clear();
        } else {
            signIn(c.user, c.user == kSuper ? kSuperPwd : kAdmPwd, 3);
        }
        main().get<tv::Label>(u"LContribuinte"_s).setText(c.header);
        open([&](TFConfiguracoes &f) {
            // The two views differ in size: 851 by 628 with the super-administrator controls, and
            // 598 by 422 without them.
            EXPECT_EQ(f.clientWidth(), c.super ? 851 : 598);
            EXPECT_EQ(f.clientHeight(), c.super ? 628 : 422);
            // These five controls are visible and enabled together in the super view, and hidden
            // and disabled together otherwise.
            for (tv::Component *x : std::initializer_list<tv::Component *>{&f.MQuerys, &f.Label13, &f.EMailAdmin,
                                                                           &f.BCpBD, &f.BQueryExecSQL}) {
                EXPECT_EQ(x->visible(), c.super) << x->name().toStdString();
                EXPECT_EQ(x->enabled(), c.super) << x->name().toStdString();
            }
            // The query memo opens empty in either view.
            EXPECT_EQ(f.MQuerys.text(), QString());
        });
    }
}

TEST_F(Settings, AValueThatIsNoNumberStopsOkBeforeAnythingIsSent)
{
    signIn(kAdm, kAdmPwd, 3);
    storeSettings();
    struct Case
    {
        QString field;
        QString text;
        QString message;
    };
    // Each case types one bad value into one field. Two of the values are not integers, one is an
    // integer below the scale's minimum of 1, and one is an hour out of range.
    const Case cases[] = {
        {u"EEscalaAvaliacao"_s, u"x5"_s, u"Ocorreu um erro ao gravar: 'x5' is not a valid integer value"_s},
        {u"ENumMax"_s, QString(), u"Ocorreu um erro ao gravar: '' is not a valid integer value"_s},
        {u"EEscalaAvaliacao"_s, u"0"_s, u"Ocorreu um erro ao gravar: a escala de avaliação tem de ser pelo menos 1"_s},
        {u"TMFC"_s, u"25:00"_s, u"Ocorreu um erro ao gravar: '25:00' is not a valid time"_s},
    };
    for (const Case &c : cases) {
        // Empties the recorded messages, so shown() holds only this case's message.
        m_dlg.clear();
        const bool stayed = open([&](TFConfiguracoes &f) {
            // The notification address is changed as well. Finding the stored address unchanged
            // afterwards proves that nothing was sent, not just that the bad field was skipped.
            type(f.EMailNot, u"mudado@camara.pt"_s);
            type(f.get<tv::Edit>(c.field), c.text);
            click(f.BLoginOK);
            // A failed OK leaves the typed text in the field instead of resetting it.
            EXPECT_EQ(f.get<tv::Edit>(c.field).text(), c.text); // as typed
        });
        EXPECT_TRUE(stayed);
        EXPECT_EQ(shown(), QStringList{c.message});
        EXPECT_EQ(setting(u"mail_notificacao"), u"erros@camara.pt"_s);
        // No period was written either: none was set up in this test, and OK stopped before any
        // write.
        EXPECT_EQ(period(u"N"_s), QString());
    }
}

TEST_F(Settings, CancelAndTheCloseBoxStoreNothingAndEmptyTheQueryMemo)
{
    signIn(kSuper, kSuperPwd, 3);
    storeSettings();
    // Both ways of leaving are covered: the Cancel button and closing the window directly.
    for (bool viaCancel : {true, false}) {
        open([&](TFConfiguracoes &f) {
            type(f.EMailNot, u"mudado@camara.pt"_s);
            // The memo is filled so that its emptiness, checked after the window is gone, shows
            // that leaving cleared it.
            f.MQuerys.setText(u"SELECT 1"_s);
            if (viaCancel)
                click(f.BLoginCancela);
            else
                f.close();
        });
        EXPECT_EQ(FConfiguracoes->MQuerys.text(), QString());
        EXPECT_EQ(setting(u"mail_notificacao"), u"erros@camara.pt"_s);
        EXPECT_EQ(period(u"E"_s), QString());
    }
}

// ---- scripted answers

TEST_F(Settings, CallsInTheirOrderAndARefusedPeriodStopsTheSave)
{
    // A scripted settings record whose maximum size, " 50", has a leading space that the field
    // drops when it reads the value.
    const QString settings = tv::xml::RecordWriter(u"configuracoes")
                                 .add(u"mail_notificacao", u"a@b.pt"_s)
                                 .add(u"mail_admin", u"adm@b.pt"_s)
                                 .add(u"tipo_ficheiros", u"Docs|*.pdf"_s)
                                 .add(u"ultima_versao", u"2.0"_s)
                                 .add(u"versao_para_submissao", u"2.0"_s)
                                 .add(u"entid_excep", QString())
                                 .add(u"tamanho_maximo_ficheiros_mb", u" 50"_s)
                                 .add(u"numero_max_anexos", u"5"_s)
                                 .add(u"escala_avaliacao", u"5"_s)
                                 .text();
    // Every call gets an empty text, meaning success, except leConfiguracoes, which gets the
    // record above, and InserirPrazos for type N, which gets an error text.
    script([&](const Call &c) {
        if (c.operation == u"leConfiguracoes"_s)
            return tv::service::textAnswer(settings);
        if (c.operation == u"InserirPrazos"_s && c.params.at(u"Tipo"_s) == u"N"_s)
            return tv::service::textAnswer(u"Erro: a data de fim tem de ser posterior à data de início"_s);
        return tv::service::textAnswer(QString());
    });
    const bool stayed = open([&](TFConfiguracoes &f) {
        EXPECT_EQ(f.ETAmMax.text(), u"50"_s); // as read, through the field's digits filter
        click(f.BLoginOK);
    });
    EXPECT_TRUE(stayed);
    QStringList ops;
    // Each call is named by its operation, followed by ":" and its Tipo when it has one, for
    // example "lePrazos:E".
    for (const Call &c : calls)
        ops << c.operation + (c.params.count(u"Tipo"_s) ? u":"_s + c.params.at(u"Tipo"_s) : QString());
    // Opening reads the E period, then the N period, then the settings. OK writes the settings
    // first and then the N period, and that refusal stops the save before the E period is written.
    EXPECT_EQ(ops, (QStringList{u"lePrazos:E"_s, u"lePrazos:N"_s, u"leConfiguracoes"_s, u"InserirConfiguracoes"_s,
                                u"InserirPrazos:N"_s}));
    EXPECT_EQ(calls[0].params.at(u"ANO"_s), QString::number(year()));
    const Call &conf = calls[3];
    // order lists the parameter names in the order they were sent.
    EXPECT_EQ(conf.order, (QStringList{u"Mail_Notificacao"_s, u"Mail_Admin"_s, u"Tipo_Ficheiros"_s, u"Ultima_Versao"_s,
                                       u"Versao_Para_Submissao"_s, u"Entid_Excep"_s, u"Tamanho_Maximo_Ficheiros_MB"_s,
                                       u"Numero_Max_Anexos"_s, u"Escala_Avaliacao"_s}));
    EXPECT_EQ(conf.params.at(u"Mail_Admin"_s), u"adm@b.pt"_s);
    // The value sent back is the field's "50", not the raw " 50" that was read.
    EXPECT_EQ(conf.params.at(u"Tamanho_Maximo_Ficheiros_MB"_s), u"50"_s);
    EXPECT_EQ(calls[4].order, (QStringList{u"Tipo"_s, u"ANO"_s, u"Data_Inicio"_s, u"Data_Fim"_s}));
    // Data_Inicio is sent with the XML Schema dateTime type.
    EXPECT_EQ(calls[4].types[2], u"dateTime"_s);
    // The service's error text is shown after the save-error prefix, and it is the only message.
    EXPECT_EQ(shown(),
              QStringList{u"Ocorreu um erro ao gravar: Erro: a data de fim tem de ser posterior à data de início"_s});
}

TEST_F(Settings, AReadThatFailedOnOpeningKeepsOkFromWriting)
{
    // leConfiguracoes fails with a service fault, and every other call succeeds.
    script([](const Call &c) -> tv::soap::CallResult {
        if (c.operation == u"leConfiguracoes"_s)
            throw tv::ServiceError(u"Serviço indisponível"_s, tv::ServiceError::Kind::Fault);
        return tv::service::textAnswer(QString());
    });
    const bool stayed = open([&](TFConfiguracoes &f) {
        // Loaded() stays false after a failed read, and OK then writes nothing.
        EXPECT_FALSE(f.Loaded());
        click(f.BLoginOK);
    });
    EXPECT_TRUE(stayed);
    // Two messages appear: the read error on opening, shown as the fault text with a full stop
    // added, and the save error on OK.
    ASSERT_EQ(m_dlg.shown.size(), 2u);
    EXPECT_EQ(m_dlg.shown[0].kind, tv::MessageKind::Error);
    EXPECT_EQ(m_dlg.shown[0].text, u"Serviço indisponível."_s);
    EXPECT_TRUE(m_dlg.shown[1].text.startsWith(u"Ocorreu um erro ao gravar: "_s));
    EXPECT_EQ(callsOf(u"InserirConfiguracoes"_s), 0);
    EXPECT_EQ(callsOf(u"InserirPrazos"_s), 0);
}

} // namespace
} // namespace botest
