#pragma once
// The editor of one evaluation grid item's configuration (description, weight, legend), shared by every entity
// of the item's modality and kind. Shown modelessly over the evaluation grid form.
#include "platform/ui/form.h"

class TFConfGrelhasAvaliacao : public tv::Form
{
public:
    TFConfGrelhasAvaliacao();

    // The item, set by the evaluation form before the editor is shown.
    QString alinea;    // "Alinea a)"
    QString TabAlinea; // "A"
    QString Criterio;  // "CGA" or "CEA"
    QString vTab;      // the grid's caption
    QString ChaveTpEntidade;
    QString ChaveTpCandidatura;
    QString Chave; // the item's key

    tv::Container &Panel1;
    tv::Label &LIdentEntCand;
    tv::Label &Label1;
    tv::NumberBox &EFatorPond;
    tv::Label &Label2;
    tv::Edit &EDescAlinea;
    tv::Label &Label3;
    tv::Memo &MLegendaAvaliacao;
    tv::Button &BCGCancela;
    tv::Button &BCGOK;

    void FormShow(tv::Form &Sender);
    void BCGOKClick(tv::Component *Sender = nullptr);
    void BCGCancelaClick(tv::Component *Sender = nullptr);
    void FormClose(tv::Form &Sender, tv::CloseAction &Action);
};

extern TFConfGrelhasAvaliacao *FConfGrelhasAvaliacao;
