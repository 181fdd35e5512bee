#pragma once
// The toolbar command "Importar" and its run: the application the data service holds for the entity and the
// application year is read back into the form section by section, its documents downloaded into the entity's
// documents folder, then the submission line of the status bar. Reports in message boxes.
#include "mainform/concern.h"
#include <QStringList>

class ImportTest;

namespace mainform {

class Import : public Concern
{
public:
    explicit Import(Concerns &c) : Concern(c) {}

    void Image7Click();
    // The run of "Importar": the application submitted for the text of ENIF and vAno, read back into the form
    // section by section, its documents downloaded into the entity's documents folder.
    void Importar();
    // The decimal separator of the user's number format, as a one-character text.
    static QString SimboloDecimal();
    // An import run is under way (it processes pending messages between its calls).
    bool ImportacaoEmCurso() const { return m_importando; }

private:
    friend class ::ImportTest;
    bool m_importando = false;          // an import run is under way
    bool m_importacaoConcluida = false; // the last run found data and ended without an error
    int m_passosImportacao = 0;         // progress steps of the last run
    QStringList m_documentosEmFalta;    // documents of the last run that were recorded but could not be fetched
    void passoImportacao();
    void barraImportacao(bool ativa);
    bool importaModalidade();
    bool importaEspacosTrabalho();
    bool importaAtividades(int section);
    bool importaJustificacao();
    bool importaApoioAnoAnterior();
    bool importaOutrosApoios();
    bool importaOrcamentos();
    bool importaAutoavaliacao();
    bool importaIndicadores();
    void refrescaImportacao();
    bool importaDocumentos();
    bool importaDocumento(const QString &record, int list, const QString &folder);
    bool importaSubmissao();
};

} // namespace mainform
