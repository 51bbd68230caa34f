#include "orders/uFrameOrderItemTicketDetail.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>

#include <numeric>

namespace {

using OrderLines::TextWidth;

constexpr int kSelectMargin = 5;   // left and right of the select button
constexpr int kPadding = 5;        // top and bottom of the detail rows

QLabel* DetailLabel(QWidget* parent, const char* name)
{
    auto* label = new TElidedLabel(parent);   // one that gets too little room ends in "…", whole as tooltip
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    OrderLines::SetStyle(label, QStringLiteral("listboxitemdetaillabel"));
    return label;
}

// The least a text of the line gives way to: its first character and "…" (the whole where shorter).
int StartWidth(const QLabel* label)
{
    const QString text = label->text();
    return qMin(TextWidth(label, text), label->fontMetrics().horizontalAdvance(text.left(1) + QStringLiteral("…")) + 4);
}

// The least a text of the number's row gives way to. A labelled one ("vak: Zaal", "nr: DEMO90002")
// keeps its label with the start of what it names, a short name whole: "vak: …" would tell the cashier
// nothing. Others as StartWidth.
int NamedStartWidth(const QLabel* label)
{
    constexpr int kNameStart = 5;   // characters of the name kept before the "…"
    const QString text = label->text();
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    if (colon <= 0)
        return StartWidth(label);
    const qsizetype name = colon + 2;
    const QString start = text.size() - name <= kNameStart + 1 ? text : text.left(name + kNameStart) + QStringLiteral("…");
    return qMin(TextWidth(label, text), TextWidth(label, start));
}

} // namespace

int OrderLineNameLeast(const QLabel* name)
{
    constexpr int kStart = 5;   // characters kept before the "…"
    const QString text = name->text();
    const QString start = text.size() <= kStart + 1 ? text : text.left(kStart).trimmed() + QStringLiteral("…");
    return qMin(TextWidth(name, text), TextWidth(name, start));
}

TFrameOrderItemTicketDetail::TFrameOrderItemTicketDetail(QWidget* parent)
    : QWidget(parent), fCustomRowHeight(uCommon::Row_Height - 10)
{
    LayoutTicketDetail = new QWidget(this);
    LayoutTicketDetail->setObjectName(QStringLiteral("LayoutTicketDetail"));
    LayoutTicketDetailTitle = new QWidget(LayoutTicketDetail);
    LayoutTicketDetailTitle->setObjectName(QStringLiteral("LayoutTicketDetailTitle"));

    btnSelect = new QToolButton(LayoutTicketDetailTitle);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setCheckable(true);
    OrderLines::SetStyle(btnSelect, QStringLiteral("listitembutton"));
    connect(btnSelect, &QToolButton::clicked, this, [this] { btnSelectClick(); });

    lblTicketName = new TClickLabel(LayoutTicketDetailTitle);
    lblTicketName->setObjectName(QStringLiteral("lblTicketName"));
    OrderLines::SetStyle(lblTicketName, QStringLiteral("_labelTicketTitlestyle"));
    lblScanned = new TElidedLabel(LayoutTicketDetailTitle);   // gives way to the name's start, whole as tooltip
    lblScanned->setObjectName(QStringLiteral("lblScanned"));
    lblScanned->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPrice = new QLabel(LayoutTicketDetailTitle);
    lblPrice->setObjectName(QStringLiteral("lblPrice"));
    lblPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    LayoutSeating = new QWidget(LayoutTicketDetail);
    LayoutSeating->setObjectName(QStringLiteral("LayoutSeating"));
    lblTicketNr = DetailLabel(LayoutSeating, "lblTicketNr");
    lblTicketNr->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblRow = DetailLabel(LayoutSeating, "lblRow");
    lblSeat = DetailLabel(LayoutSeating, "lblSeat");
    lblRankName = DetailLabel(LayoutSeating, "lblRankName");
    lblSection = DetailLabel(LayoutSeating, "lblSection");

}

void TFrameOrderItemTicketDetail::EnsureActionRow()
{
    if (LayoutOrderItemAction)
        return;
    const OrderLines::TLinkRow links =
        OrderLines::NewLinkRow(LayoutTicketDetail, BookedbackInDetailId, RebookOrderId, OrderItemId);
    LayoutOrderItemAction = links.Row;
    btnBookedBackIn = links.BookedBackIn;
    btnRebookBy = links.RebookBy;
    btnBookbackBy = links.BookbackBy;
    btnBookedBackIn->hide();
    btnRebookBy->hide();
    btnBookbackBy->hide();
}

void TFrameOrderItemTicketDetail::EnsureExtraInfo()
{
    if (lblExtraInfo)
        return;
    lblExtraInfo = new TElidedLabel(this);   // a long action code ends in "…", whole as tooltip
    lblExtraInfo->setObjectName(QStringLiteral("lblExtraInfo"));
    OrderLines::SetStyle(lblExtraInfo, QStringLiteral("_labelnoticestyle"));
}

QString TFrameOrderItemTicketDetail::ExtraInfoText(const TRecordView& row)
{
    const QString ref1 = row.AsString(QStringLiteral("ExternalRef1"));
    const QString ref2 = row.AsString(QStringLiteral("ExternalRef2"));
    switch (row.AsInteger(QStringLiteral("ExternalType"))) {
    case 60:
        return QStringLiteral("Unieke actie code: ") + ref2 + u'(' + ref1 + u')';
    case 61:
        return QStringLiteral("Standaard actie code: ") + ref2 + u'(' + ref1 + u')';
    case 51:
        return ref1 + u'(' + ref2 + u')';
    case 1:
        return ref1;
    case 50: {
        const qsizetype bar = ref1.indexOf(u'|');
        return bar < 0 ? ref1 : ref1.left(bar);
    }
    default:
        return row.AsString(QStringLiteral("ExtraInfo")).trimmed();
    }
}

void TFrameOrderItemTicketDetail::Bind(const TRecordView& row)
{
    fLeftTheRow.clear();   // what shows is decided below, then by the width
    lblTicketName->setText(row.AsString(QStringLiteral("TicketTypeName")));
    // A discount or product drawn on this line is no ticket: a number or scan state the back end
    // sends along with it would send the cashier to the door for nothing.
    const bool ticket = !row.AsBoolean(QStringLiteral("IsProduct")) && !row.AsBoolean(QStringLiteral("IsShopProduct"));
    lblTicketNr->setText(
        ticket ? Helpers::AddWithLabel(QStringLiteral("nr"), row.AsString(QStringLiteral("Barcode"))) : QString());
    lblPrice->setText(OrderLines::MoneyText(row.AsCurrency(QStringLiteral("SalePrice"))));
    lblScanned->setText(ticket ? Helpers::AddWithLabel(QStringLiteral("gescand"),
                                                       row.AsString(QStringLiteral("TicketScanStatus")))
                               : QString());

    // The name opens the change box only where the block allows it.
    lblTicketName->OnClick = lblTicketName->HitTest() ? std::function<void()>([this] { lblTicketNameClick(); })
                                                      : std::function<void()>();
    lblTicketName->SetHitTest(lblTicketName->HitTest());

    const int count = row.AsInteger(QStringLiteral("Count"));
    const int bookedBackIn = row.AsInteger(QStringLiteral("BookedBackIn"));
    const bool isRebook = row.AsBoolean(QStringLiteral("IsRebook"));
    btnSelect->setEnabled(!(count < 0 || bookedBackIn > 0 || isRebook));
    SetIsChecked(row.AsBoolean(QStringLiteral("IsChecked")));

    if (LayoutOrderItemAction) {
        btnBookedBackIn->hide();
        btnRebookBy->hide();
        btnBookbackBy->hide();
        LayoutOrderItemAction->hide();
    }
    LayoutSeating->show();
    lblTicketNr->show();
    int rows = 2;

    const bool bookedBack = bookedBackIn > 0;
    if (bookedBack) {
        LayoutSeating->hide();
        rows = 1;
        if (BookedbackInDetailId > 0 || RebookOrderId > 0) {
            EnsureActionRow();
            btnBookedBackIn->setVisible(BookedbackInDetailId > 0);
            btnRebookBy->setVisible(RebookOrderId > 0);
            LayoutOrderItemAction->show();
            rows = 2;
        }
    } else {
        const QString seat = row.AsString(QStringLiteral("RoommapSeat"));
        if (lblTicketNr->text().trimmed().isEmpty() && seat.isEmpty()) {
            lblTicketNr->hide();
            rows = 1;
        }
        if (row.AsBoolean(QStringLiteral("HasRoommap"))) {
            const QString section = row.AsString(QStringLiteral("RoommapSection"));
            lblSection->setText(Helpers::AddWithLabel(QStringLiteral("vak"), section));
            lblSection->setVisible(!section.isEmpty());
            lblRankName->setText(row.AsString(QStringLiteral("RankName")));
            lblSeat->setText(Helpers::AddWithLabel(QStringLiteral("stoel"), seat));
            lblRow->setText(Helpers::AddWithLabel(QStringLiteral("rij"), row.AsString(QStringLiteral("RoommapRow"))));
            lblRankName->show();
            lblSeat->show();
            lblRow->show();
        } else {
            // Without a room map the seating labels go; the ticket number keeps its row.
            lblSection->hide();
            lblRankName->hide();
            lblSeat->hide();
            lblRow->hide();
        }
        // A line without ticket number and seat keeps one row.
        LayoutSeating->setVisible(rows == 2);
    }
    if (count == -1) {
        EnsureActionRow();
        LayoutOrderItemAction->show();
        btnBookbackBy->show();
        // A book-back line that also shows its ticket number needs a third row for the link.
        rows = LayoutSeating->isHidden() || bookedBack ? 2 : 3;
    }
    fRows = rows;
    fWrapped = false;   // decided by the width

    fExtraInfoText.clear();
    if (row.AsString(QStringLiteral("ExternalRef1")).isEmpty() && row.AsString(QStringLiteral("ExtraInfo")).isEmpty()) {
        if (lblExtraInfo)
            lblExtraInfo->hide();
    } else {
        EnsureExtraInfo();
        fExtraInfoText = ExtraInfoText(row);
        lblExtraInfo->setText(fExtraInfoText);
        lblExtraInfo->show();
    }
    SetHeights();

    // Taken first; booked back or rebooking wins.
    QString style;
    if (row.AsBoolean(QStringLiteral("TicketTaken")))
        style = QStringLiteral("_labelstyleTaken");
    if (bookedBack || isRebook)
        style = QStringLiteral("_labelBookedBackStyle");
    if (!style.isEmpty())
        for (QWidget* label : std::initializer_list<QWidget*>{lblTicketName, lblPrice, lblTicketNr, lblScanned, lblSection,
                                                              lblRankName, lblRow, lblSeat})
            OrderLines::SetStyle(label, style);
    Arrange();
}

void TFrameOrderItemTicketDetail::SetHeights()
{
    const int rows = fRows + (fWrapped ? 1 : 0);
    const int detailHeight = fCustomRowHeight * rows + 2 * kPadding;
    LayoutTicketDetail->setFixedHeight(detailHeight);
    int contentHeight = detailHeight;
    if (lblExtraInfo && !lblExtraInfo->isHidden()) {
        const int labelHeight = lblExtraInfo->fontMetrics().height();
        contentHeight = rows == 1 ? detailHeight + labelHeight + 15 : detailHeight + 15;
    }
    setFixedHeight(contentHeight);
}

void TFrameOrderItemTicketDetail::SetIsChecked(bool value)
{
    fIsCheck = value;
    btnSelect->setChecked(value);
}

void TFrameOrderItemTicketDetail::btnSelectClick()
{
    fIsCheck = !fIsCheck;
    if (!dmMain || !dmMain->SetIsCheckedFlag(OrderItemId, fIsCheck))
        fIsCheck = !fIsCheck;
    btnSelect->setChecked(fIsCheck);
}

void TFrameOrderItemTicketDetail::lblTicketNameClick()
{
    TMsg::Send(TChangeTicketTypeMessage{lblTicketName, OrderItemId, ShowId, RankId, TicketTypeId});
}

void TFrameOrderItemTicketDetail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!fArranging)   // (a height that follows the width resizes the line while it is arranged)
        Arrange();
}

void TFrameOrderItemTicketDetail::Arrange()
{
    const QScopedValueRollback arranging(fArranging, true);
    const int w = width();
    const int rowH = fCustomRowHeight;
    const int indent = rowH + 2 * kSelectMargin;
    LayoutTicketDetail->setGeometry(0, 0, w, LayoutTicketDetail->height());
    for (QLabel* label : std::as_const(fLeftTheRow))
        label->show();
    fLeftTheRow.clear();

    int y = kPadding;
    LayoutTicketDetailTitle->setGeometry(0, y, w, rowH);
    btnSelect->setGeometry(kSelectMargin, 0, rowH, rowH);
    int right = w - kSelectMargin;
    const int priceWidth = TextWidth(lblPrice, lblPrice->text());
    lblPrice->setGeometry(right - priceWidth, 0, priceWidth, rowH);
    right -= priceWidth;

    // The price stays whole and the name keeps at least its start. The scan state sits beside the name
    // where both fit whole; in a narrow order column it goes to the ticket number's row when that row
    // holds it whole, or when the name's start leaves it no room beside it (it then shares that row).
    const int room = qMax(0, right - indent);
    const int nameWidth = TextWidth(lblTicketName, lblTicketName->text());
    const int nameLeast = OrderLineNameLeast(lblTicketName);
    const int scanWidth = lblScanned->text().isEmpty() ? 0 : TextWidth(lblScanned, lblScanned->text());
    const int seating = qMax(0, w - indent - kSelectMargin);
    const int number = lblTicketNr->isHidden() ? 0 : TextWidth(lblTicketNr, lblTicketNr->text());
    QList<QLabel*> below;   // the second row's texts, from the right
    for (QLabel* label : {lblSeat, lblRow, lblRankName, lblSection})
        if (!label->isHidden())
            below << label;
    int seats = 0;
    for (QLabel* label : below)
        seats += TextWidth(label, label->text());
    // (The number's row may take the room under the select key, and its texts' margins close up by
    // one where they must: each text still shows whole.)
    const int full = qMax(0, w - 2 * kSelectMargin);
    const bool scanWholeInRow = number + seats + scanWidth - (scanWidth > 0 ? TextWidth(lblScanned, QString()) : 0) <= full;
    // Where two rows cannot hold the ticket number and the scan state whole (the scan state beside the
    // name's start, or in the number's row), those two get a row of their own over the seating texts:
    // the cashier reads them at the door.
    const bool wrap = !LayoutSeating->isHidden() && !below.isEmpty() && !scanWholeInRow
                      && !((scanWidth == 0 || nameLeast + scanWidth <= room) && number + seats <= full);
    if (wrap != fWrapped) {
        fWrapped = wrap;
        SetHeights();
        LayoutTicketDetail->setGeometry(0, 0, w, LayoutTicketDetail->height());
        if (OnHeightChanged)
            OnHeightChanged();
    }
    bool scanBelow = false;
    if (scanWidth > 0 && !LayoutSeating->isHidden() && nameWidth + scanWidth > room)
        scanBelow = fWrapped || scanWholeInRow || nameLeast + StartWidth(lblScanned) > room;
    QWidget* home = scanBelow ? LayoutSeating : LayoutTicketDetailTitle;
    if (lblScanned->parentWidget() != home) {
        lblScanned->setParent(home);
        lblScanned->show();
    }
    // Beside the name it gives way first (to "…", whole as tooltip) where the name's start needs it;
    // where its own start leaves the name less than its first two characters and "…" (a dear ticket in
    // the narrowest column) it leaves the row to the name.
    const QString name = lblTicketName->text();
    const int nameFirst = qMin(nameWidth, TextWidth(lblTicketName, name.left(2) + QStringLiteral("…")));
    const bool scanBeside = scanWidth > 0 && !scanBelow && room - StartWidth(lblScanned) >= nameFirst;
    lblScanned->setVisible(scanBelow || scanBeside);
    LayoutTicketDetailTitle->setToolTip(scanWidth > 0 && lblScanned->isHidden() ? lblScanned->text() : QString());
    if (scanBeside) {
        const int scan = qMin(scanWidth, qMax(StartWidth(lblScanned), room - nameLeast));
        lblScanned->setGeometry(right - scan, 0, scan, rowH);
        right -= scan;
    }
    lblTicketName->setGeometry(indent, 0, qMax(0, right - indent), rowH);
    y += rowH;

    if (!LayoutSeating->isHidden()) {
        // Where its texts need more, the row takes the room under the select key as well.
        int rowRoom = seating;
        {
            const int first = number + (scanBelow ? scanWidth : 0);
            const int need = fWrapped ? qMax(first, seats) : first + seats;
            if (need > seating)
                rowRoom = full;
        }
        const int seatRows = fWrapped ? 2 : 1;
        LayoutSeating->setGeometry(w - kSelectMargin - rowRoom, y, rowRoom, rowH * seatRows);
        if (fWrapped) {
            // The number from the left and the scan state from the right; where even that row is
            // short, both keep at least their start.
            QList<int> wanted{number}, least{NamedStartWidth(lblTicketNr)};
            if (scanBelow)
                wanted << scanWidth, least << StartWidth(lblScanned);
            QList<int> widths = TQLayout::SharedWidths(wanted, least, rowRoom);
            // Where their margins are all the row is short of, those close up: both texts whole.
            const int scanTight = scanWidth - TextWidth(lblScanned, QString()) + 2;
            if (scanBelow && number + scanWidth > rowRoom
                && number - TextWidth(lblTicketNr, QString()) + 2 + scanTight <= rowRoom)
                widths = {rowRoom - scanTight, scanTight};
            lblTicketNr->setGeometry(0, 0, qMin(widths[0], rowRoom), rowH);
            if (scanBelow)
                lblScanned->setGeometry(rowRoom - widths[1], 0, widths[1], rowH);
        }
        const int seatY = fWrapped ? rowH : 0;
        // Every text of the row whole where the row holds them; else the row and seat numbers stay
        // whole as long as the others can give way for them, and of the others the longest gives way
        // first (the ticket number before a short "vak: Zaal"), each to no less than its start and
        // "…" (whole as tooltip).
        if (scanBelow && !fWrapped)
            below.prepend(lblScanned);
        if (!lblTicketNr->isHidden() && !fWrapped)
            below << lblTicketNr;
        QList<int> wanted, least;
        for (QLabel* label : below) {
            wanted << TextWidth(label, label->text());
            least << (label == lblScanned ? StartWidth(label) : NamedStartWidth(label));
        }
        // Where even the others' starts leave the row and seat numbers short, the others leave the row,
        // the longest first and the scan state last; the row's tooltip then holds them.
        const auto isKept = [this](const QLabel* label) { return label == lblRow || label == lblSeat; };
        {
            int kept = 0, others = 0;
            for (qsizetype i = 0; i < below.size(); ++i)
                (isKept(below[i]) ? kept : others) += isKept(below[i]) ? wanted[i] : least[i];
            QStringList left;
            while (kept > 0 && kept + others > rowRoom) {
                qsizetype longest = -1;
                for (qsizetype i = 0; i < below.size(); ++i)
                    if (!isKept(below[i]) && below[i] != lblScanned && (longest < 0 || wanted[i] > wanted[longest]))
                        longest = i;
                if (longest < 0)
                    longest = below.indexOf(lblScanned);
                if (longest < 0)
                    break;
                others -= least[longest];
                left << below[longest]->text();
                below[longest]->hide();
                fLeftTheRow << below[longest];
                below.removeAt(longest), wanted.removeAt(longest), least.removeAt(longest);
            }
            LayoutSeating->setToolTip(left.join(u'\n'));
        }
        QList<int> widths;
        {
            int kept = 0;
            QList<int> otherWanted, otherLeast;
            QList<int> keptWanted, keptLeast;
            for (qsizetype i = 0; i < below.size(); ++i) {
                if (isKept(below[i]))
                    kept += wanted[i], keptWanted << wanted[i], keptLeast << least[i];
                else
                    otherWanted << wanted[i], otherLeast << least[i];
            }
            const int othersLeast = std::accumulate(otherLeast.begin(), otherLeast.end(), 0);
            // Where even that is too little, the others keep only their start and the row and seat
            // share the rest.
            const bool whole = kept + othersLeast <= rowRoom;
            const QList<int> others = whole ? TQLayout::SharedWidths(otherWanted, otherLeast, rowRoom - kept) : otherLeast;
            const QList<int> keptWidths = whole ? keptWanted : TQLayout::SharedWidths(keptWanted, keptLeast, rowRoom - othersLeast);
            qsizetype nextOther = 0, nextKept = 0;
            for (qsizetype i = 0; i < below.size(); ++i)
                widths << (isKept(below[i]) ? keptWidths[nextKept++] : others[nextOther++]);
        }
        int r = rowRoom;
        for (qsizetype i = 0; i < below.size(); ++i) {
            QLabel* label = below[i];
            if (label == lblTicketNr) {
                lblTicketNr->setGeometry(0, 0, qMax(0, qMin(widths[i], r)), rowH);
                continue;
            }
            label->setGeometry(r - widths[i], seatY, widths[i], rowH);
            r -= widths[i];
        }
        y += rowH * seatRows;
    }
    if (LayoutOrderItemAction && !LayoutOrderItemAction->isHidden()) {
        LayoutOrderItemAction->setGeometry(indent, y, qMax(0, w - indent - kSelectMargin), rowH);
        int x = 0;
        for (QPushButton* b : {btnBookedBackIn, btnRebookBy, btnBookbackBy}) {
            if (b->isHidden())
                continue;
            const int bw = TextWidth(b, b->text()) + 8;
            b->setGeometry(x, 1, bw, rowH - 2);
            x += bw + 6;
        }
    }
    if (lblExtraInfo && !lblExtraInfo->isHidden()) {
        const int top = fRows == 1 ? LayoutTicketDetail->height() : LayoutTicketDetail->height() - kPadding;
        lblExtraInfo->setGeometry(indent, top, qMax(0, w - indent - kSelectMargin), qMax(0, height() - top));
    }
}
