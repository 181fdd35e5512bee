// The entity list: reading a year's entities one call at a time, the radio filters and the count, the pick for the
// main form, and its re-initialisation at each back-office sign-in.
#include "fixture.h"

#include "app/forms.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"
#include "platform/xml/record.h"

#include <QDateTime>

namespace botest {
namespace {

// One seeded entity: its number, its type and whether it has activity in the current year.
struct Entity
{
    QString nif;
    QString tipo;
    bool used;      // signed in during the current year
    bool submitted; // a closed submission for the current year
};

// Before each test, seeds six entities into the server's database, together with their use and
// submission rows.
class EntityList : public BackOfficeTest
{
protected:
    void SetUp() override
    {
        BackOfficeTest::SetUp();
        // The current year from the real clock. All seeded activity is dated relative to it.
        const int ano = QDate::currentDate().year();
        // 15 January of this year at 10:00: the time given to this year's sign-ins and
        // submissions.
        const qint64 inYear = QDateTime(QDate(ano, 1, 15), QTime(10, 0)).toSecsSinceEpoch();
        // 15 June of last year: activity that must not count for the current year.
        const qint64 lastYear = QDateTime(QDate(ano - 1, 6, 15), QTime(10, 0)).toSecsSinceEpoch();
        // Written in another order than the NIFs': the list sorts them.
        for (int i : {5, 2, 0, 4, 1, 3}) {
            const Entity &e = entities[size_t(i)];
            // Names and e-mails are numbered from 1, so entity index i is named "Associação i+1".
            server().createEntity(e.nif, u"Associação %1"_s.arg(i + 1), u"e%1@exemplo.pt"_s.arg(i + 1), e.tipo,
                                  kEntityPwd);
            // A use is a row in utilizacao keyed by the entity's NIF.
            if (e.used)
                exec("INSERT INTO utilizacao (utilizador, quando) VALUES (?, ?)", e.nif, inYear);
            // A submission is a closed row in submissao, opened at inYear and closed one minute
            // later.
            if (e.submitted)
                exec("INSERT INTO submissao (nif, ano, estado, versao, peer, aberta_em, fechada_em) "
                     "VALUES (?, ?, 'fechada', '2.0.1.9', '127.0.0.1', ?, ?)",
                     e.nif, ano, inYear, inYear + 60);
        }
        // F submitted only last year and signed in only last year as well.
        exec("INSERT INTO submissao (nif, ano, estado, versao, peer, aberta_em, fechada_em) "
             "VALUES (?, ?, 'fechada', '2.0.1.9', '127.0.0.1', ?, ?)",
             nif(5), ano - 1, lastYear, lastYear + 60);
        // A last-year sign-in for index 1, which has no use this year. It must show only when last
        // year is read.
        exec("INSERT INTO utilizacao (utilizador, quando) VALUES (?, ?)", nif(1), lastYear);
    }
    // Index into entities, where index 0 holds makeNif(1).
    QString nif(int i) const { return entities[size_t(i)].nif; }
    // The NIFs of the given indexes, in the order given.
    QStringList nifs(std::initializer_list<int> is) const
    {
        QStringList out;
        for (int i : is)
            out << nif(i);
        return out;
    }
    // The NIFs of the rows the grid shows now, top to bottom.
    QStringList listed() const
    {
        QStringList out;
        // Each visible row is a list of cell texts whose first cell is the NIF.
        for (const QStringList &row : FEntidades->VisibleRows())
            out << row.first();
        return out;
    }

    // Indexes 0 to 5 hold makeNif(1) to makeNif(6). The filter cases and the expected lists refer
    // to entities by these indexes.
    const std::vector<Entity> entities = {
        {makeNif(1), u"N"_s, true, true}, {makeNif(2), u"N"_s, false, false}, {makeNif(3), u"E"_s, true, false},
        {makeNif(4), u"E"_s, true, true}, {makeNif(5), u"N"_s, true, true},   {makeNif(6), u"N"_s, true, false},
    };
};

TEST_F(EntityList, ReadsEveryEntityOfTheYearInNifOrderWithItsCount)
{
    signIn(kBO, kBOPwd, 2);
    // After a back-office sign-in, the main form's header shows the signed-in user.
    ASSERT_EQ(main().get<tv::Label>(u"LContribuinte"_s).text(), kBO);
    QStringList rows;
    QString count;
    bool mostrou = false, headerEmptied = false;
    // Everything is sampled while the window is open, because closing resets Mostrou.
    showModal(*FEntidades, [&](tv::Form &) {
        rows = listed();
        count = FEntidades->LTotalRegistos.text();
        mostrou = FEntidades->Mostrou;
        headerEmptied = main().get<tv::Label>(u"LContribuinte"_s).text().isEmpty();
    });
    // The entities were created in the order 5, 2, 0, 4, 1, 3 but are listed sorted by NIF.
    EXPECT_EQ(rows, nifs({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(count, u"Total de registos: 6"_s);
    EXPECT_TRUE(mostrou);
    // Showing the list empties the main form's header.
    EXPECT_TRUE(headerEmptied);
    EXPECT_FALSE(FEntidades->Mostrou); // closing marks the list as not read

    // The row read last is the current one, and its fields came from the record's children.
    const tv::ClientDataSet &ds = FEntidades->CLSEntidades.dataSet();
    // The reading leaves the dataset on the last row it read, index 5.
    EXPECT_EQ(ds.text(u"NIF"_s), nif(5));
    EXPECT_EQ(ds.text(u"NomeEntidade"_s), u"Associação 6"_s);
    EXPECT_EQ(ds.text(u"TipoEntidade"_s), u"N"_s);
    // A last access is a 19-character date and time text. Index 5 has a use this year but no
    // submission, so its last submission is empty.
    EXPECT_EQ(ds.text(u"Ultima_Utilizacao"_s).size(), 19);
    EXPECT_EQ(ds.text(u"Ultima_Submissao"_s), QString());
    // The grid's columns.
    QStringList headers;
    // Each column is written as field, header and width, separated by colons.
    for (const tv::GridColumn &c : FEntidades->Grid1.columns())
        headers << u"%1:%2:%3"_s.arg(c.field, c.header).arg(c.width);
    EXPECT_EQ(headers, (QStringList{u"NIF:NIF:80"_s, u"NomeEntidade:Nome entidade:400"_s,
                                    u"Ultima_Utilizacao:Último acesso:170"_s,
                                    u"Ultima_Submissao:Última submissão:170"_s, u"TipoEntidade:Tipo Entidade:100"_s}));
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(EntityList, RadioFiltersNarrowTheRowsAndTheCountAndThePrintedList)
{
    signIn(kBO, kBOPwd, 2);
    // Each case clicks one selection radio and then one type radio, and then checks the rows, the
    // count and the printout.
    struct Case
    {
        const char16_t *tipo;
        const char16_t *seleccao;
        std::initializer_list<int> rows;
    };
    // Expected rows by index. RBTT takes every type, RBGE only type E and RBN only type N; RBT
    // takes every row, RBSA only rows without a last access and RBSS only rows without a last
    // submission. For example, RBTT with RBSS gives 1, 2 and 5, the entities without a submission
    // this year. The last case shows that the filters can be undone.
    const Case cases[] = {
        {u"RBTT", u"RBT", {0, 1, 2, 3, 4, 5}},
        {u"RBTT", u"RBSA", {1}},
        {u"RBTT", u"RBSS", {1, 2, 5}},
        {u"RBGE", u"RBT", {2, 3}},
        {u"RBGE", u"RBSA", {}},
        {u"RBGE", u"RBSS", {2}},
        {u"RBN", u"RBT", {0, 1, 4, 5}},
        {u"RBN", u"RBSA", {1}},
        {u"RBN", u"RBSS", {1, 5}},
        {u"RBTT", u"RBT", {0, 1, 2, 3, 4, 5}},
    };
    showModal(*FEntidades, [&](tv::Form &) {
        for (const Case &c : cases) {
            FEntidades->get<tv::RadioButton>(QString::fromUtf16(c.seleccao)).userClick();
            FEntidades->get<tv::RadioButton>(QString::fromUtf16(c.tipo)).userClick();
            const QStringList want = nifs(c.rows);
            SCOPED_TRACE(want.join(u","_s).toStdString());
            EXPECT_EQ(listed(), want);
            EXPECT_EQ(FEntidades->LTotalRegistos.text(), u"Total de registos: %1"_s.arg(want.size()));
            // "Imprime" previews the same rows, in the same order, under the report's column heads.
            m_dlg.previews.clear();
            // Button2, "Imprime", records exactly one print preview in m_dlg.previews.
            click(FEntidades->Button2);
            ASSERT_EQ(m_dlg.previews.size(), 1u);
            const QString text = m_dlg.previews.front().pageTexts.join(u"\n"_s);
            EXPECT_EQ(m_dlg.previews.front().title, u"Entidades"_s);
            for (const char *head : {"NIF", "Nome", "Última utilização", "Última submissão", "Tipo"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(head))) << head;
            // at holds the position of the NIF found last, so each wanted NIF must appear further
            // down the preview text than the one before it.
            qsizetype at = 0;
            for (int i = 0; i < int(entities.size()); ++i) {
                const qsizetype pos = text.indexOf(nif(i));
                // Entities that are filtered out must not appear anywhere in the printout.
                if (!want.contains(nif(i))) {
                    EXPECT_EQ(pos, -1) << nif(i).toStdString();
                    continue;
                }
                EXPECT_GT(pos, at) << nif(i).toStdString(); // in NIF order
                at = pos;
                EXPECT_TRUE(text.contains(u"Associação %1"_s.arg(i + 1)));
            }
        }
    });
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u" | "_s).toStdString();
}

TEST_F(EntityList, ThePrintedListIsOneLandscapePageTemplateOverTheDataset)
{
    // No sign-in is needed here, because only the report's layout is inspected.
    const tv::report::Report &r = FEntidades->frxReport1;
    ASSERT_EQ(r.pageCount(), 1);
    const tv::report::Page &p = *r.page(1);
    // A4 landscape in millimetres, 297 by 210, with 10 mm margins on every side.
    EXPECT_EQ(p.paperSize, QSizeF(297, 210));
    EXPECT_EQ(p.margins, QMarginsF(10, 10, 10, 10));
    // A header band for the captions and a master-data band for the rows, each 5 high.
    ASSERT_EQ(p.bands().size(), 2u);
    EXPECT_EQ(p.bands()[0]->type(), tv::report::BandType::Header);
    EXPECT_EQ(p.bands()[0]->height(), 5);
    EXPECT_EQ(p.bands()[1]->type(), tv::report::BandType::MasterData);
    EXPECT_EQ(p.bands()[1]->height(), 5);
    // The data band reads the same dataset the grid shows.
    EXPECT_EQ(r.dataSet(p.bands()[1]->dataSet), &FEntidades->CLSEntidades.dataSet());
    struct Col
    {
        const char *caption;
        double left, width;
    };
    // Left edge and width of each column. Each column starts a little past the previous one; for
    // example, NIF ends at 5 + 19 = 24 and Nome starts at 26.
    const Col cols[] = {{"NIF", 5, 19},
                        {"Nome", 26, 106},
                        {"Última utilização", 133, 63},
                        {"Última submissão", 197, 63},
                        {"Tipo", 261, 12}};
    const QStringList fields = {u"NIF"_s, u"NomeEntidade"_s, u"Ultima_Utilizacao"_s, u"Ultima_Submissao"_s,
                                u"TipoEntidade"_s};
    // Caption i and cell i share the same bounds, so each value sits under its heading.
    for (int i = 0; i < 5; ++i) {
        auto *head = dynamic_cast<tv::report::Memo *>(p.bands()[0]->objects().at(size_t(i)).get());
        auto *cell = dynamic_cast<tv::report::Memo *>(p.bands()[1]->objects().at(size_t(i)).get());
        ASSERT_TRUE(head && cell);
        EXPECT_EQ(head->text(), QString::fromUtf8(cols[i].caption));
        EXPECT_EQ(head->bounds(), QRectF(cols[i].left, 0, cols[i].width, 5));
        EXPECT_EQ(head->font.size, 10);
        EXPECT_EQ(cell->bounds(), head->bounds());
        EXPECT_EQ(cell->dataField, fields[i]);
    }
}

TEST_F(EntityList, AnotherYearIsReadAtOnceWithTheFiltersBackToAll)
{
    signIn(kBO, kBOPwd, 2);
    const int ano = QDate::currentDate().year();
    QStringList submittedLastYear, usedLastYear;
    bool todas = false, todos = false;
    showModal(*FEntidades, [&](tv::Form &) {
        // Type N without submissions is selected before the year changes, to show that changing
        // the year resets both radios to all.
        FEntidades->RBN.userClick();
        FEntidades->RBSS.userClick();
        // One item up the year list is last year. Changing it reads that year at once, without
        // reopening the window.
        FEntidades->CBAno.setItemIndex(FEntidades->CBAno.itemIndex() - 1);
        todas = FEntidades->RBTT.checked();
        todos = FEntidades->RBT.checked();
        const tv::ClientDataSet &ds = FEntidades->CLSEntidades.dataSet();
        // Collects last year's rows that have a last submission or a last access. Only index 5
        // submitted last year, and only index 1 signed in last year.
        for (int r = 0; r < ds.recordCount(); ++r) {
            if (!ds.textAt(r, ds.fieldIndex(u"Ultima_Submissao"_s)).isEmpty())
                submittedLastYear << ds.textAt(r, 0);
            if (!ds.textAt(r, ds.fieldIndex(u"Ultima_Utilizacao"_s)).isEmpty())
                usedLastYear << ds.textAt(r, 0);
        }
        // All six entities are listed for last year as well.
        EXPECT_EQ(FEntidades->LTotalRegistos.text(), u"Total de registos: 6"_s);
        // "Seleciona" hands that year to the main form.
        click(FEntidades->Button1);
    });
    EXPECT_TRUE(todas);
    EXPECT_TRUE(todos);
    EXPECT_EQ(submittedLastYear, nifs({5}));
    EXPECT_EQ(usedLastYear, nifs({1}));
    EXPECT_EQ(main().vAno, ano - 1);
    EXPECT_EQ(main().get<tv::Label>(u"LContribuinte"_s).text(), nif(5)); // the row read last
}

TEST_F(EntityList, SelecionaWritesTheCurrentRowAndNothingWhenNoRowIsShown)
{
    signIn(kBO, kBOPwd, 2);
    // A year other than today's, so the test can see whether a failed pick changes it.
    main().vAno = 2019;
    bool stillOpen = false;
    showModal(*FEntidades, [&](tv::Form &) {
        FEntidades->RBGE.userClick();
        FEntidades->RBSA.userClick(); // hides every row
        // Seleciona with no visible row shows one error, keeps the window open and hands nothing
        // over.
        click(FEntidades->Button1);
        stillOpen = FEntidades->visible();
    });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(m_dlg.shown.front().kind, tv::MessageKind::Error);
    EXPECT_EQ(main().get<tv::Label>(u"LContribuinte"_s).text(), QString());
    EXPECT_EQ(main().vAno, 2019);

    // Closing without a pick leaves the header empty and the year as it was.
    showModal(*FEntidades, [&](tv::Form &) {});
    EXPECT_EQ(main().get<tv::Label>(u"LContribuinte"_s).text(), QString());
    EXPECT_EQ(main().vAno, 2019);

    // The row chosen in the grid is the one handed over.
    showModal(*FEntidades, [&](tv::Form &) {
        tv::ClientDataSet &ds = FEntidades->CLSEntidades.dataSet();
        ds.setRecNo(3);
        // The NIF handed over is nif(2), the third entity in NIF order.
        FEntidades->Grid1.userSelectRow(2);
        click(FEntidades->Button1);
    });
    EXPECT_EQ(main().get<tv::Label>(u"LContribuinte"_s).text(), nif(2));
    // Picking a row also sets vAno to the year selected in the list, today's year by default,
    // replacing 2019.
    EXPECT_EQ(main().vAno, QDate::currentDate().year());
}

TEST_F(EntityList, WithoutABackOfficeSessionTheReadingFailsSilently)
{
    // Without a sign-in the read produces an empty dataset, leaves Mostrou false and shows no
    // message.
    showModal(*FEntidades, [&](tv::Form &) {
        EXPECT_EQ(FEntidades->CLSEntidades.dataSet().recordCount(), 0);
        EXPECT_FALSE(FEntidades->Mostrou);
    });
    EXPECT_TRUE(shown().isEmpty());
}

// ---- scripted answers: a server that fails or misbehaves on cue

class EntityListScripted : public BackOfficeTest
{
protected:
    // Answers the entities of the list in order, whatever the cursor; "" after the last. failAt: the call (1-based)
    // that fails.
    void serve(const QStringList &order, int failAt = 0)
    {
        // order and failAt are captured by value, so the script still holds them after serve
        // returns.
        script([order, failAt, this](const Call &c) {
            // Any other operation is answered with a fault, so a stray call shows up as a failure.
            if (c.operation != u"LeEntidadeSeq"_s)
                throw tv::ServiceError(u"inesperado: "_s + c.operation, tv::ServiceError::Kind::Fault);
            // The count includes the call being answered, so n is 1 on the first call and picks
            // order[n - 1].
            const int n = callsOf(u"LeEntidadeSeq"_s);
            if (n == failAt)
                throw tv::ServiceError(u"Erro de rede"_s, tv::ServiceError::Kind::Transport);
            // Past the end of order the answer is empty, which ends the reading.
            if (n > order.size())
                return tv::service::textAnswer(QString());
            tv::xml::RecordWriter w(u"entidade");
            w.add(u"nif", order[n - 1]).add(u"nomeentidade", u"Nome "_s + order[n - 1]);
            w.add(u"ultima_utilizacao", QString()).add(u"ultima_submissao", QString()).add(u"tipoentidade", u"N"_s);
            return tv::service::textAnswer(w.text());
        });
    }
    QStringList rows() const
    {
        QStringList out;
        for (const QStringList &r : FEntidades->VisibleRows())
            out << r.first();
        return out;
    }
};

TEST_F(EntityListScripted, TheCursorIsThePostedNifAndTheYearTheSelectedOne)
{
    serve({u"111111111"_s, u"222222222"_s, u"333333333"_s});
    // Selecting the 2020 item reads that year at once, even though the window is not shown.
    FEntidades->CBAno.setItemIndex(FEntidades->CBAno.items().indexOf(u"2020"_s));
    // Three answered entities plus the empty answer that ends the reading make four calls.
    ASSERT_EQ(calls.size(), 4u);
    // The first call posts an empty NIF, and each later call posts the NIF answered just before
    // it.
    const QString cursors[] = {QString(), u"111111111"_s, u"222222222"_s, u"333333333"_s};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].params.at(u"NIF"_s), cursors[i]);
        EXPECT_EQ(calls[i].params.at(u"ANO"_s), u"2020"_s);
        // Parameter types: NIF as a string and ANO as an int.
        EXPECT_EQ(calls[i].types, (QStringList{u"string"_s, u"int"_s}));
    }
    EXPECT_EQ(FEntidades->LTotalRegistos.text(), u"Total de registos: 3"_s);
    EXPECT_TRUE(FEntidades->Mostrou);
}

TEST_F(EntityListScripted, AFailureKeepsTheRowsReadAndTheNextShowingReadsAgain)
{
    // The fifth call fails with a transport error after four entities have been read.
    serve({u"111111111"_s, u"222222222"_s, u"333333333"_s, u"444444444"_s, u"555555555"_s}, 5);
    FEntidades->LTotalRegistos.setText(u"antes"_s);
    showModal(*FEntidades, [&](tv::Form &) {
        EXPECT_EQ(rows().size(), 4);
        // A failed reading keeps the four rows read so far but leaves the count label and Mostrou
        // unchanged, and shows no message.
        EXPECT_EQ(FEntidades->LTotalRegistos.text(), u"antes"_s);
        EXPECT_FALSE(FEntidades->Mostrou);
    });
    EXPECT_TRUE(shown().isEmpty());
    // Clears the recorded calls and scripts a working server for the next showing.
    calls.clear();
    serve({u"111111111"_s, u"222222222"_s});
    showModal(*FEntidades, [&](tv::Form &) {
        EXPECT_EQ(rows(), (QStringList{u"111111111"_s, u"222222222"_s}));
        EXPECT_EQ(FEntidades->LTotalRegistos.text(), u"Total de registos: 2"_s);
    });
    // The next showing starts over from an empty cursor instead of resuming.
    EXPECT_EQ(calls.front().params.at(u"NIF"_s), QString());
}

TEST_F(EntityListScripted, ANifAnsweredTwiceEndsTheReadingAndRowsAreSorted)
{
    // A cursor that does not advance: the same entity again, then again.
    serve({u"333333333"_s, u"111111111"_s, u"222222222"_s, u"111111111"_s, u"111111111"_s});
    showModal(*FEntidades, [&](tv::Form &) {
        // The repeated 111111111 on the fourth call ends the reading, and the three distinct NIFs
        // are shown sorted.
        EXPECT_EQ(rows(), (QStringList{u"111111111"_s, u"222222222"_s, u"333333333"_s}));
        EXPECT_EQ(FEntidades->LTotalRegistos.text(), u"Total de registos: 3"_s);
        EXPECT_TRUE(FEntidades->Mostrou);
    });
    // Four calls in total: the fifth answer is never asked for.
    EXPECT_EQ(callsOf(u"LeEntidadeSeq"_s), 4);
}

TEST_F(EntityListScripted, ATypeOtherThanEOrNIsListedOnlyUnderTodas)
{
    script([this](const Call &) {
        const int n = callsOf(u"LeEntidadeSeq"_s);
        if (n > 3)
            return tv::service::textAnswer(QString());
        const QString tipos[] = {u"E"_s, u"N"_s, u"X"_s};
        tv::xml::RecordWriter w(u"entidade");
        // Each NIF is the call number padded to nine digits, such as 000000001, and the types E, N
        // and X come in turn.
        w.add(u"nif", u"%1"_s.arg(n, 9, 10, QLatin1Char('0'))).add(u"tipoentidade", tipos[n - 1]);
        return tv::service::textAnswer(w.text()); // no last access or submission elements: empty texts
    });
    showModal(*FEntidades, [&](tv::Form &) {
        EXPECT_EQ(rows().size(), 3);
        // RBSA keeps all three rows, since none of them has a last access.
        FEntidades->RBSA.userClick(); // every row lacks a last access
        EXPECT_EQ(rows().size(), 3);
        FEntidades->RBGE.userClick();
        // Under RBGE only type E is listed and under RBN only type N, so the X entity appears only
        // under RBTT.
        EXPECT_EQ(rows(), QStringList{u"000000001"_s});
        FEntidades->RBN.userClick();
        EXPECT_EQ(rows(), QStringList{u"000000002"_s});
        FEntidades->RBTT.userClick();
        EXPECT_EQ(rows().size(), 3);
    });
}

TEST_F(EntityListScripted, ReInitialisationKeepsTheYearsOnceAndReadsOnlyWhenShown)
{
    serve({u"111111111"_s});
    const int ano = QDate::currentDate().year();
    // Index 0 is 2017, so this reads that year. The calls are then cleared to see what
    // re-initialisation does.
    FEntidades->CBAno.setItemIndex(0); // a reading of 2017
    calls.clear();
    // FormCreate runs three times, as at repeated sign-ins, and the year list must not grow.
    for (int i = 0; i < 3; ++i)
        FEntidades->FormCreate(main());
    // The list runs from 2017 and has at least 14 items, which covers 2017 to 2030. A later year
    // makes it longer, for example 15 items in 2031.
    EXPECT_EQ(FEntidades->CBAno.count(), std::max(14, ano - 2017 + 1));
    EXPECT_EQ(FEntidades->CBAno.items().first(), u"2017"_s);
    QStringList years = FEntidades->CBAno.items();
    EXPECT_EQ(years.removeDuplicates(), 0);
    // Re-initialisation selects today's year again and marks the list as not read, without reading
    // it.
    EXPECT_EQ(FEntidades->CBAno.selectedText(), QString::number(ano));
    EXPECT_FALSE(FEntidades->Mostrou);
    EXPECT_TRUE(calls.empty());
    // Only showing the window starts the reading, and it reads today's year.
    showModal(*FEntidades, [&](tv::Form &) {});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().params.at(u"ANO"_s), QString::number(ano));
}

TEST_F(EntityListScripted, TheProgramStartReadsNoEntity)
{
    // Rebuilds the application and its forms from scratch, as at program start, with the scripted
    // server in place.
    tv::app().reset();
    serve({u"111111111"_s});
    RegisterForms(tv::app());
    tv::app().createForms();
    // Points the fixture's main() at the newly created tabbed form.
    m_main = TabbedForm;
    EXPECT_EQ(callsOf(u"LeEntidadeSeq"_s), 0);
    EXPECT_EQ(FEntidades->CBAno.selectedText(), QString::number(QDate::currentDate().year()));
}

TEST_F(EntityListScripted, AYearBeyondTheListIsAddedAndSelected)
{
    // A fixed clock in 2033, past 2030, where the fixed 14-item list ends.
    tv::env().setFixedNow(QDateTime(QDate(2033, 2, 1), QTime(9, 0)));
    tv::app().reset();
    serve({});
    RegisterForms(tv::app());
    tv::app().createForms();
    m_main = TabbedForm;
    // 2017 to 2033 makes 17 items, and the last one, the current year, is selected.
    EXPECT_EQ(FEntidades->CBAno.count(), 17);
    EXPECT_EQ(FEntidades->CBAno.items().last(), u"2033"_s);
    EXPECT_EQ(FEntidades->CBAno.selectedText(), u"2033"_s);
}

} // namespace
} // namespace botest
