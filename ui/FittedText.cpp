/*
 * Fits captions to a key's size. FitLines wraps a text into at most a given number of lines and
 * cuts only the last one. SetFittedCaption stores the caption and line limit as properties on the
 * key and attaches one TCaptionFitter, which refits on resize, font or style change. The fitter
 * marks a cut through SetCutWhole so the tooltip rule shows the whole caption. WidestWrappedLine
 * measures how wide a word-wrapped text really lays out.
 */
#include "ui/FittedText.h"

#include "ui/ElidedLabel.h"
#include "ui/OutsideCaption.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <QtMath>

QString FitLines(const QString& text, const QFont& font, int width, int maxLines, bool* cut)
{
    // Runs of white space, newlines included, become single blanks, so line breaks come only from
    // wrapping.
    const QString whole = text.simplified();
    const QFontMetrics fm(font);
    width = qMax(1, width);
    maxLines = qMax(1, maxLines);
    QTextLayout layout(whole, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    // A closing start at the text's end lets every line be read as the span up to the next start.
    starts << int(whole.size());
    QStringList lines;
    const int shown = qMin(maxLines, int(starts.size()) - 1);
    for (int i = 0; i < shown; ++i)
        lines << whole.mid(starts[i], starts[i + 1] - starts[i]).trimmed();
    const bool tooLong = int(starts.size()) - 1 > maxLines;
    if (tooLong && !lines.isEmpty())
        lines.last() = fm.elidedText(whole.mid(starts[shown - 1]).trimmed(), Qt::ElideRight, width);
    if (cut)
        *cut = tooLong;
    return lines.join(u'\n');
}

namespace {

const char* const kCaption = "fittedCaption";
const char* const kLines = "fittedLines";

// Refits a key's caption whenever its size or font changes.
class TCaptionFitter : public QObject
{
public:
    explicit TCaptionFitter(QAbstractButton* key) : QObject(key) { key->installEventFilter(this); }
    static void Fit(QAbstractButton* key)
    {
        const QString caption = FittedCaption(key);
        const QFontMetrics fm(key->font());
        // The key's border and padding as the style books draw them, left and right.
        const int width = key->width() - 16;
        // Counts the lines the height holds after 8 px of margin, at least 1 and at most the
        // stored limit. Example: height 50 with line spacing 16 gives (50-8)/16 = 2.
        const int lines = qBound(1, (key->height() - 8) / qMax(1, fm.lineSpacing()), qMax(1, key->property(kLines).toInt()));
        bool cut = false;
        const QString shown = FitLines(caption, key->font(), width, lines, &cut);
        const QString text = OutsideCaption::Text(shown);
        if (key->text() != text)
            key->setText(text);
        SetCutWhole(key, cut ? caption : QString());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (type == QEvent::Resize || type == QEvent::FontChange || type == QEvent::StyleChange)
            Fit(static_cast<QAbstractButton*>(watched));
        return false;
    }
};

} // namespace

void SetFittedCaption(QAbstractButton* key, const QString& caption, int maxLines)
{
    if (!key)
        return;
    key->setProperty(kCaption, caption);
    key->setProperty(kLines, maxLines);
    // Each key gets one fitter. A second call only changes the properties and refits.
    if (!key->findChild<TCaptionFitter*>(QString(), Qt::FindDirectChildrenOnly))
        new TCaptionFitter(key);
    TCaptionFitter::Fit(key);
}

QString FittedCaption(const QAbstractButton* key)
{
    return key ? key->property(kCaption).toString() : QString();
}

int WidestWrappedLine(const QString& text, const QFont& font, int width)
{
    int widest = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(qMax(1, width));
            // naturalTextWidth can exceed the line width where a single word does not fit, which
            // makes the result wider than width.
            widest = qMax(widest, qCeil(line.naturalTextWidth()));
        }
        layout.endLayout();
    }
    return widest;
}
