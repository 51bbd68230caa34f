/*
 * Places a Qt::Popup frame against its target and shows it; Toggle and ClosePopup hide it. OnPopup
 * and OnClosePopup run from the show and hide events rather than from these calls, so a close by a
 * click outside also reaches them.
 */
#include "programme/sale/PopupPanel.h"

#include "ui/Styles.h"

#include <QGuiApplication>
#include <QScreen>

TPopupPanel::TPopupPanel(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    TStyles::SetStyleLookup(this, QStringLiteral("_panelBackgroundstyle"));
    hide();
}

void TPopupPanel::Popup()
{
    if (QWidget* target = PlacementTarget.data()) {
        // ppLeft puts the panel's top-right corner at the target's top-left; otherwise the panel
        // hangs from the target's bottom-left corner.
        QPoint at = Placement == TPopupPlacement::ppLeft ? target->mapToGlobal(QPoint(-width(), 0))
                                                          : target->mapToGlobal(QPoint(0, target->height()));
        // Keep it on the screen the target is on.
        if (QScreen* screen = target->screen()) {
            const QRect room = screen->availableGeometry();
            // The upper bound never drops below the screen's left edge, so a panel wider than the
            // screen starts at that edge.
            at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - width())));
            at.setY(qBound(room.top(), at.y(), qMax(room.top(), room.bottom() - height())));
        }
        move(at);
    }
    show();
    raise();
}

void TPopupPanel::ClosePopup()
{
    if (isVisible())
        hide();
}

void TPopupPanel::Toggle()
{
    if (IsOpen())
        ClosePopup();
    else
        Popup();
}

void TPopupPanel::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (OnPopup)
        OnPopup();
}

void TPopupPanel::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (OnClosePopup)
        OnClosePopup();
}
