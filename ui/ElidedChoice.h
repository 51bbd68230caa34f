#pragma once
// Check boxes, radio keys and edits that may carry outside text (an interest's name, an organisation)
// follow the rule of the labels: a text longer than the room it has keeps its start and ends in "…",
// and its whole shows under the pointer (TCutText, answered by the tooltip rule of ElidedLabel).
//  - TElidedCheckBox and TElidedRadioButton draw their caption cut to the room beside their mark.
//    Their text is set as on any check box; outside text goes in through OutsideCaption::Set, which
//    keeps an "&" as typed. They give way down to their mark and "…" (minimumSizeHint).
//  - TElidedLineEdit shows its start whenever it has no focus (a text set from a record, or left after
//    typing, shows from its first letter), cut with "…" where it is longer than the box; with the focus
//    it edits as any edit.
#include "ui/ElidedLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>

namespace ElidedChoice {
// The caption `text` (with its "&&" as OutsideCaption makes them) as it shows in `room` pixels: whole,
// or its start and "…". Returned as it shows (an "&" once).
QString ShownCaption(const QString& text, const QFontMetrics& fm, int room);
} // namespace ElidedChoice

// A check box or radio key (`Box`, drawn as `Element`) that cuts its caption to the room it has.
template <class Box, QStyle::ControlElement Element>
class TElidedBox : public Box, public TCutText
{
public:
    explicit TElidedBox(QWidget* parent = nullptr);
    explicit TElidedBox(const QString& text, QWidget* parent = nullptr);

    // The caption as it shows at the current width (an "&" once), and whether it had to be cut.
    QString ShownText() const;
    bool IsElided() const;

    QSize minimumSizeHint() const override;
    QString CutWhole() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

extern template class TElidedBox<QCheckBox, QStyle::CE_CheckBox>;
extern template class TElidedBox<QRadioButton, QStyle::CE_RadioButton>;

using TElidedCheckBoxBase = TElidedBox<QCheckBox, QStyle::CE_CheckBox>;
using TElidedRadioButtonBase = TElidedBox<QRadioButton, QStyle::CE_RadioButton>;

class TElidedCheckBox : public TElidedCheckBoxBase
{
    Q_OBJECT
public:
    using TElidedCheckBoxBase::TElidedCheckBoxBase;
};

class TElidedRadioButton : public TElidedRadioButtonBase
{
    Q_OBJECT
public:
    using TElidedRadioButtonBase::TElidedRadioButtonBase;
};

class TElidedLineEdit : public QLineEdit, public TCutText
{
    Q_OBJECT
public:
    explicit TElidedLineEdit(QWidget* parent = nullptr);

    // The room the text has inside the box, in the edit's coordinates.
    QRect TextRoom() const;
    // The text as it shows without the focus: whole, or its start and "…".
    QString ShownText() const;
    bool IsElided() const;

    QString CutWhole() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Whether the cashier is typing in it: it has the focus, or holds its window's focus.
    bool Editing() const;
};
