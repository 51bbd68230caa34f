#pragma once
// TFormBase: the base of every window. Gives each one the same title bar, a busy mask with a delayed
// progress indicator in the title bar, a modal mask behind child dialogs, text messages, logging,
// role checks and the style book of the settings. Child dialogs open over the calling form through
// ChildForm and free themselves when they close.
#include "core/Logging.h"
#include "core/uCommon.h"

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QKeyCombination>
#include <QList>
#include <QPointer>
#include <QString>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <optional>
#include <type_traits>

class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;
class TTQToolbar;

// Delays of the busy mask; tests shorten them.
struct TFormBaseTimings
{
    int RequestBusyMs = 2000;       // busy this long before the title-bar progress shows
    int LoadingIndicatorMs = 50;    // one step of the title-bar progress
    int SpinnerStepMs = 50;         // one step of the busy spinner
};

// An overlay that takes every mouse and key event aimed at what lies under it. Paints its colour at
// its own opacity, as one fill of the colour with that opacity worked in.
class TMaskPanel : public QWidget
{
    Q_OBJECT
    // Set by the style sheets (qproperty-MaskColor), not as a background: a styled background would
    // be painted at full strength.
    Q_PROPERTY(QColor MaskColor READ MaskColor WRITE SetMaskColor)
public:
    explicit TMaskPanel(QWidget* parent);
    QColor MaskColor() const { return fMaskColor; }
    void SetMaskColor(const QColor& color)
    {
        fMaskColor = color;
        UpdateOpaque();
        update();
    }
    double Opacity() const { return fOpacity; }
    void SetOpacity(double opacity);
    // A sibling under the mask that paints all of itself in its palette's window colour (the login
    // mask). While it is shown and covers the whole mask, the mask paints its colour laid over that
    // one, opaque, so nothing under the mask needs painting at all.
    void SetPlainBackdrop(QWidget* backdrop);
    // Given every key pressed on the mask (the busy mask keeps them for when it comes down).
    std::function<void(QKeyEvent*)> KeyTaken;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QColor PlainBackdropColor() const;   // invalid unless a plain backdrop covers the mask now
    QColor FillColor() const;            // the opaque colour over that backdrop; else invalid
    void UpdateOpaque();
    double fOpacity = 1.0;
    QColor fMaskColor = QColor(0, 0, 0, 60);
    QPointer<QWidget> fBackdrop;
};

// The busy spinner.
class TActivityIndicator : public QWidget
{
public:
    explicit TActivityIndicator(QWidget* parent);
    void Start();
    void Stop();
    bool IsAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* fTimer;
    int fStep = 0;
};

class TFormBase : public QWidget
{
    Q_OBJECT
public:
    explicit TFormBase(QWidget* parent = nullptr);
    ~TFormBase() override;

    static inline TFormBaseTimings Timings;

    // Busy mask: swallows all input on the window, title bar included. With animate the dark box
    // with the spinner shows, and the text in it when not empty; without, the mask is a bare overlay.
    // One HideBusyMask ends every earlier ShowBusyMask. Keys typed while it is up (but Escape) are
    // kept in order and go to the window once it has come down and the current event is handled;
    // they are dropped when a dialog has opened over the window meanwhile.
    void ShowBusyMask(bool animate, const QString& text);
    void HideBusyMask();
    bool BusyMaskVisible() const;

    // What of this form its panel paints opaque, every pixel, in the form's coordinates: nothing under
    // the form is seen there. The panel's corners are left out (a dialog's panel is rounded), and the
    // whole when the panel's background is no solid colour, hidden, or fading.
    QRegion SolidArea() const;

    // Modal mask behind child dialogs; a mask already up keeps its first opacity. It stays up while a
    // child dialog is open over the form, whoever asks it down.
    void ShowFormModalMask(TModalMaskOpacityMode mode);
    void HideFormModalMask();

    // Opens a message dialog over this form. "<br>" and "</br>" become line breaks; the cancel
    // button shows only with onCancel; okText (when not empty) renames OK and widens it.
    void ShowTextMessage(const QString& text, const QString& caption, bool bold, bool errorFrame, bool showIcon,
                         std::function<void()> onOk, std::function<void()> onCancel, const QString& okText);
    void ShowSimpleMessage(const QString& text);
    // A question the cashier answers with the words it asks for ("Ja" / "Nee" unless named): its two
    // keys carry those words, the first runs onYes, the second (and closing it) onNo.
    void ShowQuestion(const QString& text, const QString& caption, std::function<void()> onYes,
                      std::function<void()> onNo, const QString& yesText = QStringLiteral("Ja"),
                      const QString& noText = QStringLiteral("Nee"));

    // Opens the PDF viewer over this form; the application installs the opener (the viewer lives
    // with the application, not in this library).
    void ShowPDFDocument(const QByteArray& bytes, const QString& caption, int rotation);
    static inline std::function<void(TFormBase* owner, const QByteArray& bytes, const QString& caption, int rotation)>
        PdfDocumentOpener;

    void WriteLog(const QString& text, TLogType level) const;

    // Whether the logged-in account has the role; the application installs the check of the main
    // data module. Without one no role is granted.
    bool IsInRole(TRolls role) const;
    static inline std::function<bool(TRolls)> RoleCheck;

    // Applies the style book the settings name (the dark one when none or an unknown one).
    void LoadStyleBook();
    // A dialog opened while the application's book is held back carries the book itself.
    static void CarryStyleBook(QWidget* form);

    template <class T>
    static T* CreateForm()
    {
        return new T();
    }

    // The one way dialogs are opened: the dialog is placed inside ownerForm, over its modal mask.
    // The caller sets its callbacks and calls show(); it frees itself when it closes and takes the
    // owner's modal mask down.
    template <class T>
    static T* ChildForm(TFormBase* ownerForm)
    {
        // Built inside its owner where it can be: its parts then take their style once, where they
        // are shown, and not a second time when the dialog is moved into the owner.
        T* form = nullptr;
        if constexpr (std::is_constructible_v<T, QWidget*>)
            form = ownerForm ? new T(ownerForm) : CreateForm<T>();
        else
            form = CreateForm<T>();
        form->setObjectName(QString());
        if (ownerForm) {
            if (form->parentWidget() != ownerForm || form->isWindow())
                form->setParent(ownerForm);
            CarryStyleBook(form);
            ownerForm->ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
            ownerForm->AdoptChild(form);
        }
        return form;
    }

    // The form this one was opened over through ChildForm (none for a window of its own). A dialog
    // too large for its owner sits in the owner's window instead, but keeps its owner.
    TFormBase* OwnerForm() const { return fOwnerForm.data(); }
    // The child dialog that has the keys: the last one opened that is still shown (none without).
    TFormBase* OpenChildDialog() const;
    // The form that owns the keyboard in the widget's window: the window itself, or the dialog opened
    // last over it, or the one opened last over that dialog, and so on. None outside a form's window.
    static TFormBase* KeyboardOwner(const QWidget* widget);

    // Closes the window once; a second call while it closes does nothing.
    void Close();

    std::function<void()> DoClose;   // free for the owner's use; the bases never call it

    // Components.
    QFrame* pnlBase;
    TTQToolbar* TQToolbar3;
    QToolButton* btnClose;
    QLabel* lblTitle;
    QWidget* LayoutLoadingIndicator;
    QProgressBar* ProgressBarLoadingIndicator;
    QTimer* TimerLoadingInidcator;
    QTimer* TimeRequestBusy;
    TMaskPanel* MaskBusy = nullptr;   // made when first shown
    QFrame* RectangleMask = nullptr;   // the box: made with the first spell that animates
    TActivityIndicator* MaskAniIndicator = nullptr;
    QLabel* lblMaskBusyText = nullptr;
    TMaskPanel* Mask;

    virtual void btnCloseClick();

protected:
    virtual void FormShow();
    virtual void FormClose();
    // The window title changed; a form showing it brings its title on screen along.
    virtual void WindowTitleChanged();
    void TimeRequestBusyTimer();
    void TimerLoadingInidcatorTimer();
    // Lets a press on the widget drag the window (the title bar, a dialog's button bar).
    void MakeDragHandle(QWidget* handle);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // While a child dialog is open the keys stay in it: Tab cycles through its controls only, and
    // keys it does not use go nowhere (not to the form behind it).
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The control that takes the keys when the form opens; none: the form itself.
    virtual QWidget* FirstFocus() const;
    // This form's own controls that Tab reaches, in focus-chain order (not those of a dialog over it).
    QList<QWidget*> OwnFocusChain() const;

    // A dialog's title-bar progress shows but does not move.
    bool fLoadingIndicatorTicks = true;
    // Set while a dialog moves to another parent: the hide and show that come with it are no
    // closing and no new showing (no focus hand-back, no second load).
    bool fMovingParent = false;

private:
    friend class TKeyboardGuard;
    void AdoptChild(TFormBase* child);
    void ChildDialogHidden(TFormBase* child);
    bool IsChildDialog() const { return parentWidget() && !isWindow(); }
    bool CycleFocus(bool next);
    bool RunOwnShortcut(const QKeyCombination& key);
    void LayoutOverlays();
    void MakeBusyMask();
    void MakeBusyBox();
    // Keeps the cover under this form (shown over another one) on its solid area.
    void UpdateSolidCover();
    QPointer<QWidget> fSolidCover;
    QPointer<TFormBase> fOwnerForm;
    QList<QPointer<TFormBase>> fChildDialogs;   // opened over this form, oldest first
    QPointer<QWidget> fFocusBeforeMask;
    bool fClosing = false;
    std::optional<QString> fShownTitle;   // the window title the title on screen took when the form showed
    QPointer<QWidget> fFocusBeforeBusy;
    void KeepTypeAhead(QKeyEvent* event);
    void DeliverTypeAhead();
    void DropTypeAhead();
    QList<QKeyEvent*> fTypeAhead;   // keys typed under the busy mask, oldest first
    bool fTypeAheadPosted = false;
    QWidget* fDragHandle1 = nullptr;
    QWidget* fDragHandle2 = nullptr;
    bool fDragging = false;
    QPoint fDragOffset;
};
