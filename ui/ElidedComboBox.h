#pragma once
// A drop-down whose chosen text fits any width: a text longer than the box ends in "…" (keeping its
// start) and then shows whole as the box's tooltip (a tooltip of its own goes first). The list that
// drops down shows every text whole.
#include "ui/ElidedLabel.h"

#include <QComboBox>

// Without a meta object of its own: told apart by dynamic_cast.
class TElidedComboBox : public QComboBox, public TCutText
{
public:
    explicit TElidedComboBox(QWidget* parent = nullptr);

    // The chosen text as the box shows it at its current width.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != currentText(); }
    QString CutWhole() const override { return !isEditable() && IsElided() ? currentText() : QString(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
