#pragma once
// Loading an entity from the data service into the form (LeEntidade): identification, history, the latest
// modality, the work spaces and the three identification documents, downloaded into the entity's documents
// folder. MostraEntidades is the back office's way to pick the entity.
#include "mainform/concern.h"

namespace mainform {

class EntityLoad : public Concern
{
public:
    explicit EntityLoad(Concerns &c) : Concern(c) {}

    void LeEntidade(const QString &nif);
    void MostraEntidades();
    // The entity's documents folder: documents folder / "TessariaVavevide" / vAno / text of ENIF.
    QString documentsFolder() const;

private:
    void advanceProgress();
    void downloadDocument(tv::ListBox &list, const QString &folder, const QString &storedName, const QString &type,
                          int year);
};

} // namespace mainform
