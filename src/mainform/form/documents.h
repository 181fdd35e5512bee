#pragma once
// The fourteen lists of attached documents: picking a file into a list, removing an entry, opening the entity's
// documents folder. A list entry is the full local path of the file; nothing is copied. List n has the select
// button Button(2n+7) and the remove button Button(2n+8), bound from the table of lists.
#include "mainform/concern.h"

namespace mainform {

class DocumentLists : public Concern
{
public:
    explicit DocumentLists(Concerns &c) : Concern(c) {}

    // Binds the select and remove buttons of the fourteen lists.
    void bind();

    void InsereFicheiroLista(tv::ListBox &LB, qint32 MaxItemLista);
    bool JaConstanaLista(tv::ListBox &LB, const QString &Texto);
    void ApagaItemLista(tv::ListBox &LB);
    static qint64 FileSize(const QString &fileName);
    void AbrePastaFicheiros();

private:
    // The click of a list's select (odd) or remove (even) button.
    void documentButton(int button);
};

} // namespace mainform
