#include "ui/uFormBase.h"

#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

// ---------------------------------------------------------------- TMaskPanel

TMaskPanel::TMaskPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);   // painted here, at the mask's opacity
    setFocusPolicy(Qt::StrongFocus);
}

void TMaskPanel::SetOpacity(double opacity)
{
    fOpacity = opacity;
    UpdateOpaque();
    update();
}

void TMaskPanel::SetPlainBackdrop(QWidget* backdrop)
{
    if (fBackdrop)
        fBackdrop->removeEventFilter(this);
    fBackdrop = backdrop;
    if (fBackdrop)
        fBackdrop->installEventFilter(this);
    UpdateOpaque();
}

QColor TMaskPanel::PlainBackdropColor() const
{
    QWidget* backdrop = fBackdrop;
    if (!backdrop || backdrop->parentWidget() != parentWidget() || backdrop->isHidden()
        || !backdrop->geometry().contains(geometry()))
        return {};
    // Only from under the mask.
    const QObjectList& siblings = parentWidget() ? parentWidget()->children() : QObjectList();
    if (siblings.indexOf(backdrop) > siblings.indexOf(const_cast<TMaskPanel*>(this)))
        return {};
    const QColor colour = backdrop->palette().color(QPalette::Window);
    return colour.alpha() == 255 ? colour : QColor();
}

QColor TMaskPanel::FillColor() const
{
    const QColor under = PlainBackdropColor();
    if (!under.isValid() || fOpacity <= 0)
        return {};
    // Laid over the backdrop once, by the very blend the translucent fill would do pixel by pixel.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(under);
    {
        QPainter painter(&pixel);
        painter.setOpacity(fOpacity);
        painter.fillRect(pixel.rect(), fMaskColor);
    }
    return pixel.pixelColor(0, 0);
}

void TMaskPanel::UpdateOpaque()
{
    // An opaque mask spares the painting of everything under it.
    const bool opaque = fOpacity > 0
                        && (FillColor().isValid() || (fOpacity >= 1 && fMaskColor.alpha() == 255));
    if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

namespace {

// A widget shown, hidden, moved, resized or restacked: what it covers of its siblings has changed.
bool CoverChanges(QEvent::Type type)
{
    return type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize
           || type == QEvent::ZOrderChange;
}

} // namespace

bool TMaskPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == fBackdrop && (CoverChanges(type) || type == QEvent::PaletteChange || type == QEvent::StyleChange))
        UpdateOpaque();
    return QWidget::eventFilter(watched, event);
}

void TMaskPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateOpaque();
}

void TMaskPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    UpdateOpaque();
}

void TMaskPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateOpaque();
}

bool TMaskPanel::event(QEvent* event)
{
    if (event->type() == QEvent::ZOrderChange)
        UpdateOpaque();
    return QWidget::event(event);
}

void TMaskPanel::paintEvent(QPaintEvent* event)
{
    if (fOpacity <= 0)
        return;
    QColor fill = FillColor();
    QPainter painter(this);
    if (fill.isValid()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    } else {
        fill = fMaskColor;
        painter.setOpacity(fOpacity);
    }
    // Filled in bands: one translucent fill over a whole window has Qt start its pool of painting
    // threads (one per core) for that one fill, at start-up for the login screen's dim. Band by band
    // it stays on this thread; every pixel comes out the same. What opaque widgets cover is not in
    // the region Qt asks for (nor what the solid panel of a form over the mask covers).
    constexpr int kBandRows = 48;
    for (const QRect& area : event->region())
        for (int y = area.top(); y <= area.bottom(); y += kBandRows)
            painter.fillRect(QRect(area.left(), y, area.width(), qMin(kBandRows, area.bottom() + 1 - y)), fill);
}

void TMaskPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }
void TMaskPanel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void TMaskPanel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void TMaskPanel::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void TMaskPanel::wheelEvent(QWheelEvent* event) { event->accept(); }
void TMaskPanel::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (KeyTaken)
        KeyTaken(event);
}
void TMaskPanel::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (KeyTaken)
        KeyTaken(event);
}
bool TMaskPanel::focusNextPrevChild(bool) { return true; }   // Tab stays on the mask

// ---------------------------------------------------------------- TActivityIndicator

TActivityIndicator::TActivityIndicator(QWidget* parent) : QWidget(parent), fTimer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(fTimer, &QTimer::timeout, this, [this] {
        fStep = (fStep + 1) % 12;
        update();
    });
}

void TActivityIndicator::Start()
{
    fTimer->start(TFormBase::Timings.SpinnerStepMs);
}

void TActivityIndicator::Stop()
{
    fTimer->stop();
}

bool TActivityIndicator::IsAnimating() const
{
    return fTimer->isActive();
}

void TActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        QColor c(Qt::white);
        c.setAlphaF(0.15 + 0.85 * (((i - fStep + 12) % 12) / 11.0));
        painter.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.42));
        painter.rotate(30);
    }
}

// ---------------------------------------------------------------- modal pop-ups

namespace {

// The controls under root that Tab reaches, in focus-chain order, leaving out those of a dialog opened
// over the form (they are the dialog's). Asked while the form opens, too.
QList<QWidget*> FocusChainIn(const QWidget* root, const TFormBase* form)
{
    QList<QWidget*> chain;
    int guard = 0;
    for (QWidget* w = root->nextInFocusChain(); w && w != root && guard < 100000; w = w->nextInFocusChain(), ++guard) {
        if (!root->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(root)
            || w->focusProxy())
            continue;
        QWidget* p = w->parentWidget();
        while (p && p != form && !qobject_cast<TFormBase*>(p))
            p = p->parentWidget();
        if (p == form)
            chain << w;
    }
    return chain;
}

// Tab and Shift+Tab go round the controls under root and never leave it.
bool CycleFocusIn(QWidget* root, const TFormBase* form, bool next)
{
    const QList<QWidget*> chain = FocusChainIn(root, form);
    if (chain.isEmpty()) {
        root->setFocus(Qt::OtherFocusReason);
        return true;
    }
    qsizetype at = chain.indexOf(QApplication::focusWidget());
    if (at < 0)
        at = next ? 0 : chain.size() - 1;
    else
        at = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(at)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// A pop-up of the form that stands over its modal mask (the order-line actions, a guest list): while
// the mask is up it is modal, as a dialog is. The top one that can hold the keys; none without.
QWidget* ModalPopupOf(const TFormBase* form)
{
    if (!form->Mask || form->Mask->isHidden())
        return nullptr;
    const QObjectList& children = form->children();
    const qsizetype maskAt = children.indexOf(form->Mask);
    for (qsizetype i = children.size() - 1; i > maskAt; --i) {
        auto* w = qobject_cast<QWidget*>(children.at(i));
        if (!w || w->isHidden() || w->isWindow() || qobject_cast<TMaskPanel*>(w)
            || w->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (qobject_cast<TFormBase*>(w) || w->focusPolicy() != Qt::NoFocus || !FocusChainIn(w, form).isEmpty())
            return w;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- TKeyboardGuard

// Keeps the keyboard with the form on top of each window (TFormBase::KeyboardOwner): a control behind
// an open dialog that takes the focus gives it straight back to the dialog (the window remembers it for
// when its dialogs have gone); a key sent behind the dialog goes to the dialog instead; and a key comes
// up only where it went down, so the release of the key that closed a dialog does not act on what the
// dialog leaves behind. Busy masks still take the keys: they keep them and handle them later.
class TKeyboardGuard : public QObject
{
public:
    static void Install()
    {
        static QPointer<TKeyboardGuard> guard;
        if (!guard && qApp)
            guard = new TKeyboardGuard(qApp);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            || !watched->isWidgetType())
            return false;
        auto* receiver = static_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        TFormBase* owner = TFormBase::KeyboardOwner(receiver);
        if (!owner)
            return false;
        const bool behind = Behind(owner, receiver);
        switch (type) {
        case QEvent::ShortcutOverride:
            // No shortcut of the window behind fires: the key comes as a plain press, and goes below.
            if (behind)
                event->accept();
            return behind;
        case QEvent::KeyPress:
            if (!behind) {
                if (!key->isAutoRepeat())
                    fPressedIn.insert(key->key(), owner);
                return false;
            }
            Redirect(owner, receiver, key);
            return true;
        default: {
            // A release whose key went down under another owner (the dialog it closed or opened) is
            // no key for this one.
            if (!key->isAutoRepeat() && fPressedIn.contains(key->key())) {
                const QPointer<TFormBase> pressedIn = fPressedIn.take(key->key());
                if (pressedIn != owner)
                    return true;
            }
            return behind;
        }
        }
    }

private:
    explicit TKeyboardGuard(QObject* parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &TKeyboardGuard::FocusChanged);
    }

    // Behind the owner: not one of its controls, nor the busy mask of a form it lies over. While a
    // modal pop-up of the owner is up, the owner's own controls outside it are behind too.
    static bool Behind(TFormBase* owner, const QWidget* widget)
    {
        for (TFormBase* f = owner; f; f = f->OwnerForm())
            if (widget == f->MaskBusy)
                return false;
        if (QWidget* popup = ModalPopupOf(owner))
            return widget != popup && !popup->isAncestorOf(widget);
        return widget != owner && !owner->isAncestorOf(widget);
    }

    // Where the keys go in the owner: the control that had them there, else its first; in its modal
    // pop-up while one is up.
    static QWidget* Target(TFormBase* owner)
    {
        if (QWidget* popup = ModalPopupOf(owner)) {
            if (auto* form = qobject_cast<TFormBase*>(popup))
                return Target(form);
            QWidget* inside = QApplication::focusWidget();
            if (inside && popup->isAncestorOf(inside) && inside->isVisible() && inside->isEnabled())
                return inside;
            const QList<QWidget*> chain = FocusChainIn(popup, owner);
            return chain.isEmpty() ? popup : chain.first();
        }
        QWidget* inside = owner->focusWidget();
        if (inside && (inside == owner || owner->isAncestorOf(inside)) && inside->isVisible() && inside->isEnabled())
            return inside;
        QWidget* first = owner->FirstFocus();
        return first && first->isVisible() && first->isEnabled() ? first : owner;
    }

    void Redirect(TFormBase* owner, QWidget* receiver, QKeyEvent* key)
    {
        // Only the key as it was sent, not again on its way up from a control to its parents.
        if (QWidget* focus = QApplication::focusWidget(); focus && focus != receiver && receiver->isAncestorOf(focus))
            return;
        QWidget* target = Target(owner);
        if (QApplication::focusWidget() != target)
            target->setFocus(Qt::OtherFocusReason);
        std::unique_ptr<QKeyEvent> copy(static_cast<QKeyEvent*>(key->clone()));
        QApplication::sendEvent(target, copy.get());
    }

    void FocusChanged(QWidget* old, QWidget* now)
    {
        if (fBouncing || !now)
            return;
        TFormBase* owner = TFormBase::KeyboardOwner(now);
        if (!owner || !Behind(owner, now))
            return;
        // The form behind wants the keys here once the dialogs over it have gone.
        for (QWidget* p = now; p; p = p->parentWidget())
            if (auto* form = qobject_cast<TFormBase*>(p)) {
                if (!form->Mask->isHidden() && now != form->Mask)
                    form->fFocusBeforeMask = now;
                break;
            }
        QWidget* back = old && (old == owner || owner->isAncestorOf(old)) && old->isVisible() && old->isEnabled()
                            ? old
                            : Target(owner);
        const QScopedValueRollback<bool> bouncing(fBouncing, true);
        back->setFocus(Qt::OtherFocusReason);
    }

    QHash<int, QPointer<TFormBase>> fPressedIn;   // per key down: the form that had the keys then
    bool fBouncing = false;
};

// ---------------------------------------------------------------- TFormBase

TFormBase::TFormBase(QWidget* parent) : QWidget(parent)
{
    TKeyboardGuard::Install();
    // A dialog made inside a window whose book is held carries the book from its first part on, so
    // that each part is styled once.
    if (parent)
        CarryStyleBook(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    pnlBase = new QFrame(this);
    pnlBase->setObjectName(QStringLiteral("pnlBase"));
    pnlBase->installEventFilter(this);   // its look decides what of the form is solid
    TStyles::SetStyleLookup(pnlBase, QStringLiteral("_formBackgroundstyle"));

    TQToolbar3 = new TTQToolbar(pnlBase);
    TQToolbar3->setObjectName(QStringLiteral("TQToolbar3"));
    TStyles::SetStyleLookup(TQToolbar3, QStringLiteral("titlebarstyle"));
    TQToolbar3->setFixedHeight(49);
    TQToolbar3->SetAutoSelectButtonType(true);
    TQToolbar3->SetMinimalButtonType(TTQButtonType::btToolButtonSmall);
    TQToolbar3->SetMaximalButtonType(TTQButtonType::btToolButtonMedium);

    btnClose = new QToolButton(TQToolbar3);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    TStyles::SetStyleLookup(btnClose, QStringLiteral("speedbuttonstyle"));
    btnClose->setFixedSize(38, 29);
    btnClose->setIconSize(QSize(16, 16));
    TStyles::BindIcon(btnClose, QStringLiteral("close"));
    TQLayout::SetAlign(btnClose, TAlignLayout::MostRight);
    connect(btnClose, &QToolButton::clicked, this, [this] { btnCloseClick(); });

    LayoutLoadingIndicator = new QWidget(TQToolbar3);
    LayoutLoadingIndicator->setFixedSize(38, 29);
    TQLayout::SetAlign(LayoutLoadingIndicator, TAlignLayout::Right);
    ProgressBarLoadingIndicator = new QProgressBar(LayoutLoadingIndicator);
    ProgressBarLoadingIndicator->setObjectName(QStringLiteral("ProgressBarLoadingIndicator"));
    TStyles::SetStyleLookup(ProgressBarLoadingIndicator, QStringLiteral("progressbarstyle"));
    ProgressBarLoadingIndicator->setRange(0, 30);
    ProgressBarLoadingIndicator->setTextVisible(false);
    ProgressBarLoadingIndicator->setGeometry(0, 11, 38, 7);

    lblTitle = new TElidedLabel(TQToolbar3);   // a long title ends in "…" with the whole one as tooltip
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    TStyles::SetStyleLookup(lblTitle, QStringLiteral("listboxheaderlabel"));
    lblTitle->setWordWrap(false);
    TQLayout::SetAlign(lblTitle, TAlignLayout::Client);
    TQLayout::SetMargins(lblTitle, QMargins(0, 0, 5, 0));
    MakeDragHandle(TQToolbar3);

    TimerLoadingInidcator = new QTimer(this);
    TimerLoadingInidcator->setInterval(Timings.LoadingIndicatorMs);
    connect(TimerLoadingInidcator, &QTimer::timeout, this, [this] {
        if (fLoadingIndicatorTicks)
            TimerLoadingInidcatorTimer();
    });
    TimeRequestBusy = new QTimer(this);
    TimeRequestBusy->setInterval(Timings.RequestBusyMs);
    connect(TimeRequestBusy, &QTimer::timeout, this, [this] { TimeRequestBusyTimer(); });

    Mask = new TMaskPanel(this);
    Mask->setObjectName(QStringLiteral("Mask"));
    TStyles::SetStyleLookup(Mask, QStringLiteral("_MaskBackgroundstyle"));
    Mask->setAttribute(Qt::WA_StyledBackground, false);   // painted at its opacity

    new TRealignHook(pnlBase, [this] { TQLayout::ArrangeChildren(pnlBase); });

    // Creation: both masks down, the title-bar progress hidden, the settings' style book.
    LayoutLoadingIndicator->hide();
    TimerLoadingInidcator->stop();
    TimeRequestBusy->stop();
    HideBusyMask();
    HideFormModalMask();
    LoadStyleBook();
    LayoutOverlays();
}

TFormBase::~TFormBase()
{
    delete fSolidCover.data();   // it lies in the other form
    DropTypeAhead();
    // A dialog that had to sit in the owner's window is no child of this form: it goes with it.
    const QList<QPointer<TFormBase>> children = fChildDialogs;
    for (const QPointer<TFormBase>& child : children)
        if (child && child->parentWidget() != this)
            delete child.data();
    // The rest die with this form's widgets, when it is no TFormBase any more: they must not call back.
    for (const QPointer<TFormBase>& child : children)
        if (child)
            child->fOwnerForm = nullptr;
    fChildDialogs.clear();
    // While the owner itself is being destroyed it is no TFormBase any more and the cast fails.
    QObject* owner = fOwnerForm ? static_cast<QObject*>(fOwnerForm.data()) : parentWidget();
    if (auto* form = qobject_cast<TFormBase*>(owner)) {
        // Gone from the owner's dialogs first: the mask comes down unless another one is still open.
        form->fChildDialogs.removeAll(this);
        form->HideFormModalMask();
    }
}

void TFormBase::AdoptChild(TFormBase* child)
{
    child->fOwnerForm = this;
    fChildDialogs.removeAll(nullptr);
    fChildDialogs.removeAll(child);
    fChildDialogs << child;
}

TFormBase* TFormBase::OpenChildDialog() const
{
    for (auto it = fChildDialogs.crbegin(); it != fChildDialogs.crend(); ++it)
        if (*it && !(*it)->isHidden() && !(*it)->fClosing)
            return it->data();
    return nullptr;
}

TFormBase* TFormBase::KeyboardOwner(const QWidget* widget)
{
    auto* owner = widget ? qobject_cast<TFormBase*>(widget->window()) : nullptr;
    for (int depth = 0; owner && depth < 64; ++depth) {
        TFormBase* child = owner->OpenChildDialog();
        if (!child)
            break;
        owner = child;
    }
    return owner;
}

QWidget* TFormBase::FirstFocus() const
{
    return nullptr;
}

void TFormBase::ChildDialogHidden(TFormBase* child)
{
    // The keys go to the dialog still open over this form, or back to where they were before.
    if (TFormBase* open = OpenChildDialog(); open && open != child) {
        QWidget* inside = open->focusWidget();
        (inside && open->isAncestorOf(inside) ? inside : static_cast<QWidget*>(open))->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (fFocusBeforeMask && fFocusBeforeMask->isVisible() && fFocusBeforeMask->isEnabled())
        fFocusBeforeMask->setFocus(Qt::OtherFocusReason);
    else if (isVisible())
        setFocus(Qt::OtherFocusReason);
    fFocusBeforeMask = nullptr;
}

void TFormBase::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && !fMovingParent && fOwnerForm)
        fOwnerForm->ChildDialogHidden(this);
}

QList<QWidget*> TFormBase::OwnFocusChain() const
{
    return FocusChainIn(this, this);
}

bool TFormBase::CycleFocus(bool next)
{
    if (!isVisible())
        return false;
    return CycleFocusIn(this, this, next);
}

bool TFormBase::focusNextPrevChild(bool next)
{
    if (TFormBase* child = OpenChildDialog())
        return child->focusNextPrevChild(next);
    if (QWidget* popup = ModalPopupOf(this))
        return CycleFocusIn(popup, this, next);
    if (IsChildDialog())
        return CycleFocus(next) || true;
    return QWidget::focusNextPrevChild(next);
}

bool TFormBase::RunOwnShortcut(const QKeyCombination& key)
{
    // The dialog's own shortcuts: the form behind has its own for the same keys, and Qt would call
    // that ambiguous and run neither, so the dialog runs its own itself.
    const QKeySequence pressed(key);
    auto ours = [this](QObject* o) {   // not one of a dialog opened over this one
        for (QObject* p = o->parent(); p; p = p->parent())
            if (qobject_cast<TFormBase*>(p))
                return p == this;
        return false;
    };
    for (QShortcut* s : findChildren<QShortcut*>()) {
        if (ours(s) && s->isEnabled() && s->keys().contains(pressed)) {
            emit s->activated();
            return true;
        }
    }
    for (QAction* a : findChildren<QAction*>()) {
        if (ours(a) && a->isEnabled() && a->shortcuts().contains(pressed)) {
            a->trigger();
            return true;
        }
    }
    return false;
}

bool TFormBase::event(QEvent* event)
{
    // A shortcut of the form behind would fire through an open dialog: the dialog claims every key,
    // so it arrives as a plain key press that goes no further than the dialog.
    if (event->type() == QEvent::ShortcutOverride && IsChildDialog()) {
        event->accept();
        return true;
    }
    const bool done = QWidget::event(event);
    if (CoverChanges(event->type()) || event->type() == QEvent::ParentChange)
        UpdateSolidCover();
    if (event->type() == QEvent::WindowTitleChange)
        WindowTitleChanged();
    return done;
}

void TFormBase::keyPressEvent(QKeyEvent* event)
{
    if (IsChildDialog()) {
        RunOwnShortcut(event->keyCombination());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormBase::keyReleaseEvent(QKeyEvent* event)
{
    if (IsChildDialog()) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

namespace {

// Laid right under a form that is shown over another one, on the area its solid panel covers: Qt
// takes it for opaque there, so nothing beneath the form (the other form's widgets, its dim) is
// painted where the form's panel paints over it anyway. It paints nothing and takes no input.
class TSolidCover : public QWidget
{
public:
    explicit TSolidCover(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SolidCover"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

void TFormBase::UpdateSolidCover()
{
    // Only a form opened over another one: a form docked in a window is laid out with its parts.
    QWidget* parent = parentWidget();
    const QRegion solid = fOwnerForm && parent && !isWindow() && isVisible() ? SolidArea() : QRegion();
    if (solid.isEmpty()) {
        if (fSolidCover)
            fSolidCover->hide();
        return;
    }
    if (!fSolidCover || fSolidCover->parentWidget() != parent) {
        delete fSolidCover.data();
        fSolidCover = new TSolidCover(parent);
    }
    if (fSolidCover->geometry() != geometry())
        fSolidCover->setGeometry(geometry());
    if (fSolidCover->mask() != solid)
        fSolidCover->setMask(solid);
    const QObjectList& siblings = parent->children();
    if (siblings.indexOf(fSolidCover.data()) != siblings.indexOf(this) - 1)
        fSolidCover->stackUnder(this);
    fSolidCover->show();
}

QRegion TFormBase::SolidArea() const
{
    if (!pnlBase || pnlBase->isHidden() || graphicsEffect() || pnlBase->graphicsEffect()
        || !(pnlBase->testAttribute(Qt::WA_StyledBackground) || pnlBase->autoFillBackground()))
        return {};
    const QBrush brush = pnlBase->palette().brush(pnlBase->backgroundRole());
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
        return {};
    // Wider than any corner radius of the books.
    constexpr int kCorner = 12;
    const QRect r = pnlBase->geometry() & rect();
    if (r.width() <= 2 * kCorner || r.height() <= 2 * kCorner)
        return {};
    QRegion area(r.adjusted(kCorner, 0, -kCorner, 0));
    area += r.adjusted(0, kCorner, 0, -kCorner);
    return area;
}

void TFormBase::LayoutOverlays()
{
    pnlBase->setGeometry(rect());
    if (MaskBusy)
        MaskBusy->setGeometry(rect());
    Mask->setGeometry(rect());
}

void TFormBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutOverlays();
}

void TFormBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && !fMovingParent)
        FormShow();
}

void TFormBase::FormShow()
{
    lblTitle->setText(windowTitle());
    fShownTitle = windowTitle();
}

void TFormBase::WindowTitleChanged()
{
    // A title set once the form shows (a dialog that learns what it asks while it loads) reaches the
    // title on screen too, unless the form put a text of its own there.
    if (fShownTitle && lblTitle->text() == *fShownTitle) {
        lblTitle->setText(windowTitle());
        fShownTitle = windowTitle();
    }
}

void TFormBase::Close()
{
    if (fClosing)
        return;
    close();
}

void TFormBase::closeEvent(QCloseEvent* event)
{
    if (!fClosing) {
        fClosing = true;
        FormClose();
        // The last dialog over its owner takes the owner's mask down once this event is handled, not
        // only when it is freed: the next thing pressed reaches the owner.
        if (fOwnerForm)
            QMetaObject::invokeMethod(
                fOwnerForm.data(),
                [owner = fOwnerForm] {
                    if (owner)
                        owner->HideFormModalMask();
                },
                Qt::QueuedConnection);
    }
    event->accept();   // and WA_DeleteOnClose frees it once this event is handled
}

void TFormBase::FormClose()
{
}

void TFormBase::btnCloseClick()
{
    Close();
}

void TFormBase::MakeBusyMask()
{
    // Made when first needed: most forms never show it, and every part of a form is styled when it
    // opens, shown or not. The box in it (spinner and text) comes with the first spell that animates.
    if (MaskBusy)
        return;
    MaskBusy = new TMaskPanel(this);
    MaskBusy->setObjectName(QStringLiteral("MaskBusy"));
    TStyles::SetStyleLookup(MaskBusy, QStringLiteral("_MaskBusyBackgroundstyle"));
    MaskBusy->setAttribute(Qt::WA_StyledBackground, false);   // painted by the mask itself
    MaskBusy->KeyTaken = [this](QKeyEvent* event) { KeepTypeAhead(event); };
    new TRealignHook(MaskBusy, [this] { TQLayout::ArrangeChildren(MaskBusy); });
    MaskBusy->setGeometry(rect());
    MaskBusy->hide();
    TStyles::Instance().CarryBookWhenShown(MaskBusy);   // over the login screen
}

void TFormBase::MakeBusyBox()
{
    if (RectangleMask)
        return;
    RectangleMask = new QFrame(MaskBusy);
    RectangleMask->setObjectName(QStringLiteral("RectangleMask"));
    TStyles::SetStyleLookup(RectangleMask, QStringLiteral("_busyBoxstyle"));
    RectangleMask->setFixedSize(212, 85);
    RectangleMask->setContentsMargins(5, 5, 5, 5);
    TQLayout::SetAlign(RectangleMask, TAlignLayout::Center);
    MaskAniIndicator = new TActivityIndicator(RectangleMask);
    MaskAniIndicator->setFixedSize(30, 37);
    MaskAniIndicator->setAutoFillBackground(false);
    TQLayout::SetAlign(MaskAniIndicator, TAlignLayout::Center);
    lblMaskBusyText = new QLabel(RectangleMask);
    lblMaskBusyText->setAlignment(Qt::AlignCenter);
    TQLayout::SetAlign(lblMaskBusyText, TAlignLayout::Bottom);
    TQLayout::SetMargins(lblMaskBusyText, QMargins(0, 5, 0, 0));
    new TRealignHook(RectangleMask, [this] { TQLayout::ArrangeChildren(RectangleMask); });
    RectangleMask->hide();
}

void TFormBase::ShowBusyMask(bool animate, const QString& text)
{
    MakeBusyMask();
    if (animate)
        MakeBusyBox();
    MaskBusy->raise();
    // Only a spell that animates shows the box; without it there is no box, or it stays hidden.
    if (RectangleMask) {
        MaskAniIndicator->hide();
        MaskAniIndicator->Stop();
        lblMaskBusyText->setText(text);
        lblMaskBusyText->setVisible(!text.isEmpty());
        if (animate) {
            MaskAniIndicator->show();
            MaskAniIndicator->Start();
        }
        RectangleMask->setVisible(animate);
    }
    MaskBusy->setGeometry(rect());
    MaskBusy->show();
    MaskBusy->setEnabled(true);
    MaskBusy->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Keys typed while busy land on the mask, not on the controls under it; the control that had
    // the focus gets it back when the mask comes down.
    QWidget* focused = focusWidget();
    if (focused && focused != MaskBusy)
        fFocusBeforeBusy = focused;
    MaskBusy->setFocus(Qt::OtherFocusReason);
    TimeRequestBusy->setInterval(Timings.RequestBusyMs);
    TimeRequestBusy->start();
}

void TFormBase::HideBusyMask()
{
    const bool maskHadFocus = MaskBusy && MaskBusy->hasFocus();
    TimeRequestBusy->stop();
    LayoutLoadingIndicator->hide();
    TimerLoadingInidcator->stop();
    if (MaskBusy)
        MaskBusy->hide();
    if (RectangleMask) {
        MaskAniIndicator->hide();
        MaskAniIndicator->Stop();
        lblMaskBusyText->hide();
    }
    if (maskHadFocus && fFocusBeforeBusy && fFocusBeforeBusy->isVisible() && fFocusBeforeBusy->isEnabled())
        fFocusBeforeBusy->setFocus(Qt::OtherFocusReason);
    else if (maskHadFocus && isVisible())
        setFocus(Qt::OtherFocusReason);   // not left on the hidden mask: the window has the keys
    fFocusBeforeBusy = nullptr;
    // The keys typed meanwhile follow once the code that took the mask down has finished its work
    // (the answer it handles is bound to the window first).
    if (!fTypeAhead.isEmpty() && !fTypeAheadPosted) {
        fTypeAheadPosted = true;
        QTimer::singleShot(0, this, [this] {
            fTypeAheadPosted = false;
            DeliverTypeAhead();
        });
    }
}

void TFormBase::KeepTypeAhead(QKeyEvent* event)
{
    // Escape is no type-ahead: it would cancel whatever shows when the mask comes down.
    if (event->key() == Qt::Key_Escape || !BusyMaskVisible())
        return;
    // A key goes up as it went down: the release of a key pressed before the mask (which may have
    // raised it) is not kept, or the key would act twice.
    if (event->type() == QEvent::KeyRelease) {
        bool pressedUnderMask = false;
        for (const QKeyEvent* kept : std::as_const(fTypeAhead))
            if (kept->type() == QEvent::KeyPress && kept->key() == event->key())
                pressedUnderMask = true;
        if (!pressedUnderMask)
            return;
    }
    fTypeAhead << static_cast<QKeyEvent*>(event->clone());
}

void TFormBase::DropTypeAhead()
{
    qDeleteAll(fTypeAhead);
    fTypeAhead.clear();
}

void TFormBase::DeliverTypeAhead()
{
    while (!fTypeAhead.isEmpty()) {
        // Busy again: the rest waits for that mask to come down. A dialog opened over the window
        // meanwhile is not what the keys were typed for: they are dropped.
        if (BusyMaskVisible())
            return;
        if (OpenChildDialog() || !Mask->isHidden() || !isVisible()) {
            DropTypeAhead();
            return;
        }
        QKeyEvent* key = fTypeAhead.takeFirst();
        QWidget* target = focusWidget();
        if (!target || target == MaskBusy || !target->isVisible() || (target != this && !isAncestorOf(target)))
            target = this;
        QPointer<TFormBase> self(this);
        // Sent as a typed key is: through the application's key preview, to the focused control and
        // on to its parents when that does not use it.
        QApplication::sendEvent(target, key);
        delete key;
        if (!self)
            return;
    }
}

bool TFormBase::BusyMaskVisible() const
{
    return MaskBusy && !MaskBusy->isHidden();
}

void TFormBase::TimeRequestBusyTimer()
{
    TimeRequestBusy->stop();
    LayoutLoadingIndicator->show();
    ProgressBarLoadingIndicator->setValue(0);
    TimerLoadingInidcator->setInterval(Timings.LoadingIndicatorMs);
    TimerLoadingInidcator->start();
}

void TFormBase::TimerLoadingInidcatorTimer()
{
    if (ProgressBarLoadingIndicator->value() >= ProgressBarLoadingIndicator->maximum())
        ProgressBarLoadingIndicator->setValue(0);
    ProgressBarLoadingIndicator->setValue(ProgressBarLoadingIndicator->value() + 1);
}

void TFormBase::ShowFormModalMask(TModalMaskOpacityMode mode)
{
    if (!Mask->isHidden())
        return;
    // Where the keys were, to give them back when the dialogs over the mask have gone.
    QWidget* focused = QApplication::focusWidget();
    fFocusBeforeMask = focused && (focused == this || isAncestorOf(focused)) ? focused : nullptr;
    switch (mode) {
    case TModalMaskOpacityMode::mmNormal: Mask->SetOpacity(0.1); break;
    case TModalMaskOpacityMode::mmNone: Mask->SetOpacity(0); break;
    case TModalMaskOpacityMode::mmFull: Mask->SetOpacity(1); break;
    }
    Mask->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    Mask->setGeometry(rect());
    Mask->show();
    Mask->setEnabled(true);
    Mask->raise();
}

void TFormBase::HideFormModalMask()
{
    // A dialog still open over this form keeps the mask it stands on, whoever closes first: a dialog
    // opened from another one (the charge from payment selection's "OK + Betalen") outlives its opener.
    if (OpenChildDialog())
        return;
    Mask->hide();
    Mask->lower();
}

namespace {
TSimpleTextDialog* OpenTextMessage(TFormBase* owner, const QString& text, const QString& caption, bool bold,
                                   bool errorFrame, bool showIcon, std::function<void()> onOk,
                                   std::function<void()> onCancel, const QString& okText)
{
    auto* dialog = TFormBase::ChildForm<TSimpleTextDialog>(owner);
    if (onCancel) {
        dialog->btnNo->show();
        dialog->OnCancel = std::move(onCancel);
    }
    if (onOk)
        dialog->OnOk = std::move(onOk);
    if (!okText.isEmpty()) {
        dialog->btnYes->setText(okText);
        dialog->btnYes->WidenToCaption(TTQButtonType::btLargeButton);
    }
    QString memo = text;
    memo.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    memo.replace(QStringLiteral("</br>"), QStringLiteral("\n"));
    dialog->SetMemoText(memo);
    dialog->setWindowTitle(caption);
    dialog->SetMemoBold(bold);
    dialog->SetErrorFrame(errorFrame);
    dialog->SVG2LinkedImage1->setVisible(showIcon);
    return dialog;
}
} // namespace

void TFormBase::ShowTextMessage(const QString& text, const QString& caption, bool bold, bool errorFrame,
                                bool showIcon, std::function<void()> onOk, std::function<void()> onCancel,
                                const QString& okText)
{
    OpenTextMessage(this, text, caption, bold, errorFrame, showIcon, std::move(onOk), std::move(onCancel), okText)
        ->show();
}

namespace {
// A question's second answer has the focus: the questions ask before money moves or a safeguard
// goes, so a reflex Enter takes the answer that keeps things as they are.
class TQuestionDialog : public TSimpleTextDialog
{
public:
    using TSimpleTextDialog::TSimpleTextDialog;

protected:
    QWidget* FirstFocus() const override { return btnNo; }
};
} // namespace

void TFormBase::ShowQuestion(const QString& text, const QString& caption, std::function<void()> onYes,
                             std::function<void()> onNo, const QString& yesText, const QString& noText)
{
    auto* dialog = ChildForm<TQuestionDialog>(this);
    QString memo = text;
    memo.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    memo.replace(QStringLiteral("</br>"), QStringLiteral("\n"));
    dialog->SetMemoText(memo);
    dialog->setWindowTitle(caption);
    dialog->SVG2LinkedImage1->setVisible(true);
    dialog->btnYes->setText(yesText);
    dialog->btnNo->setText(noText);
    // The question names its answers: their keys show them whole.
    dialog->btnYes->WidenToCaption();
    dialog->btnNo->WidenToCaption();
    dialog->btnNo->show();
    dialog->OnOk = std::move(onYes);
    dialog->OnCancel = onNo ? std::move(onNo) : std::function<void()>([] {});
    dialog->show();
}

void TFormBase::ShowSimpleMessage(const QString& text)
{
    ShowTextMessage(text, QString(), false, false, true, nullptr, nullptr, QString());
}

void TFormBase::ShowPDFDocument(const QByteArray& bytes, const QString& caption, int rotation)
{
    if (PdfDocumentOpener)
        PdfDocumentOpener(this, bytes, caption, rotation);
    else
        WriteLog(QStringLiteral("Geen PDF-viewer beschikbaar voor: ") + caption, TLogType::Warning);
}

void TFormBase::WriteLog(const QString& text, TLogType level) const
{
    WriteToLog().Log(text, level, QString());
}

bool TFormBase::IsInRole(TRolls role) const
{
    return RoleCheck ? RoleCheck(role) : false;
}

void TFormBase::LoadStyleBook()
{
    const QString chosen = TStyles::ChosenThemeProvider ? TStyles::ChosenThemeProvider() : QString();
    // An empty or unknown name gives the dark book (and the dark-theme flag).
    TStyles::Instance().ApplyStyleBook(chosen);
}

void TFormBase::CarryStyleBook(QWidget* form)
{
    TStyles::Instance().CarryBook(form);
}

void TFormBase::MakeDragHandle(QWidget* handle)
{
    if (!fDragHandle1)
        fDragHandle1 = handle;
    else
        fDragHandle2 = handle;
    handle->installEventFilter(this);
}

bool TFormBase::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == pnlBase && (CoverChanges(type) || type == QEvent::PaletteChange || type == QEvent::StyleChange)) {
        UpdateSolidCover();
        return false;
    }
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (mouse && watched && (watched == fDragHandle1 || watched == fDragHandle2)) {
        auto* me = static_cast<QMouseEvent*>(event);
        switch (type) {
        case QEvent::MouseButtonPress:
            if (me->button() == Qt::LeftButton) {
                if (isWindow()) {
                    if (windowHandle())
                        windowHandle()->startSystemMove();
                } else {
                    fDragging = true;
                    fDragOffset = me->globalPosition().toPoint() - pos();
                }
            }
            break;
        case QEvent::MouseMove:
            if (fDragging && parentWidget()) {
                QPoint to = me->globalPosition().toPoint() - fDragOffset;
                const QRect area = parentWidget()->rect();
                to.setX(qBound(area.left(), to.x(), qMax(area.left(), area.right() - width())));
                to.setY(qBound(area.top(), to.y(), qMax(area.top(), area.bottom() - height())));
                move(to);
            }
            break;
        case QEvent::MouseButtonRelease:
            fDragging = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
