#include "UEntidades.h"
#include "platform/text/environment.h"

TFEntidades *FEntidades = nullptr;

namespace {
constexpr int kFirstYear = 2017;
constexpr int kLastYear = 2030;
} // namespace

TFEntidades::TFEntidades()
    : tv::Form(QStringLiteral("TFEntidades"), QStringLiteral("FEntidades")),
      CBAno(create<tv::ComboBox>(QStringLiteral("CBAno"), nullptr))
{
    setCaption(QStringLiteral("Entidades"));
    CBAno.setGeometry(16, 16, 100, 22);
    OnCreate = [this](tv::Form &f) { FormCreate(f); };
}

void TFEntidades::FormCreate(tv::Form &)
{
    Mostrou = false;
    QStringList years;
    for (int y = kFirstYear; y <= kLastYear; ++y)
        years << QString::number(y);
    CBAno.setItems(years);
    CBAno.setItemIndex(tv::Environment::instance().today().year() - kFirstYear);
}
