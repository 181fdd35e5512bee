#pragma once
// The back office's entity list "Entidades": every entity the data service answers for a year, with its last
// access, last submission and type, narrowed by two radio filters, counted and printed; "Seleciona" hands the
// chosen entity's tax number and the year to the main form.
#include "platform/report/report.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"

class TFEntidades : public tv::Form
{
public:
    TFEntidades();

    tv::Grid &Grid1;
    tv::Container &Panel1;
    tv::Label &Label1;
    tv::ComboBox &CBAno;
    tv::Container &GroupBox1;
    tv::Label &LGroupBox1;
    tv::RadioButton &RBTT;
    tv::RadioButton &RBGE;
    tv::RadioButton &RBN;
    tv::Container &GroupBox2;
    tv::Label &LGroupBox2;
    tv::RadioButton &RBT;
    tv::RadioButton &RBSA;
    tv::RadioButton &RBSS;
    tv::Button &Button2;
    tv::Label &LTotalRegistos;
    tv::Button &Button1;
    tv::DataSetComponent &CLSEntidades;
    tv::NonVisual &XMLDocument1;

    // The printed list: one A4 landscape page of a header band and a data band over `frxDBDataset1`, which is
    // `CLSEntidades` as it stands (the rows passing the filter, in NIF order).
    tv::report::Report frxReport1;

    // The list has been read completely since the window was last hidden or re-initialised.
    bool Mostrou = false;

    void FormCreate(tv::Form &Sender);
    void FormShow(tv::Form &Sender);
    void FormHide(tv::Form &Sender);
    void MostraEntidades();
    void filtros();
    void CBAnoChange(tv::Component &Sender);
    void RBSAChange(tv::Component &Sender);
    void RBSSChange(tv::Component &Sender);
    void RBTChange(tv::Component &Sender);
    void Button1Click(tv::Component &Sender);
    void Button2Click(tv::Component &Sender);

    // The rows the grid shows now, top to bottom (NIF, name, last access, last submission, type).
    QList<QStringList> VisibleRows() const;

private:
    void BuildReport();
    void chooseYear(int index);
    int m_yearRead = -1; // the year whose rows the list holds
};

extern TFEntidades *FEntidades;
