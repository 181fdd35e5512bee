#pragma once
// The evaluation grids: which grids exist, how many items each has, and the names of every item's components
// and of the keys that name an item on the data service. The form, the loading and saving, the item editor and
// the report all build names through these functions.
#include <QChar>
#include <QString>
#include <vector>

namespace eval {

struct Grid
{
    bool general;    // the general criteria (one grid for every modality and variant)
    QString code;    // grid code of a specific grid ("AM" ... "OA"); empty for the general grid
    QString variant; // "SGE" or "CGE"; empty for the general grid
    int items;       // number of items, letters a, b, c ...
    QString tab;     // "TBCGA", "TBCEA_AM_SGE" ...
    QString method;  // "Calcula_TBCGA" ...
};

// The twelve grids: the general one first, then the specific ones in the order of the forced recomputation.
const std::vector<Grid> &grids();
const Grid &generalGrid();
// The specific grid of a code and variant; nullptr when there is none (the CGE variant of D, E, A, C and O).
const Grid *specificGrid(const QString &code, const QString &variant);
// The grid that a key prefix or key ("CGA_AM_SGE_" / "CEA_PV_CGE_G") names; nullptr for a malformed one.
const Grid *gridOfKey(const QString &key);

// The item letter in lower and upper case, from its index (0 is "a").
QChar letter(int item);

// Names of one item's components (letter in either case).
QString groupBoxName(const Grid &g, QChar l);
QString descName(const Grid &g, QChar l);
QString scaleName(const Grid &g, QChar l);
QString legendName(const Grid &g, QChar l);
QString buttonName(const Grid &g, QChar l);
QString pointsName(const Grid &g, QChar l);
QString weightName(const Grid &g, QChar l);
QString scoreName(const Grid &g, QChar l);
// The grid's two totals and its header and footer panels.
QString totalWeightName(const Grid &g);
QString totalScoreName(const Grid &g);
QString headerPanelName(const Grid &g);
QString footerPanelName(const Grid &g);

// Key prefix "CGA_AM_SGE_" of a group and a modality's grid code and variant, and the key of one item.
QString keyPrefix(const QString &group, const QString &code, const QString &variant);
QString itemKey(const QString &prefix, QChar l);

// The modality table: letter, caption, grid code.
struct Modality
{
    QChar letter;
    QString caption;
    QString code;
};
const std::vector<Modality> &modalities();
const Modality *modalityByLetter(const QString &letter);

} // namespace eval
