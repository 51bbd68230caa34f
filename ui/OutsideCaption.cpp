/*
 * Escapes outside text for Qt's shortcut syntax by doubling each ampersand, undoes that for
 * display, and sets button and tab captions through that escaping.
 */
#include "ui/OutsideCaption.h"

#include <QAbstractButton>
#include <QTabBar>

namespace OutsideCaption {

QString Text(const QString& text)
{
    QString caption = text;
    return caption.replace(u'&', QLatin1String("&&"));
}

QString Shown(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A lone '&' at the end has no following character and is kept. For example, "A&&B" shows
        // "A&B" and "&x" shows "x".
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;   // "&&" shows one "&"; "&x" shows "x" underlined
        shown += caption[i];
    }
    return shown;
}

QString Elided(const QString& text, const QFontMetrics& fm, int width, Qt::TextElideMode mode)
{
    return Text(fm.elidedText(text, mode, width));
}

void Set(QAbstractButton* button, const QString& text)
{
    button->setText(Text(text));
}

int AddTab(QTabBar* bar, const QString& text)
{
    return bar->addTab(Text(text));
}

void SetTab(QTabBar* bar, int index, const QString& text)
{
    bar->setTabText(index, Text(text));
}

} // namespace OutsideCaption
