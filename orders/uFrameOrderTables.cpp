/*
 * Builds the tables block from two tables of the main data module. The order-done info gives the
 * title's date and account name, and each row of the tables-in-order table becomes a
 * TFrameOrderTable line stacked in LayoutContent. The title and the lines sit inside one flat
 * button, and they ignore the mouse, so a click anywhere on the block runs btnGotoTableClick. Bind
 * sets the block's fixed height from the summed line heights. Arrange places the parts within that
 * height and runs again on each resize.
 */
#include "orders/uFrameOrderTables.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "orders/uFrameOrderTable.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kMargin = 10;         // left, top and right of the panel
constexpr int kButtonMargin = 5;    // around the button
constexpr int kButtonPadding = 10;  // inside the button
constexpr int kTitleHeight = 30;
} // namespace

TfrmOrderTables::TfrmOrderTables(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QString());
    PanelWrap = new QFrame(this);
    PanelWrap->setObjectName(QStringLiteral("PanelWrap"));
    OrderLines::SetStyle(PanelWrap, QStringLiteral("_panelRoundstyleAccent"));
    btnGotoTable = new QPushButton(PanelWrap);
    btnGotoTable->setObjectName(QStringLiteral("btnGotoTable"));
    btnGotoTable->setFlat(true);
    btnGotoTable->setCursor(Qt::PointingHandCursor);
    OrderLines::SetStyle(btnGotoTable, QStringLiteral("speedbuttonstyle"));
    connect(btnGotoTable, &QPushButton::clicked, this, [this] { btnGotoTableClick(); });

    LayoutTitle = new QWidget(btnGotoTable);
    LayoutTitle->setObjectName(QStringLiteral("LayoutTitle"));
    LayoutTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblTablesText = new QLabel(QStringLiteral("Tafel(s)"), LayoutTitle);
    lblTablesText->setObjectName(QStringLiteral("lblTablesText"));
    QFont bold = lblTablesText->font();
    bold.setBold(true);
    lblTablesText->setFont(bold);
    lblIcon = new QLabel(LayoutTitle);
    lblIcon->setPixmap(TStyles::TintedIcon(QStringLiteral("table")).pixmap(20, 20));
    lblAccountInfo = new TElidedLabel(LayoutTitle);   // a long name ends in "…", whole as tooltip
    lblAccountInfo->setObjectName(QStringLiteral("lblAccountInfo"));
    lblAccountInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LayoutContent = new TOrderStack(btnGotoTable);
    LayoutContent->setObjectName(QStringLiteral("LayoutContent"));
    LayoutContent->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TfrmOrderTables::Bind()
{
    // Painting is held off while the lines are created, and switched back on before the sizes are
    // set.
    setUpdatesEnabled(false);
    MemTable* info = dmMain->TableOrderDoneInfo;
    // An inactive or empty info table gives an empty QDateTime and no account name.
    const bool hasInfo = info->Active() && !info->IsEmpty();
    const QDateTime stamp = hasInfo ? info->Current().AsDateTime(QStringLiteral("TimeDateStamp")) : QDateTime();
    lblAccountInfo->setText(OrderLines::DateText(QStringLiteral("t "), stamp)
                            + (hasInfo ? info->Current().AsString(QStringLiteral("AccountName")) : QString()));

    int running = 0;
    MemTable* tables = dmMain->tblHorecaTablesInOrder;
    // OperateDataSetRow runs the lambda with the tables table's current row; each run adds one
    // line and its height.
    uDataHelper::OperateDataSetRow(*tables, [&] {
        auto* line = new TFrameOrderTable(this, LayoutContent);
        line->Bind(tables->Current());
        LayoutContent->Items << line;
        Lines << line;
        running += line->height();
        // Only the first table's id is kept, because the button opens that table; once the tag is
        // non-zero it is no longer overwritten.
        if (fGotoTableTag == 0)
            fGotoTableTag = tables->Current().AsInteger(QStringLiteral("Id"));
    });
    // A status of "c" in the info row sets fTableIsFreed, and a click on the block then also shows
    // a notice.
    fTableIsFreed = hasInfo && info->Current().AsString(QStringLiteral("Status")) == QLatin1String("c");
    setUpdatesEnabled(true);
    LayoutContent->setFixedHeight(running);
    // The height is title 30 + lines + top margin 10 + button margins 10 + button padding 20, so
    // two 24-pixel tables give 30 + 48 + 40 = 118. No bottom margin is added, which matches
    // Arrange giving the frame the height minus one kMargin.
    setFixedHeight(kTitleHeight + running + kMargin + 2 * kButtonMargin + 2 * kButtonPadding);
    Arrange();
    LayoutContent->Restack();
}

void TfrmOrderTables::btnGotoTableClick()
{
    // The message always carries the first table's id; the notice follows only for a freed
    // booking.
    TMsg::Send(TShowHorecaTable{fGotoTableTag});
    if (fTableIsFreed)
        Helpers::PushStandardNotification(QStringLiteral("Tafelboeking was afgerond."), TNotificationType::Information);
}

void TfrmOrderTables::resizeEvent(QResizeEvent* event)
{
    TframeBase::resizeEvent(event);
    Arrange();
}

void TfrmOrderTables::Arrange()
{
    // The texts are measured in the style book's font: a block laid out before it is shown is not polished yet.
    ensurePolished();
    // With a height of 118 the frame is 108 high and the button 98; the lines run from 40 to 88,
    // which leaves 10 pixels of padding below them.
    PanelWrap->setGeometry(kMargin, kMargin, qMax(0, width() - 2 * kMargin), qMax(0, height() - kMargin));
    btnGotoTable->setGeometry(kButtonMargin, kButtonMargin, qMax(0, PanelWrap->width() - 2 * kButtonMargin),
                              qMax(0, PanelWrap->height() - 2 * kButtonMargin));
    const int inner = qMax(0, btnGotoTable->width() - 2 * kButtonPadding);
    LayoutTitle->setGeometry(kButtonPadding, kButtonPadding, inner, kTitleHeight);
    const int textWidth = lblTablesText->fontMetrics().horizontalAdvance(lblTablesText->text()) + 8;
    lblTablesText->setGeometry(0, 0, textWidth, kTitleHeight);
    // The icon sits 24 pixels from the right, centred in the 30-pixel title; the account text ends
    // 30 pixels before the edge to leave the icon room.
    lblIcon->setGeometry(inner - 24, 5, 20, 20);
    lblAccountInfo->setGeometry(textWidth, 0, qMax(0, inner - textWidth - 30), kTitleHeight);
    LayoutContent->setGeometry(kButtonPadding, kButtonPadding + kTitleHeight, inner, LayoutContent->height());
}
