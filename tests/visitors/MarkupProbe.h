#pragma once
// Outside text with markup that, were it read as rich text, would load a local picture and draw it.
// A widget that shows such text as plain text draws no pixel of the picture's colour.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

class TMarkupProbe
{
public:
    TMarkupProbe()
    {
        const QString path = QDir(fDir.path()).filePath(QStringLiteral("probe.png"));
        QImage picture(48, 48, QImage::Format_RGB32);
        picture.fill(kColour);
        picture.save(path);
        Markup = QStringLiteral("<img src=\"") + path + QStringLiteral("\">");
    }

    QString Markup;

    static bool DrawsThePicture(QWidget* widget)
    {
        const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == kColour.rgb())
                    return true;
        return false;
    }

private:
    static inline const QColor kColour = QColor(17, 235, 123);   // drawn by nothing else
    QTemporaryDir fDir;
};
