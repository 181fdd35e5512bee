#pragma once
// The main form's client datasets and their fields, in component order: what its data and recovery files hold.
#include "platform/data/dataset.h"

#include <QList>
#include <vector>

namespace design {

struct DataSetSchema
{
    const char *name; // the dataset component
    const char *grid; // the grid that shows it, nullptr when none
    QList<tv::FieldDef> fields;
};

// DSDesenvAnoAnt1, DSParticipaPromovCM2, DSAcoesAnoCand3, DSOutros4, DSCamposMemos.
const std::vector<DataSetSchema> &mainFormDataSets();

} // namespace design
