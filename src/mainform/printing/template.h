#pragma once
// The application report: the template the printing fills by name (36 A4 landscape pages after the data page).
#include "platform/report/report.h"
#include <memory>

namespace printing {

// Report datasets of the template (each over the client dataset of the same name without "frxDB"/"frxDBD").
inline constexpr const char *kDataSets[][2] = {
    {"frxDBDesenvAnoAnt1", "DSDesenvAnoAnt1"}, {"frxDBParticipaPromovCM2", "DSParticipaPromovCM2"},
    {"frxDBAcoesAnoCand3", "DSAcoesAnoCand3"}, {"frxDBOutros4", "DSOutros4"},
    {"frxDBDCamposMemos", "DSCamposMemos"},
};

// Builds the template as stored: every page and object visible, the texts and positions of the template.
std::unique_ptr<tv::report::Report> buildApplicationReport();

} // namespace printing
