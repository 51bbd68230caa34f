#pragma once
// A tab bar whose tabs share its width: where they do not all fit, a long tab's name ends in "…"
// (keeping its start) and a part kept after it (a count, " / 4 vrij") stays whole; the whole text is
// the tooltip of the tab the pointer rests on. Names show as typed ("&" is no shortcut).
#include "ui/ElidedLabel.h"

#include <QTabBar>

class TElidedTabBar : public QTabBar, public TCutText
{
public:
    explicit TElidedTabBar(QWidget* parent = nullptr);

    int AddTab(const QString& name, const QString& kept = QString());
    // The text a tab stands for, whole.
    QString WholeText(int index) const;
    // The text a tab shows at the bar's width.
    QString ShownText(int index) const;

    QString CutWhole() const override { return {}; }
    QString CutWholeOf(QPoint pos) const override;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void resizeEvent(QResizeEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    struct TPart
    {
        QString Name, Kept, Shown;
        int Width = 0;
    };
    void Fit();
    int Padding(int index) const;
    QList<TPart> fParts;
    TPart fAdding;
    bool fFitting = false;
};
