#pragma once
// The pictures of the toolbars and forms by their names: the style's icons, the municipality's mark.
#include <QPixmap>
#include <QString>

class QWidget;

namespace tv::views {

// A picture by its name, drawn once per run: the style's icons are read from image files, and the toolbars of the
// windows show the same few many times.
QPixmap pictureFor(const QString &name, QWidget *w);

} // namespace tv::views
