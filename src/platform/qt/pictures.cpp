/*
 * Gives the pictures asked for by name, each kept in QPixmapCache. pictureFor looks the name up
 * under its own key and calls drawPicture on a miss. drawPicture first tries the style's standard
 * icons by an exact name, then draws the logo, then maps the forms' file names by prefix onto
 * those standard names. The cache therefore holds entries of two kinds: one per asked name, and
 * one per standard icon.
 */
#include "pictures.h"
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QWidget>

namespace tv::views {

namespace {

// Returns a null pixmap for a name that nothing below matches.
QPixmap drawPicture(const QString &name, QWidget *w)
{
    static const std::pair<const char *, QStyle::StandardPixmap> map[] = {
        {"new", QStyle::SP_FileIcon},
        {"open", QStyle::SP_DialogOpenButton},
        {"save", QStyle::SP_DialogSaveButton},
        {"print", QStyle::SP_FileDialogDetailedView},
        {"pdf", QStyle::SP_FileDialogContentsView},
        {"validate", QStyle::SP_DialogApplyButton},
        {"submit", QStyle::SP_ArrowUp},
        {"import", QStyle::SP_ArrowDown},
        {"options", QStyle::SP_FileDialogListView},
        {"exit", QStyle::SP_DialogCloseButton},
        {"folder", QStyle::SP_DirOpenIcon},
        {"warning", QStyle::SP_MessageBoxWarning},
        {"entities", QStyle::SP_DirHomeIcon},
        {"info", QStyle::SP_MessageBoxInformation},
    };
    // The lookup is exact and case-sensitive; a name outside the map gives a null pixmap.
    const auto standard = [&](const QString &n) -> QPixmap {
        for (auto &[k, sp] : map)
            if (n == QLatin1String(k)) {
                // Names that share an icon read its image files once.
                const QString key = QStringLiteral("tv-standard-picture:%1").arg(int(sp));
                QPixmap p;
                if (QPixmapCache::find(key, &p))
                    return p;
                // Some of the style's icons come only in small sizes: every toolbar picture is drawn 40 px square.
                p = w->style()->standardIcon(sp).pixmap(40, 40);
                if (p.width() < 40 && !p.isNull())
                    p = p.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                QPixmapCache::insert(key, p);
                return p;
            }
        return {};
    };
    if (QPixmap p = standard(name); !p.isNull())
        return p;
    // File names are compared lower-case and without a .png or .ico ending; for example
    // "Gravar.PNG" becomes "gravar", which maps to "save".
    QString key = name.toLower();
    if (key.endsWith(QLatin1String(".png")) || key.endsWith(QLatin1String(".ico")))
        key.chop(4);
    // Prefixes are tried in table order and the first match wins, so "gravar_x" also maps to
    // "save". Each target is a name in the standard map.
    static const std::pair<const char *, const char *> files[] = {
        {"novo", "new"},
        {"abrir", "open"},
        {"gravar", "save"},
        {"imprimir", "print"},
        {"pdf", "pdf"},
        {"validar", "validate"},
        {"submeter", "submit"},
        {"importar", "import"},
        {"opcoes", "options"},
        {"opções", "options"},
        {"sair", "exit"},
        {"abrepasta", "folder"},
        {"aviso", "warning"},
        {"entidades", "entities"},
        {"avaliac", "validate"},
        {"guardar pdf", "pdf"},
        {"configutiliz", "options"},
    };
    // The logo is drawn rather than loaded: a transparent 200×89 image with a 60 px high rounded
    // band starting at y = 14, its text centred in the band.
    if (key == QLatin1String("logo")) {
        // The municipality's mark: its name in the banner colours.
        QPixmap p(200, 89);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x1f, 0x4e, 0x79));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRect(0, 14, 200, 60), 8, 8);
        painter.setPen(Qt::white);
        QFont f = w->font();
        f.setPixelSize(17);
        f.setBold(true);
        painter.setFont(f);
        painter.drawText(QRect(0, 14, 200, 60), Qt::AlignCenter, QStringLiteral("Município de Selvora"));
        return p;
    }
    // fromUtf8 is needed because one prefix holds a non-ASCII letter; the targets are plain ASCII,
    // so fromLatin1 reads them as written.
    for (auto &[prefix, std] : files)
        if (key.startsWith(QString::fromUtf8(prefix)))
            return standard(QString::fromLatin1(std));
    return {};
}

} // namespace

// The cache key uses the name as given, so "Gravar.png" and "gravar" are two entries holding the
// same picture.
QPixmap pictureFor(const QString &name, QWidget *w)
{
    const QString key = QStringLiteral("tv-picture:") + name;
    QPixmap p;
    if (QPixmapCache::find(key, &p))
        return p;
    p = drawPicture(name, w);
    // A null result is not cached, so an unknown name is drawn again at every call.
    if (!p.isNull())
        QPixmapCache::insert(key, p);
    return p;
}

} // namespace tv::views
