/*
 * Draws each show of the day view as a tile and keeps all living tiles in one group in which at
 * most one button is pressed. SetShow copies a show row's fields; Bind then fills the texts and
 * icon keys from the shows module's current row, picks a style through StyleFor and Style, colours
 * the texts and shares out the middle row. Presses and clicks pass through ButtonMouseDown and
 * ButtonClick to the view's callbacks and set the current show held in uCommon. TCellText and
 * TCellButton paint their own colours and fills, and TCellSelection keeps a view's last clicked
 * cell and its scroll position.
 */
#include "programme/day/uFrameCell.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MemTable.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "programme/uDmShows.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QScrollBar>

#include <QEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Style finds an entry by a linear search on its name. SetColors passes the first two numbers to
// the button as normal and hover fills and takes the third as the text colour; the pressed fill is
// always PressedFill.
const TCellStyle kStyles[] = {
    {"OKspeedbuttonstyle", 0xFF2BB910, 0xFF24960D, 0xFFFFFFFF},
    {"FutureSpeedbuttonstyle", 0xFFFF2D2D, 0xFFC42323, 0xFFFFFFFF},
    {"BusySpeedbuttonstyle", 0xFFEAEAEA, 0xFFDCDCDC, 0xFF529FD9},
    {"PastSpeedbuttonstyle", 0xFFEAEAEA, 0xFFDCDCDC, 0xFF000000},
    {"SoldOutWithReservationsSpeedbuttonstyle", 0xFFFE981D, 0xFFD37C19, 0xFFFFFFFF},
    {"SoldOutNoReservationsSpeedbuttonstyle", 0xFFFE6753, 0xFFC45040, 0xFFFFFFFF},
};

// Every living cell: the buttons of one group, of which one at a time is pressed.
QList<TfrmCell*>& Group()
{
    // A function-local static, so the list exists before the first cell is constructed. Cells add
    // themselves in the constructor and remove themselves in the destructor, so SetPressed reaches
    // only living cells.
    static QList<TfrmCell*> cells;
    return cells;
}

// FitMiddleRow narrows a key from this width towards kIconKeyLeast, and goes below that only when
// the row's room divided by the key count is smaller.
constexpr int kIconKeyWidth = 31;
constexpr int kIconKeyLeast = 24;   // a key narrower than this no longer shows its icon well
constexpr int kIconKeyHeight = 24;

// Returns a hidden key of fixed size that never takes focus; only the icon's name is stored here,
// and ShowIconButton binds the icon itself.
QToolButton* IconButton(QWidget* parent, const QString& icon, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setFixedSize(kIconKeyWidth, kIconKeyHeight);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("iconName", icon);   // bound when first shown: most cells never show all three
    b->hide();
    return b;
}

void ShowIconButton(QToolButton* b, bool visible)
{
    // The icon is bound on the first showing only; a key that already has an icon keeps it.
    if (visible && b->icon().isNull())
        TStyles::BindIcon(b, b->property("iconName").toString());
    b->setVisible(visible);
}

} // namespace

TCellText::TCellText(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through the text to the cell button beneath, so a press on a title still
    // presses the tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TCellText::setText(const QString& text)
{
    // Equal text returns early, so an unchanged text causes no layout pass and no repaint.
    if (text == fText)
        return;
    fText = text;
    // sizeHint depends on the text, and NeededWidth and FitMiddleRow read it, so the layout must
    // be told.
    updateGeometry();
    update();
}

void TCellText::SetColor(const QColor& color)
{
    if (color == fColor)
        return;
    fColor = color;
    update();
}

QSize TCellText::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(fText) + 2, fm.height());
}

QString TCellText::ShownText() const
{
    // The loop climbs the ancestors until one of them is a scroll area's viewport, then caps room
    // at the part of that viewport right of this text's left edge. Example: a text 200 wide at x
    // 150 in a viewport 300 wide gets room min(200, 300 − 150) = 150.
    int room = width();
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w) {
            room = qMin(room, w->width() - mapTo(w, QPoint(0, 0)).x());
            break;
        }
    // room is negative when the text starts beyond the viewport's right edge; it is clamped to 0,
    // so nothing is painted.
    return fontMetrics().elidedText(fText, Qt::ElideRight, qMax(0, room));
}

void TCellText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(fColor);
    // The pen comes from SetColor, so no style sheet colour applies.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

TCellButton::TCellButton(QWidget* parent) : QAbstractButton(parent)
{
    // The fill depends on underMouse(), and enterEvent and leaveEvent also call update, so the
    // hover fill follows the pointer.
    setAttribute(Qt::WA_Hover);
}

void TCellButton::SetFills(quint32 normal, quint32 hover, quint32 pressed)
{
    fNormal = QColor::fromRgba(normal);
    fHover = QColor::fromRgba(hover);
    fPressed = QColor::fromRgba(pressed);
    update();
}

void TCellButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void TCellButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void TCellButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The pressed fill wins while the button is checked or held down, then the hover fill, then
    // the normal fill.
    p.fillRect(rect(), isChecked() || isDown() ? fPressed : underMouse() ? fHover : fNormal);
}

const TCellStyle* TfrmCell::Style(const QString& name)
{
    for (const TCellStyle& s : kStyles)
        if (name == QLatin1String(s.Name))
            return &s;
    return nullptr;
}

QString TfrmCell::StyleFor(const QDateTime& start, const QDateTime& end, int capacity, int reserved,
                           const QDateTime& now)
{
    // A show that has started and not ended keeps this style unless a later rule applies. A later
    // rule overrides an earlier one: a show on a later play day with no free places and 3
    // reservations ends as SoldOutWithReservations, and any show past its end ends as Past.
    QString style = QStringLiteral("BusySpeedbuttonstyle");
    if (start >= now)
        style = QStringLiteral("OKspeedbuttonstyle");
    // By play day: at 23:00 tonight's 00:30 show is tonight's, not tomorrow's.
    if (Helpers::IsLaterPlayDay(start, now))
        style = QStringLiteral("FutureSpeedbuttonstyle");
    // Sold out means no free places; a negative reserved count with no free places leaves the
    // earlier style.
    if (capacity <= 0 && reserved > 0)
        style = QStringLiteral("SoldOutWithReservationsSpeedbuttonstyle");
    else if (capacity <= 0 && reserved == 0)
        style = QStringLiteral("SoldOutNoReservationsSpeedbuttonstyle");
    if (now > end)
        style = QStringLiteral("PastSpeedbuttonstyle");
    return style;
}

TfrmCell::TfrmCell(QWidget* parent) : QWidget(parent)
{
    // The cell joins the group first, so SetPressed on any other cell already sees it.
    Group().append(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 1, 1, 0);
    outer->setSpacing(0);

    btnCellTemplate = new TCellButton(this);
    btnCellTemplate->setObjectName(QStringLiteral("btnCellTemplate"));
    btnCellTemplate->setCheckable(true);
    btnCellTemplate->setFocusPolicy(Qt::NoFocus);
    // With an Ignored size policy the view's geometry alone sets the tile's size, whatever the
    // texts hint.
    btnCellTemplate->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The filter watches for the pointer leaving while the button is held; see eventFilter.
    btnCellTemplate->installEventFilter(this);
    outer->addWidget(btnCellTemplate);

    auto* content = new QVBoxLayout(btnCellTemplate);
    content->setContentsMargins(5, 5, 5, 5);
    content->setSpacing(0);
    // A height of 0 leaves the height free. lblVpn's width is set by FitMiddleRow instead.
    auto makeLabel = [this](int height) {
        auto* l = new TCellText(btnCellTemplate);
        if (height > 0)
            l->setFixedHeight(height);
        return l;
    };
    lblTitle = makeLabel(20);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblTime = makeLabel(16);
    content->addWidget(lblTitle);
    content->addWidget(lblTime);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    lblVpn = makeLabel(0);
    middle->addWidget(lblVpn);
    Layout2 = new QHBoxLayout;
    Layout2->setContentsMargins(0, 0, 0, 0);
    Layout2->setSpacing(0);
    _btnRoommap = IconButton(btnCellTemplate, QStringLiteral("seatmap"), QStringLiteral("Zaalkaart"));
    _btnNoteFile = IconButton(btnCellTemplate, QStringLiteral("print"), QStringLiteral("Memobestand"));
    _btnNote = IconButton(btnCellTemplate, QStringLiteral("memo"), QStringLiteral("Memo"));
    Layout2->addWidget(_btnRoommap);
    Layout2->addWidget(_btnNoteFile);
    Layout2->addWidget(_btnNote);
    middle->addLayout(Layout2);
    middle->addStretch();
    content->addLayout(middle);
    content->addStretch();
    lblCapacity = makeLabel(16);
    content->addWidget(lblCapacity);

    // pressed fires on mouse down and clicked on a release over the button; the two go to
    // different handlers.
    connect(btnCellTemplate, &QAbstractButton::pressed, this, [this] { ButtonMouseDown(); });
    connect(btnCellTemplate, &QAbstractButton::clicked, this, [this] { ButtonClick(); });
    // Each key makes this cell the pressed, current show before its message is sent, so whatever
    // handles the message reads this show from uCommon. Only the memo message carries data: the
    // memo text from SetShow.
    connect(_btnNote, &QToolButton::clicked, this, [this] {
        SetPressed(true);
        SetCurrentContext();
        TMsg::Send(TShowMemoMessage{Memo});
    });
    connect(_btnNoteFile, &QToolButton::clicked, this, [this] {
        SetPressed(true);
        SetCurrentContext();
        TMsg::Send(TShowMemoFileMessage{0});
    });
    connect(_btnRoommap, &QToolButton::clicked, this, [this] {
        SetCurrentContext();
        SetPressed(true);
        TMsg::Send(TShowRoommapMessage{0});
    });
}

TfrmCell::~TfrmCell()
{
    // Leaving the group on destruction keeps SetPressed from reaching a freed cell.
    Group().removeAll(this);
}

bool TfrmCell::IsPressed() const
{
    return btnCellTemplate->isChecked();
}

void TfrmCell::SetPressed(bool pressed)
{
    // Pressing first unchecks every other checked cell of the group; releasing touches only this
    // cell.
    if (pressed)
        for (TfrmCell* other : Group())
            if (other != this && other->btnCellTemplate->isChecked())
                other->btnCellTemplate->setChecked(false);
    btnCellTemplate->setChecked(pressed);
}

void TfrmCell::SetShow(const TRecordView& show)
{
    // Bind reads Memo, and SetColors reads the times, counts and id, so SetShow must run before
    // Bind.
    ShowId = show.AsInteger(QStringLiteral("Id"));
    Location = show.AsString(QStringLiteral("location"));
    StartTime = show.AsDateTime(QStringLiteral("DateTimeStart"));
    EndTime = show.AsDateTime(QStringLiteral("DateTimeEnd"));
    Capacity = show.AsInteger(QStringLiteral("capacity"));
    Memo = show.AsString(QStringLiteral("Memo"));
    Reserved = show.AsInteger(QStringLiteral("Reserved"));
}

void TfrmCell::Bind()
{
    // Without a module or with no shows, the texts and colours stay as they were.
    if (!dmShowsPerDay || !dmShowsPerDay->TableShows->Active() || dmShowsPerDay->TableShows->IsEmpty())
        return;
    const TRecordView row = dmShowsPerDay->TableShows->Current();
    lblTitle->setText(row.AsString(QStringLiteral("Title")));
    // Gives, for example, "14:00 - 16:30".
    lblTime->setText(row.AsDateTime(QStringLiteral("DateTimeStart")).toString(QStringLiteral("hh:mm - "))
                     + row.AsDateTime(QStringLiteral("DateTimeEnd")).toString(QStringLiteral("hh:mm")));

    QString vpn;
    const int pre = row.AsInteger(QStringLiteral("LengthPreShow"));
    const int pause = row.AsInteger(QStringLiteral("LengthPause"));
    const int after = row.AsInteger(QStringLiteral("LengthAfterShow"));
    // Only positive lengths appear. With pre 15, pause 0 and after 10, only "V:15 " and "N:10" go
    // through TdmShows::AddtoVPN.
    if (pre > 0)
        vpn = TdmShows::AddtoVPN(vpn, QStringLiteral("V:%1 ").arg(pre));
    if (pause > 0)
        vpn = TdmShows::AddtoVPN(vpn, QStringLiteral("P:%1 ").arg(pause));
    if (after > 0)
        vpn = TdmShows::AddtoVPN(vpn, QStringLiteral("N:%1").arg(after));
    lblVpn->setText(vpn);
    // A hidden lengths text counts as width 0 in NeededWidth and FitMiddleRow.
    lblVpn->setVisible(!vpn.isEmpty());
    const int free = row.AsInteger(QStringLiteral("capacity"));
    const int sold = row.AsInteger(QStringLiteral("Sold"));
    const int reserved = row.AsInteger(QStringLiteral("Reserved"));
    const int scanned = row.AsInteger(QStringLiteral("scanCount"));
    lblCapacity->setText(QString::asprintf("V:%d K:%d R:%d S:%d", free, sold, reserved, scanned));
    const QString hint = QString::asprintf("Vrij:%d Verkocht:%d Gereserveerd:%d Gescand:%d", free, sold, reserved, scanned);
    lblCapacity->setToolTip(hint);
    lblCapacity->setAttribute(Qt::WA_TransparentForMouseEvents, false);   // it shows its hint
    // A tile as wide as its show's time may have to cut its texts; the whole of them is its tooltip.
    QStringList tip{lblTitle->text(), lblTime->text()};
    // The lengths line is added to the tooltip only when it is not blank.
    if (!vpn.trimmed().isEmpty())
        tip << vpn.trimmed();
    tip << lblCapacity->text();
    btnCellTemplate->setToolTip(tip.join(u'\n'));

    const int showId = row.AsInteger(QStringLiteral("Id"));
    // Each key shows only while its condition holds; its Tag carries the show's id.
    ShowIconButton(_btnNote, !Memo.isEmpty());
    _btnNote->setProperty("Tag", showId);
    ShowIconButton(_btnRoommap, MemberFlag(QStringLiteral("HasRoommap")) && row.AsInteger(QStringLiteral("RoommapId")) > 0);
    _btnRoommap->setProperty("Tag", showId);
    ShowIconButton(_btnNoteFile, row.AsBoolean(QStringLiteral("HasMemoFile")));
    _btnNoteFile->setProperty("Tag", showId);

    // SetColors sets fForegroundColor, which SetTextColors reads. FitMiddleRow comes last because
    // it counts only the keys now shown.
    SetColors();
    SetTextColors();
    FitMiddleRow();
}

int TfrmCell::NeededWidth() const
{
    int keys = 0;
    for (const QToolButton* b : {_btnRoommap, _btnNoteFile, _btnNote})
        keys += b->isHidden() ? 0 : kIconKeyWidth;
    const int vpn = lblVpn->isHidden() ? 0 : lblVpn->sizeHint().width();
    const int texts = std::max({lblTitle->sizeHint().width(), lblTime->sizeHint().width(), vpn + keys,
                                lblCapacity->sizeHint().width()});
    const QMargins inner = btnCellTemplate->layout()->contentsMargins();
    const QMargins outer = layout()->contentsMargins();
    return texts + inner.left() + inner.right() + outer.left() + outer.right();
}

void TfrmCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitMiddleRow();
}

void TfrmCell::FitMiddleRow()
{
    // The lengths text and the icon keys share the row: the text as far as it goes, the keys beside
    // it. Where the tile is too narrow for both, the keys narrow down to what still shows an icon and
    // the text ends in "…" (whole in the tile's tooltip); in a tile narrower still the keys share the
    // row. A key never lies over the text.
    const QMargins margins = btnCellTemplate->layout()->contentsMargins();
    // room is the row's width inside the button's layout margins.
    const int room = qMax(0, btnCellTemplate->width() - margins.left() - margins.right());
    QList<QToolButton*> keys;
    for (QToolButton* b : {_btnRoommap, _btnNoteFile, _btnNote})
        if (!b->isHidden())
            keys << b;
    const int text = lblVpn->isHidden() ? 0 : lblVpn->sizeHint().width();
    int keyWidth = 0;
    if (!keys.isEmpty()) {
        const int count = int(keys.size());
        // Example with 3 keys: room 130 and text 70 gives (130 − 70) / 3 = 20, clamped up to 24,
        // which is within 130 / 3 = 43, so each key is 24 and the text gets 130 − 72 = 58 and is
        // cut. With room 60 the keys get 60 / 3 = 20 each and the text gets 0.
        keyWidth = std::clamp((room - text) / count, kIconKeyLeast, kIconKeyWidth);
        keyWidth = qMin(keyWidth, room / count);
    }
    for (QToolButton* b : keys)
        b->setFixedWidth(keyWidth);
    lblVpn->setFixedWidth(qBound(0, text, room - keyWidth * int(keys.size())));
}

void TfrmCell::SetColors()
{
    // The style is worked out again at each call from the clock's current time, so a later call
    // can move a tile to the past style.
    fStyleName = StyleFor(StartTime, EndTime, Capacity, Reserved, TClock::Now());
    // The current show's cell is pressed again, which also releases every other cell.
    if (ShowId == uCommon::CurrentShowId)
        SetPressed(true);
    btnCellTemplate->setProperty("styleLookup", fStyleName);
    const TCellStyle* s = Style(fStyleName);
    // With an unknown style the fills stay unchanged and the text becomes opaque black.
    if (s)
        btnCellTemplate->SetFills(s->NormalFill, s->HoverFill, PressedFill);
    fForegroundColor = s ? s->Text : 0xFF000000;
}

QColor TfrmCell::CurrentTextColor() const
{
    // While the cell is pressed or held down, its texts take PressedText.
    return QColor::fromRgba(IsPressed() || fIsMouseDown ? PressedText : fForegroundColor);
}

void TfrmCell::SetTextColors()
{
    const QColor color = CurrentTextColor();
    for (TCellText* l : {lblTitle, lblTime, lblVpn, lblCapacity})
        l->SetColor(color);
}

void TfrmCell::SetCurrentContext()
{
    // This is shared state: the handlers of the cell's messages and the rest of the sale read the
    // current show from here.
    uCommon::CurrentShowId = ShowId;
    uCommon::CurrentShowTitle = lblTitle->text();
    uCommon::CurrentShowLocation = Location;
    uCommon::CurrentShowStart = StartTime;
}

void TfrmCell::ButtonMouseDown()
{
    // The texts take the pressed colour at once, before release; OnCellMouseDown lets the view
    // release its last cell.
    fIsMouseDown = true;
    SetTextColors();
    if (OnCellMouseDown)
        OnCellMouseDown(this);
}

void TfrmCell::ButtonClick()
{
    fIsMouseDown = false;
    SetPressed(true);   // a pressed cell stays pressed when clicked again
    // OnCellClick may lead to this cell being freed, so the texts are recoloured only while self
    // still points at it.
    QPointer<TfrmCell> self(this);
    SetCurrentContext();
    if (OnCellClick)
        OnCellClick(this);
    TMsg::Send(TShowStatusMessage{0});
    if (self)
        SetTextColors();
}

bool TfrmCell::eventFilter(QObject* watched, QEvent* event)
{
    // When the pointer leaves a held button, the held look is dropped here, because a release
    // outside the button sends no click.
    if (watched == btnCellTemplate && event->type() == QEvent::Leave && fIsMouseDown) {
        fIsMouseDown = false;
        SetTextColors();
    }
    return QWidget::eventFilter(watched, event);
}

bool TCellSelection::Adopt(TfrmCell* cell)
{
    // The cell is pressed only when it shows the current show; any other new cell is explicitly
    // released.
    const bool current = cell->ShowId == uCommon::CurrentShowId;
    cell->SetPressed(current);
    if (current)
        Last = cell;
    return current;
}

void TCellSelection::MouseDown()
{
    // Releasing the last clicked cell also resets its text colour. The click that follows presses
    // the new cell.
    if (Last) {
        Last->SetPressed(false);
        Last->SetTextColors();
    }
}

void TCellSelection::Click(TfrmCell* cell, QAbstractScrollArea* box, QWidget* view)
{
    // The scroll position is stored before recolouring; the view scrolls back to it when it
    // renders again and finds the current show.
    X = box->horizontalScrollBar()->value();
    Y = box->verticalScrollBar()->value();
    // Updates are switched off over the whole view, so both recolourings paint at once.
    view->setUpdatesEnabled(false);
    // The previous cell was already released by SetPressed; only its text colour needs to follow,
    // and it does so only when it shows another show.
    if (Last && Last != cell && Last->ShowId != cell->ShowId)
        Last->SetTextColors();
    Last = cell;
    cell->SetTextColors();
    view->setUpdatesEnabled(true);
}
