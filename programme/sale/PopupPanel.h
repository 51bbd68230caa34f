#pragma once
// TPopupPanel: a small pop-up window opened under (or beside) the control it belongs to; a click
// outside it or Escape closes it. It never runs an event loop of its own: whoever opens it carries on
// from its callbacks.
#include <QFrame>
#include <QPointer>
#include <functional>

enum class TPopupPlacement { ppBottom, ppLeft };

class TPopupPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TPopupPanel(QWidget* parent = nullptr);

    QPointer<QWidget> PlacementTarget;
    TPopupPlacement Placement = TPopupPlacement::ppBottom;

    std::function<void()> OnPopup;        // it has opened
    std::function<void()> OnClosePopup;   // it has closed, by any road

    void Popup();
    void ClosePopup();
    void Toggle();
    bool IsOpen() const { return isVisible(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
