#pragma once
// "Configurações": the settings the data service holds for the whole system and the two application periods of
// the current calendar year (kind "E" and kind "N"). The reserved super-administrator also gets the
// administrator e-mail, the database backup and the query console.
#include "platform/ui/form.h"

class TFConfiguracoes : public tv::Form
{
public:
    TFConfiguracoes();

    tv::Label &Label1;
    tv::Edit &EMailNot;
    tv::Label &Label2;
    tv::Edit &ETipoFich;
    tv::Label &Label3;
    tv::Edit &ETAmMax;
    tv::Label &Label4;
    tv::Edit &ENumMax;
    tv::Label &Label5;
    tv::Edit &EEscalaAvaliacao;
    tv::Label &Label6;
    tv::Edit &EUVer;
    tv::Label &Label7;
    tv::Edit &EUvpS;
    tv::Container &GroupBox1;
    tv::Label &LGroupBox1;
    tv::Label &Label8;
    tv::DateEdit &DTIC;
    tv::Edit &TMIC;
    tv::Label &Label9;
    tv::DateEdit &DTFC;
    tv::Edit &TMFC;
    tv::Container &GroupBox2;
    tv::Label &LGroupBox2;
    tv::Label &Label10;
    tv::DateEdit &DTIS;
    tv::Edit &TMIS;
    tv::Label &Label11;
    tv::DateEdit &DTFS;
    tv::Edit &TMFS;
    tv::Label &Label12;
    tv::Edit &Entid_Excep;
    tv::Label &Label13;
    tv::Edit &EMailAdmin;
    tv::Button &BCpBD;
    tv::Button &BQueryExecSQL;
    tv::Memo &MQuerys;
    tv::Container &Panel1;
    tv::Button &BLoginCancela;
    tv::Button &BLoginOK;
    tv::NonVisual &XMLDocument1;

    void FormShow(tv::Form &Sender);
    void FormClose(tv::Form &Sender, tv::CloseAction &Action);
    void BLoginOKClick(tv::Component &Sender);
    void BLoginCancelaClick(tv::Component &Sender);
    void BCpBDClick(tv::Component &Sender);
    void BQueryExecSQLClick(tv::Component &Sender);

    // Whether the last opening read the periods and the settings completely ("OK" writes nothing otherwise).
    bool Loaded() const { return m_loaded; }

private:
    void ReadPeriod(const QString &kind, tv::DateEdit &startDate, tv::Edit &startTime, tv::DateEdit &endDate,
                    tv::Edit &endTime);
    void ReadSettings();
    void PlaceBottomButtons(int width);

    bool m_opened = false; // opened at least once
    bool m_loaded = false;
};

extern TFConfiguracoes *FConfiguracoes;
