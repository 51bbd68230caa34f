#pragma once
// TFramePromoCodes: the promotion codes validated for the current sale, shown in the main window's
// pop-up of action codes; its close button asks the main window to close that pop-up.
#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;
class TTQGrid;
class TTQToolbar;

class TFramePromoCodes : public QFrame
{
    Q_OBJECT
public:
    explicit TFramePromoCodes(QWidget* owner = nullptr);

    std::function<void()> CustomDoClose;

    // Shows the codes of the sale (dmMain.TablePromoCodes) again.
    void BindGrid();

    TTQToolbar* toolbarPromoCodes;
    QLabel* lblPromoCodes;
    QToolButton* btnClose;
    TTQGrid* GridPromoCodes;
};
