#pragma once
// Outside text (a rank's, payment type's, association's or area's name from the back end) as the
// caption of a key, tab, choice or check box. Qt reads an "&" in such a caption as the mark of a
// keyboard shortcut: "Jeugd & familie" shows "Jeugd _familie", "Bar&Buffet" shows "BarBuffet" and
// answers Alt+B. A caption made here shows as typed and answers no key. The program's own captions
// (which may carry a shortcut on purpose) are set as on any button.
#include <QFontMetrics>
#include <QString>

class QAbstractButton;
class QTabBar;

namespace OutsideCaption {

// The text as a caption: every "&" doubled.
QString Text(const QString& text);
// What a caption made by Text shows.
QString Shown(const QString& caption);
// The text cut to `width` pixels with "…" where it has no room, as a caption. The cut measures the
// text as it shows, so an "&" counts once.
QString Elided(const QString& text, const QFontMetrics& fm, int width, Qt::TextElideMode mode = Qt::ElideRight);

void Set(QAbstractButton* button, const QString& text);
int AddTab(QTabBar* bar, const QString& text);
void SetTab(QTabBar* bar, int index, const QString& text);

} // namespace OutsideCaption
