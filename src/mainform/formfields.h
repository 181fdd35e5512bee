#pragma once
// The main form's fields that are not components and that the other forms read and write (the session, the year,
// the yes/no answer, the validation state). TTabbedForm carries them as its own; its concerns reach them through
// their Concern base.
#include <QString>
#include <QtGlobal>

namespace mainform {

struct FormFields
{
    qint16 vAno = 0;               // first year of the application
    qint16 TipoUser = 0;           // 0 entity user (also signed out), 2 back office, 3 administrator
    QString cTipoEntidade;         // "E": manages a municipal cultural facility, else "N"
    bool cSessaoIniciada = false;  // a session is open
    bool vSim = false;             // answer of the yes/no box
    qint32 NumMaxAnexos = 0;       // files allowed in ListBox14 (service settings)
    qint32 TamanhoMaxAnexosMb = 0; // total size of the files a submission may send, in Mb (0: not known)
    qint32 Origem = 0;             // 1 while the submission receipt is printed
    QString versao;                // the program's version, four numbers joined by points
    QString vPermiteSubmissao;     // "N" not validated, "E" errors found, "S" submission allowed
    bool Abriu = false;            // the window has been activated once
    bool uBO = false;              // back-office mode
    bool vNaoAvisa = false;        // validation and submission stay quiet
    QString User;                  // user name of the last sign-in
};

} // namespace mainform
