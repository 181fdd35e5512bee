#pragma once
// A client dataset as a component of a form ("TClientDataSet"); form-state files keep it in a file of its own.
#include "component.h"
#include "platform/data/dataset.h"

namespace tv {

class DataSetComponent : public Component
{
public:
    DataSetComponent(Form &owner, const QString &name, Component *parent, const QList<FieldDef> &fields = {})
        : Component(owner, QStringLiteral("TClientDataSet"), name, parent), m_dataSet(name, fields)
    {
    }
    bool isUiObject() const override { return false; }
    ClientDataSet &dataSet() { return m_dataSet; }
    const ClientDataSet &dataSet() const { return m_dataSet; }

private:
    ClientDataSet m_dataSet;
};

} // namespace tv
