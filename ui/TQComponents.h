#pragma once
// The program's own small controls: sized buttons, the dialogs' button bar, the title/tool bar that
// picks its button size by the room it has (and can fold its controls into a pop-up), and containers
// that size themselves to their children.
//
// Containers here place their children by an alignment kept on each child (`TQLayout::SetAlign`),
// with outer margins (`TQLayout::SetMargins`) and the container's own padding (its contents margins):
// the children of one side stack from the edge inwards in child order, Client takes what is left and
// Contents the whole inner rectangle.
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QComboBox;
class QLabel;
class QPropertyAnimation;
class QGraphicsOpacityEffect;

enum class TAlignLayout { None, Top, Bottom, MostTop, MostBottom, Left, Right, MostLeft, MostRight, Client, Contents, Center };

namespace TQLayout {
void SetAlign(QWidget* widget, TAlignLayout align);
TAlignLayout Align(const QWidget* widget);
void SetMargins(QWidget* widget, const QMargins& margins);
QMargins Margins(const QWidget* widget);
// Places the visible, aligned children of host inside its contents rectangle.
void ArrangeChildren(QWidget* host);
// The union of the visible children's rectangles (with their own children and grown by their
// margins), leaving out children aligned Client or Contents; empty without such children.
QRect GetChildrenOnlyRect(const QWidget* host);
// Sizes the host to its children: the width unless it is aligned to the top or bottom, the height
// unless it is aligned to the left or right.
void ElasticRealign(QWidget* host);
// Widths for keys side by side that share `room`: each the width it wants where the room holds them
// all, else the widest narrow first, to an equal share and never below their least width (the cut
// falls on the long captions, which end in "…"; a short one stays whole). They fill no more than the
// room where their least widths fit in it.
QList<int> SharedWidths(const QList<int>& wanted, const QList<int>& least, int room);
} // namespace TQLayout

// Runs a container's realign when it is resized (at once) and when a child is added, removed,
// shown, hidden, resized or re-aligned (once, on the next event loop turn).
class TRealignHook : public QObject
{
public:
    TRealignHook(QWidget* host, std::function<void()> realign);
    // A step that needs the page laid out at its new size first: it runs once on the next event loop
    // turn after a resize of the page, and does not follow the page's children.
    static TRealignHook* AfterResize(QWidget* page, std::function<void()> step);
    void Schedule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch(QObject* child);
    QWidget* fHost;
    std::function<void()> fRealign;
    bool fScheduled = false;
    bool fAfterResizeOnly = false;
};

// A combo box makes its whole pop-up list (a list view with its scroll bars, nine widgets) the moment
// a style book's font reaches it, shown or not; the login screen styled two such lists that nobody had
// opened. With this, a box not yet shown keeps the font change until it is first shown and then takes
// it as it would have: from then on nothing differs.
class TListWhenShown : public QObject
{
    Q_OBJECT
public:
    static void Install(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TListWhenShown(QComboBox* box);
    bool fFontChangeKept = false;
};

enum class TTQButtonType {
    btNormalButton,
    btLargeButton,
    btExtraLargeButton,
    btToolButtonSmall,
    btToolButtonMedium,
    btToolButtonLarge,
    btToolButtonExtraLarge,
    btToolButtonXExtraLarge,
    tqPlainType,
    tqImageAboveNormal,
};

inline constexpr int btToolButtonSmallFixedWidthButton = 40;
inline constexpr int btToolButtonMediumFixedWidthButton = 60;
inline constexpr int btToolButtonLargeFixedWidthButton = 80;
inline constexpr int btToolButtonExtraLargeFixedWidthButton = 100;
inline constexpr int btToolButtonXExtraLargeFixedWidthButton = 160;

// Animation lengths; tests shorten them.
struct TQComponentTimings
{
    int ButtonFadeInMs = 400;
};
inline TQComponentTimings TQTimings;

class TTQButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TTQButton(QWidget* parent = nullptr);

    TTQButtonType TQButtonType() const { return fTQButtonType; }
    void SetTQButtonType(TTQButtonType type);
    bool UseAnimation() const { return fUseAnimation; }
    void SetUseAnimation(bool on) { fUseAnimation = on; }
    // Sizes the button by its type.
    void Resize();
    double NewButtonWidth() const { return fNewButtonWidth; }
    double Opacity() const;   // 1 unless a fade-in runs

    // Target width and height of a type; -1 keeps the current value.
    static QSize TargetSize(TTQButtonType type);

    // The caption as it shows at the key's width: a caption longer than the room ends in "…", keeping
    // its start, and then shows whole as the key's tooltip (a tooltip of its own goes first).
    QString ShownText() const;
    QString Caption() const;   // the text as it reads, without its shortcut marks
    bool IsElided() const { return ShownText() != Caption(); }
    // A key whose words a text names (a question's answers): of the key types from `least` up to the
    // extra large one, the first at which its caption shows whole.
    void WidenToCaption(TTQButtonType least = TTQButtonType::btNormalButton);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TTQButtonType fTQButtonType = TTQButtonType::btNormalButton;
    bool fUseAnimation = false;
    bool fInResize = false;
    double fNewButtonWidth = 120;
    QGraphicsOpacityEffect* fOpacity = nullptr;
    QPointer<QPropertyAnimation> fFade;
};

// A plain clear button (the "close" icon) placed inside the right end of an edit; the edit's text
// keeps clear of it.
class QLineEdit;
TTQButton* AddEditClearButton(QLineEdit* edit, const QString& name);

// The OK/cancel bar at the bottom of a dialog.
class TTQButtonBottomBar : public QFrame
{
    Q_OBJECT
public:
    explicit TTQButtonBottomBar(QWidget* parent = nullptr);
    void DoRealign() { TQLayout::ArrangeChildren(this); }

private:
    TRealignHook* fHook;
};

enum class TTQToolbarMode { TTQToolbarModeNormal, TTQToolbarModeResponsive };

// What the tool bar remembers of a control it may move into its pop-up.
struct TResponsiveOriginal
{
    QPointer<QWidget> Control;
    int OrgMarginLeft = 0, OrgMarginRight = 0, OrgMarginTop = 0, OrgMarginBottom = 0;
    int OrgX = 0;
    int OrgWidth = 0;
    TAlignLayout OrgAlign = TAlignLayout::None;
};

class TTQToolbar : public QFrame
{
    Q_OBJECT
public:
    explicit TTQToolbar(QWidget* parent = nullptr);
    ~TTQToolbar() override;

    bool UseResponsive() const { return fUseResponsive; }
    void SetUseResponsive(bool value);
    bool IsElastic() const { return fIsElastic; }
    void SetIsElastic(bool value);
    bool AutoSelectButtonType() const { return fAutoSelectButtonType; }
    void SetAutoSelectButtonType(bool value);
    TTQButtonType MinimalButtonType() const { return fMinimalButtonType; }
    void SetMinimalButtonType(TTQButtonType value);
    TTQButtonType MaximalButtonType() const { return fMaximalButtonType; }
    void SetMaximalButtonType(TTQButtonType value);
    bool UseAnimation() const { return fUseAnimation; }
    void SetUseAnimation(bool value) { fUseAnimation = value; }
    TTQToolbarMode ToolbarMode() const { return fToolbarMode; }
    void SetTTQToolbarMode(TTQToolbarMode mode);
    QString ResponsiveModeText;
    int ResponsiveButtonMarginLeft = 0;

    void DoRealign();
    void AddToResponsiveControls(const std::vector<QWidget*>& controls);
    void CloseResponsivePopUp();

    // For the views and tests.
    QFrame* ResponsivePopup() const { return fPopup; }
    QListWidget* ResponsiveListBox() const { return fListBox; }
    QPushButton* ResponsiveModeButton() const { return fResponsiveModeButton; }
    const std::vector<TResponsiveOriginal>& ResponsiveControls() const { return fResponsiveControlListToMove; }
    int ResponsiveTriggerWidth() const { return fResponsiveTriggerWidth; }

    void ButtonClickShowResponsivePanel();
    void ButtonCloseClick() { CloseResponsivePopUp(); }
    void ResponsiveListBoxChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DoSetToolbarMode();
    bool IsBarChild(const QWidget* w) const;

    bool fUseResponsive = false;
    bool fIsElastic = false;
    bool fAutoSelectButtonType = false;
    TTQButtonType fMinimalButtonType = TTQButtonType::btToolButtonSmall;
    TTQButtonType fMaximalButtonType = TTQButtonType::btToolButtonMedium;
    bool fUseAnimation = false;
    TTQToolbarMode fToolbarMode = TTQToolbarMode::TTQToolbarModeNormal;

    bool fCustomRealigning = false;
    int fResponsiveTriggerWidth = 0;
    std::vector<TResponsiveOriginal> fResponsiveControlListToMove;
    int fResponsiveMaxWidth = 0;
    int fResponsiveMaxLeft = 0;
    QPointer<QFrame> fPopup;
    QPointer<QListWidget> fListBox;
    QPointer<QPushButton> fResponsiveModeButton;
    QPointer<QFrame> fPopupHeader;
    TRealignHook* fHook;
};

// A container whose size follows its children while IsElastic is set.
template <class TBase>
class TElasticContainer : public TBase
{
public:
    explicit TElasticContainer(QWidget* parent = nullptr) : TBase(parent)
    {
        fHook = new TRealignHook(this, [this] { DoRealign(); });
    }
    bool IsElastic() const { return fIsElastic; }
    void SetIsElastic(bool value)
    {
        if (fIsElastic == value)
            return;
        fIsElastic = value;
        DoRealign();
    }
    void DoRealign()
    {
        TQLayout::ArrangeChildren(this);
        if (fIsElastic)
            TQLayout::ElasticRealign(this);
    }

private:
    bool fIsElastic = false;
    TRealignHook* fHook;
};

class TElasticLayout : public TElasticContainer<QWidget>
{
public:
    using TElasticContainer<QWidget>::TElasticContainer;
};

class TElasticPanel : public TElasticContainer<QFrame>
{
public:
    using TElasticContainer<QFrame>::TElasticContainer;
};

class TElasticGroupPanel : public TElasticContainer<QGroupBox>
{
public:
    using TElasticContainer<QGroupBox>::TElasticContainer;
};
