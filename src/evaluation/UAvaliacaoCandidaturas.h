#pragma once
// The evaluation grid form: the general grid, eleven specific grids (at most one shown) and the final
// classification of one entity's application for one year. Its components are built from the grid table
// (grids.h) and found by name; their Tag tells the code their role (1: points, weights, scale labels and edit
// images; 2: weight totals; 0: scores and score totals).
#include "platform/ui/form.h"

#include <QHash>
#include <array>
#include <memory>

namespace tv::report {
class Report;
}
namespace eval {
struct Grid;
}

// A points box: the points rule reads what the user typed, before the box clamped it to its maximum, so that it can
// refuse points above the scale.
class TPointsBox : public tv::NumberBox
{
public:
    using tv::NumberBox::NumberBox;
    // The points as the user typed them, before the box's range clamped them (the shown text when nothing was typed
    // since code set the box).
    QString textAtExit() const { return typedText().isNull() ? text() : typedText(); }
    void clearExit() { forgetTyped(); }
};

class TFAvaliacaoCandidaturas : public tv::Form
{
    // Made before the components so that frxReport1 can refer to it.
    std::unique_ptr<tv::report::Report> m_report;

public:
    TFAvaliacaoCandidaturas();
    ~TFAvaliacaoCandidaturas() override;

    // ---- Fields written by the command that opens the form and read by the editor and the report ----
    QString TipoEntidade;        // modality letter M, D, E, T, A, P, C, O
    QString DesTipoEntidade;     // modality caption
    QString TipoCandidatura;     // entity kind, "E" or "N"
    QString vChaveTpEntidade;    // grid code AM ... OA
    QString vChaveTpCandidatura; // "SGE" or "CGE"
    QString vEscala;             // maximum N of the scale as decimal text

    // ---- Components named by the code ----
    tv::Container &ToolBar1;
    tv::TabControl &TabControl2;
    tv::Label &Label6;
    tv::Label &LCabMapa;
    tv::Label &LIdentAssoc;
    tv::Label &LRefEntidade;
    tv::Label &LANO1;
    tv::Label &LContribuinte;
    tv::Label &LEntidade;
    tv::Label &LTipoCandidatura;
    tv::Image &Image13;
    tv::Image &Img2;
    tv::Image &Image1;
    tv::Image &Image17;
    tv::FileDialog &SDGrava;

    // The report template with its objects; it lives as long as the form.
    tv::report::Report &frxReport1;

    // ---- Scoring and display ----
    void Calcula_TBCGA();
    void Calcula_TBCEA_AM_SGE();
    void Calcula_TBCEA_AM_CGE();
    void Calcula_TBCEA_AD_SGE();
    void Calcula_TBCEA_EF_SGE();
    void Calcula_TBCEA_AT_SGE();
    void Calcula_TBCEA_AT_CGE();
    void Calcula_TBCEA_CA_SGE();
    void Calcula_TBCEA_PV_SGE();
    void Calcula_TBCEA_PV_CGE();
    void Calcula_TBCEA_CR_SGE();
    void Calcula_TBCEA_OA_SGE();
    void Calcula_TBCF();
    void ForcaCalculos();
    void FormataCamposValores();
    void RepoeCampos();

    void ECGPontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_AM_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_AM_CGE_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_AD_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_EF_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_AT_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_AT_CGE_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_CA_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_PV_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_PV_CGE_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_CR_PontAtrib_AlinieExit(tv::Component *Sender);
    void ECEA_OA_PontAtrib_AlinieExit(tv::Component *Sender);

    // ---- Loading and saving ----
    void FormShow(tv::Form &Sender);
    void SoLeituraGrelhasAvaliacao(bool Sim);
    void LeGrelhas(const QString &Alinea);
    void GravaClick(tv::Component *Sender = nullptr);
    void FormClose(tv::Form &Sender, tv::CloseAction &Action);
    void Image17Click(tv::Component *Sender = nullptr);

    // ---- Item editor and report ----
    void B_AlineClick(tv::Component *Sender);
    void ImprimeClick(tv::Component *Sender);

    // The scale N as a whole number of at least 1; tv::Error when the form has none.
    int scale() const;
    // Whether the form was shown in the editable view at its last opening.
    bool editable() const { return m_editable; }
    // Whether an item of the last opening could not be read from the data service (nothing is offered for
    // saving then, so that a partly read evaluation never overwrites the saved one).
    bool loadFailed() const { return m_loadFailed; }
    // The unrounded weight total and score total of a grid (index in eval::grids()) and of the final rows.
    double gridWeightTotal(int grid) const { return m_weightTotals.at(std::size_t(grid)); }
    double gridScoreTotal(int grid) const { return m_scoreTotals.at(std::size_t(grid)); }
    double finalScore() const { return m_final; }
    // Whether the grid is open with points that differ from those read at its opening or saved since.
    bool HasUnsavedScores() const;
    // Closes the grid without offering to save its points (the user has let them go).
    void CloseWithoutSaving();

private:
    void build();
    void buildGrid(const eval::Grid &g, tv::TabItem &tab);
    void buildFinalTab(tv::TabItem &tab);
    void computeGrid(int grid);
    void pointsExit(int grid, tv::Component *Sender);
    bool counted(const eval::Grid &g, int item) const;
    void setNumber(tv::Edit &e, double v);
    void saveScores();
    QStringList currentPoints() const;

    QString vChaveCGA;
    QString vChaveCEA;
    QString vChave;
    quint16 ano = 0;
    quint16 dia = 0;
    quint16 mes = 0;

    bool m_editable = false;
    bool m_loadFailed = false;
    QString m_loadError;
    QStringList m_savedPoints; // the points as read at the opening or saved since
    bool m_closingUnsaved = false;
    std::array<double, 12> m_weightTotals{};
    std::array<double, 12> m_scoreTotals{};
    double m_final = 0;
    // The unrounded number behind each score and total box, while the box still shows it.
    QHash<const tv::Edit *, double> m_numbers;
};

extern TFAvaliacaoCandidaturas *FAvaliacaoCandidaturas;
