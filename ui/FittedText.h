#pragma once
// Texts fitted to the room a control has, whatever its length: wrapped over the lines that fit and,
// only where even those are too few, cut at the end with "…", so the start always reads. A key or
// tile that cuts shows the whole text as its tooltip.
#include <QFont>
#include <QString>

class QAbstractButton;

// The text over at most maxLines lines of width pixels in font, lines joined by "\n"; a long word
// breaks anywhere. cut tells whether the last line had to end in "…".
QString FitLines(const QString& text, const QFont& font, int width, int maxLines, bool* cut = nullptr);

// The widest line of the text wrapped at its words to width, as a label that wraps its words lays it
// out: wider than width where a word has no room on a line of its own (such a label cannot break it
// and clips it at its edge).
int WidestWrappedLine(const QString& text, const QFont& font, int width);

// A key whose caption follows its size: wrapped over as many lines as its height holds (at most
// maxLines), the last ending in "…" with the whole caption as tooltip only when it does not fit.
// The caption shows as it stands ("&" is no mnemonic). Refitted when the key is resized.
void SetFittedCaption(QAbstractButton* key, const QString& caption, int maxLines = 2);
// The caption given to SetFittedCaption.
QString FittedCaption(const QAbstractButton* key);
