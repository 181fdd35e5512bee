#pragma once
// The entity's four work spaces as the data service keeps them (a type letter and a row) and as the form shows
// them (row n: LTipo<n>, ETipo<n>, the occupation radios ETipoOcupacao<n>1..3 and ECedidoCamara<n>).
namespace tv {
class Form;
}

namespace tv::service {
class RecordReader;
}

namespace mainform {

struct WorkSpaceRow
{
    const char *tipo; // "S", "E", "A", "O"
    int linha;        // 1 to 4
};

inline constexpr WorkSpaceRow kWorkSpaceRows[] = {{"S", 1}, {"E", 2}, {"A", 3}, {"O", 4}};

// Shows row n of the form and fills it from a work-space record: the address, the occupation ("A" when blank;
// an unknown letter checks no radio) and the municipality's loan, which only a "S" checks.
void showWorkSpace(tv::Form &form, int linha, const tv::service::RecordReader &rec);

} // namespace mainform
