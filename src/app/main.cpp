#include "forms.h"
#include "platform/qt/qtviews.h"
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TessariaVavevide"));
    QApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tv::installPortuguese();
    tv::QtDialogService dialogs;
    tv::setDialogService(&dialogs);
    tv::QtViewFactory views;
    tv::Application &app = tv::app();
    app.setViewFactory(&views);
    RegisterForms(app);
    const int code = app.run();
    // The windows, then the forms with their timers, go while the Qt application object still exists.
    tv::destroyWindows();
    app.reset();
    tv::setDialogService(nullptr);
    return code;
}
