#include "ui/uFormDialogBase.h"

#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

namespace {

// The dialog's content area. Where the dialog's panel has a plain background, the area paints that
// colour itself and says it is opaque: a repaint of the content then stops at it, instead of going
// down through the panel, the owner's dimmed mask and the owner's window beneath the dialog. Under a
// fading opacity, or over a background that is no plain colour, it is see-through as any widget.
class TDialogContent : public QWidget
{
public:
    TDialogContent(QWidget* parent, QWidget* backdrop) : QWidget(parent), fBackdrop(backdrop)
    {
        fBackdrop->installEventFilter(this);
    }

    void UpdateOpaque()
    {
        const bool opaque = !graphicsEffect() && Ground().isValid();
        if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
            setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }

protected:
    bool event(QEvent* event) override
    {
        const bool done = QWidget::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show || event->type() == QEvent::StyleChange)
            UpdateOpaque();
        return done;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == fBackdrop
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
                || event->type() == QEvent::Polish))
            UpdateOpaque();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        if (testAttribute(Qt::WA_OpaquePaintEvent))
            QPainter(this).fillRect(event->rect(), Ground());
    }

private:
    // The backdrop's own colour when it is one plain, solid colour; else none.
    QColor Ground() const
    {
        const QBrush brush = fBackdrop->palette().brush(fBackdrop->backgroundRole());
        if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
            return {};
        return brush.color();
    }

    QWidget* fBackdrop;
};

} // namespace

TDialogBase::TDialogBase(QWidget* parent) : TFormBase(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Configuratie"));
    setMinimumSize(430, 400);
    resize(430, 445);
    TStyles::SetStyleLookup(pnlBase, QStringLiteral("_panelBackgroundstyle"));
    TQLayout::SetMargins(TQToolbar3, QMargins(1, 1, 1, 1));
    TQLayout::SetAlign(lblTitle, TAlignLayout::Contents);
    lblTitle->setAlignment(Qt::AlignCenter);
    // Centred over the whole bar, but clear of the close key on both sides.
    const int closeRoom = btnClose->width() + 10 + 6;   // the key, the bar's padding and a gap
    TQLayout::SetMargins(lblTitle, QMargins(closeRoom, 0, closeRoom, 0));
    lblTitle->lower();   // the close button stays clickable over the spread title
    // In a dialog the title-bar progress shows but stands still.
    fLoadingIndicatorTicks = false;

    TQButtonBottomBar1 = new TTQButtonBottomBar(pnlBase);
    TQButtonBottomBar1->setObjectName(QStringLiteral("TQButtonBottomBar1"));
    TQLayout::SetMargins(TQButtonBottomBar1, QMargins(1, 1, 1, 1));
    MakeDragHandle(TQButtonBottomBar1);

    btnYes = new TTQButton(TQButtonBottomBar1);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setText(QStringLiteral("OK"));
    TStyles::SetStyleLookup(btnYes, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnYes, TAlignLayout::Right);
    TQLayout::SetMargins(btnYes, QMargins(5, 0, 0, 0));
    connect(btnYes, &QToolButton::clicked, this, [this] { btnYesClick(); });

    btnNo = new TTQButton(TQButtonBottomBar1);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnNo->setText(QStringLiteral("Annuleren"));
    TStyles::SetStyleLookup(btnNo, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnNo, TAlignLayout::Right);
    TQLayout::SetMargins(btnNo, QMargins(5, 0, 0, 0));
    connect(btnNo, &QToolButton::clicked, this, [this] { btnNoClick(); });

    LayoutContent = new TDialogContent(pnlBase, pnlBase);
    LayoutContent->setObjectName(QStringLiteral("LayoutContent"));
    TQLayout::SetAlign(LayoutContent, TAlignLayout::Client);
    TQLayout::SetMargins(LayoutContent, QMargins(10, 10, 10, 10));

    // Creation: no dialog grows taller than the screen less 50.
    if (QScreen* s = screen())
        setMaximumHeight(s->geometry().height() - 50);
    EscapeKeyCanClose = true;
    fLoadDataBusy = false;
    DataLoadHideShow = true;
}

void TDialogBase::setVisible(bool visible)
{
    // Placed before it shows, so a move into the owner's window happens while it is still hidden. A
    // dialog opened over an owner not shown yet (the login at the start) is not hidden, only unseen.
    if (visible && !isVisible() && !isWindow())
        CentreOnOwner();
    TFormBase::setVisible(visible);
}

namespace {
// Raises a dialog and, above it, every dialog opened over it that shares its window: a dialog too
// large for its owner sits beside it in the window, and an owner raised when the window grows must
// not cover the dialog opened over it (nor that one's message).
void RaiseWithDialogsOverIt(TDialogBase* dialog)
{
    dialog->raise();
    if (QWidget* top = dialog->window(); top && top != dialog)
        for (TDialogBase* over : top->findChildren<TDialogBase*>())
            if (over != dialog && over->OwnerForm() == dialog && over->isVisible() && !over->isWindow()
                && over->parentWidget() != dialog)
                RaiseWithDialogsOverIt(over);
}
} // namespace

void TDialogBase::FormShow()
{
    TFormBase::FormShow();
    if (QWidget* owner = OwnerForm() ? OwnerForm() : parentWidget()) {
        owner->installEventFilter(this);
        if (owner->window() != owner)
            owner->window()->installEventFilter(this);
        raise();
    }
    setFocus(Qt::OtherFocusReason);
    DoLoadData();
}

void TDialogBase::WindowTitleChanged()
{
    TFormBase::WindowTitleChanged();
    // Room for the new title where the owner has it, as for the one it opened with.
    if (isVisible() && !isWindow())
        CentreOnOwner();
}

void TDialogBase::CentreOnOwner()
{
    QWidget* owner = OwnerForm() ? OwnerForm() : parentWidget();
    if (!owner || fFitting)
        return;
    const QScopedValueRollback<bool> fitting(fFitting, true);
    // A size set by the dialog itself since the last fitting is the one it wants now.
    if (!fWantedSize.isValid() || size() != fFittedSize)
        fWantedSize = size();
    // Wide enough for the whole title between the close key's room on both sides, where the host allows.
    lblTitle->ensurePolished();
    const QMargins titleRoom = TQLayout::Margins(lblTitle);
    const int titleNeed = qMax(lblTitle->fontMetrics().horizontalAdvance(windowTitle()),
                               lblTitle->fontMetrics().horizontalAdvance(lblTitle->text()))
                          + titleRoom.left() + titleRoom.right() + 8;
    const QSize wanted = fWantedSize.expandedTo(QSize(titleNeed, 0));
    QWidget* host = owner;
    QWidget* window = owner->window();
    const bool fitsOwner = wanted.width() <= owner->width() && wanted.height() <= owner->height();
    if (!fitsOwner && window != owner && window->width() * window->height() > owner->width() * owner->height())
        host = window;
    if (parentWidget() != host) {
        const bool shown = !isHidden();
        QWidget* focused = shown && isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
        // An edit drops its selection when the move takes its focus; it gets it back with the focus, so
        // a selected amount is still replaced by the first key.
        auto* edit = qobject_cast<QLineEdit*>(focused);
        const int selectionStart = edit ? edit->selectionStart() : -1;
        const int selectionLength = edit ? edit->selectionLength() : 0;
        const bool caretAtStart = edit && edit->cursorPosition() == selectionStart;
        const QScopedValueRollback<bool> moving(fMovingParent, true);
        setParent(host);   // keeps the window flags of a child; hides it
        // Out of a dialog that carried the style book for it (over the login screen): it carries its own.
        CarryStyleBook(this);
        if (shown) {
            TFormBase::setVisible(true);
            RaiseWithDialogsOverIt(this);
            if (focused)
                focused->setFocus(Qt::OtherFocusReason);
            if (edit && selectionStart >= 0 && selectionLength > 0) {
                if (caretAtStart)
                    edit->setSelection(selectionStart + selectionLength, -selectionLength);
                else
                    edit->setSelection(selectionStart, selectionLength);
            }
        }
    }
    QRect area = host->rect();
    // A form whose title bar carries messages (the main window's strip) keeps that bar in sight: a
    // dialog over it is placed below the bar when it fits there whole (or, when its content scrolls,
    // at the height it says it can do with). One that needs the bar's room too (a small screen) keeps
    // the whole window: it is never cut to leave the bar free.
    if (const auto* form = dynamic_cast<const TFormBase*>(host);
        form && form->property("dialogsLeaveTitleBarFree").toBool() && form->TQToolbar3 && !form->TQToolbar3->isHidden()) {
        const int below = form->TQToolbar3->mapTo(host, QPoint(0, form->TQToolbar3->height())).y();
        const int need = ShortestBelowTitleBar > 0 ? qMin(wanted.height(), ShortestBelowTitleBar) : wanted.height();
        if (below > 0 && below < area.height() / 3 && need <= area.height() - below)
            area.setTop(below);
    }
    const QSize s = wanted.boundedTo(area.size());
    setMinimumSize(minimumSize().boundedTo(s));
    if (s != size())
        resize(s);
    fFittedSize = size();
    const QPoint centre = owner == host ? owner->rect().center() : owner->mapTo(host, owner->rect().center());
    const int x = qBound(area.left(), centre.x() - width() / 2, qMax(area.left(), area.right() + 1 - width()));
    const int y = qBound(area.top(), centre.y() - height() / 2, qMax(area.top(), area.bottom() + 1 - height()));
    move(x, y);
    RaiseWithDialogsOverIt(this);
}

bool TDialogBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched && watched->isWidgetType()) {
        QWidget* owner = OwnerForm() ? OwnerForm() : parentWidget();
        if (owner && (watched == owner || watched == owner->window()))
            CentreOnOwner();
    }
    return TFormBase::eventFilter(watched, event);
}

void TDialogBase::SetContentOpacity(double opacity)
{
    auto* content = static_cast<TDialogContent*>(LayoutContent);
    if (opacity >= 1.0) {
        LayoutContent->setGraphicsEffect(nullptr);
        content->UpdateOpaque();
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(LayoutContent->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(LayoutContent);
        LayoutContent->setGraphicsEffect(effect);
        content->UpdateOpaque();
    }
    effect->setOpacity(opacity);
}

double TDialogBase::ContentOpacity() const
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(LayoutContent->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void TDialogBase::DoLoadData()
{
    if (fLoadDataBusy)
        return;
    fLoadDataBusy = true;
    btnYes->setEnabled(false);
    btnNo->setEnabled(false);
    if (DataLoadHideShow)
        SetContentOpacity(0);
    ShowBusyMask(false, QString());
    LoadData();
}

void TDialogBase::LoadData()
{
    btnYes->setEnabled(true);
    btnNo->setEnabled(true);
    fLoadDataBusy = false;
    HideBusyMask();
    if (QWidget* first = FirstFocus())
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    if (DataLoadHideShow)
        SetContentOpacity(1);
}

QWidget* TDialogBase::FirstFocus() const
{
    if (btnYes->isVisibleTo(this) && btnYes->isEnabled())
        return btnYes;
    // Not a key of the content: Enter would press it, and the cashier did not choose it.
    for (QWidget* w : OwnFocusChain())
        if (LayoutContent->isAncestorOf(w) && !qobject_cast<QAbstractButton*>(w))
            return w;
    return nullptr;
}

void TDialogBase::DoOk()
{
    Close();
}

void TDialogBase::DoCancel()
{
    Close();
}

void TDialogBase::btnYesClick()
{
    DoOk();
    if (OnOk) {
        OnOk();
        Close();
    }
}

void TDialogBase::btnNoClick()
{
    DoCancel();
    if (OnCancel) {
        OnCancel();
        Close();
    }
}

void TDialogBase::btnCloseClick()
{
    if (OnCancel)
        OnCancel();
    Close();
}

void TDialogBase::keyPressEvent(QKeyEvent* event)
{
    // Only the key code counts, not the typed character.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (!fLoadDataBusy && EscapeKeyCanClose) {
            if (OnCancel)
                OnCancel();
            DoCancel();
        }
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && PressOnEnter()) {
        event->accept();
        return;
    }
    TFormBase::keyPressEvent(event);
}

bool TDialogBase::PressOnEnter()
{
    if (fLoadDataBusy)
        return false;
    // A key of this dialog (not of one opened over it) that has the focus is pressed, as Space would.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus)))
        focus = focusWidget();
    auto ownsIt = [this](QWidget* w) {
        for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
            if (qobject_cast<TFormBase*>(p))
                return p == this;
        return false;
    };
    const bool defaultKeyShows = btnYes->isVisible() && btnYes->isEnabled();
    if (auto* button = qobject_cast<QAbstractButton*>(focus); button && ownsIt(button)) {
        // A choice (a key that stays down, an option) is made by a click or Space; Enter never makes
        // it again but confirms it: the default key (OK, or the dialog's one closing key) answers.
        if (button->isCheckable()) {
            if (defaultKeyShows)
                btnYes->click();
        } else if (button->isEnabled() && button->isVisible()) {
            button->click();
        }
        return true;
    }
    if (!defaultKeyShows)
        return false;
    // No control of the dialog that takes Enter has the keys (the dialog itself, or a box that only
    // scrolls what it holds): the default key answers.
    if (!focus || focus == this || qobject_cast<QScrollArea*>(focus)) {
        btnYes->click();
        return true;
    }
    // Elsewhere the default key answers it, unless the focus is in a box that takes typed text.
    if (!EnterPressesDefault)
        return false;
    if (focus && focus != this && ownsIt(focus)) {
        if (auto* edit = qobject_cast<QLineEdit*>(focus); edit && !edit->isReadOnly())
            return false;
        if (auto* text = qobject_cast<QTextEdit*>(focus); text && !text->isReadOnly())
            return false;
        if (qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QComboBox*>(focus)
            || qobject_cast<QAbstractItemView*>(focus))
            return false;
    }
    btnYes->click();
    return true;
}

void TDialogBase::FormClose()
{
    if (OnBeforeClose)
        OnBeforeClose();
}
