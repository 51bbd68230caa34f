/*
 * Builds and fills the legend dialog of the room map. The constructor lays out a bold header,
 * seven fixed seat-state rows, a second header and a scroll box. The scroll box holds a hidden
 * template row followed by a stretch. FormShow paints the seven squares from uCommon's colours and
 * rebuilds one row for each record of dmMain's payment types, inserting each row before the
 * stretch. Each square keeps its colour in the "squareColor" property, which SquareColor reads
 * back, while a style sheet keyed to the square's object name does the drawing.
 */
#include "programme/seating/uFormLegenda.h"

#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "ui/ElidedLabel.h"
#include "ui/TQComponents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A new square holds colour 0 in its property and has no style sheet until Paint gives it one.
QFrame* NewSquare(QWidget* parent, const QString& name)
{
    auto* r = new QFrame(parent);
    r->setObjectName(name);
    r->setFixedSize(39, 24);
    r->setProperty("squareColor", QVariant::fromValue<uint>(0));
    return r;
}

// The property is set first, so SquareColor matches the drawn colour. The selector names only this
// square, so squares need distinct object names. The alpha is kept: for example 0x80FF0000 becomes
// rgba(255,0,0,128).
void Paint(QFrame* square, QRgb color)
{
    square->setProperty("squareColor", QVariant::fromValue<uint>(color));
    const QColor c = QColor::fromRgba(color);
    square->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: rgba(%2,%3,%4,%5); border: 1px solid silver; }")
                              .arg(square->objectName())
                              .arg(c.red())
                              .arg(c.green())
                              .arg(c.blue())
                              .arg(c.alpha()));
}

// The label takes all spare width (stretch 1) and the square keeps its fixed 39×24 size at the
// right. The label is handed back only when the caller asks for it.
QWidget* NewRow(QWidget* parent, const QString& text, QFrame*& square, const QString& squareName, QLabel** label = nullptr)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    // A long payment type's name ends in "…", so its colour square stays in view.
    auto* l = new TElidedLabel(text, row);
    h->addWidget(l, 1);
    square = NewSquare(row, squareName);
    h->addWidget(square);
    if (label)
        *label = l;
    return row;
}

// Section headers are bold and 14 points, set on the label's own font so the other attributes
// stay.
QLabel* Header(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(14);
    l->setFont(f);
    return l;
}

} // namespace

TfrmLegend::TfrmLegend(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmLegend"));
    setWindowTitle(QStringLiteral("Legenda betaalwijzen"));
    btnNo->hide();
    auto* column = new QVBoxLayout(LayoutContent);
    column->addWidget(Header(LayoutContent, QStringLiteral("Standaard")));
    column->addWidget(NewRow(LayoutContent, QStringLiteral("Zelf gelocked"), RectangleSelfLocked, QStringLiteral("RectangleSelfLocked")));
    column->addWidget(NewRow(LayoutContent, QStringLiteral("Ander gelocked"), RectangleOther, QStringLiteral("RectangleOther")));
    column->addWidget(NewRow(LayoutContent, QStringLiteral("Bezet"), RectangleBusy, QStringLiteral("RectangleBusy")));
    column->addWidget(NewRow(LayoutContent, QStringLiteral("Gescand"), RectScanned, QStringLiteral("RectScanned")));
    column->addWidget(NewRow(LayoutContent, QStringLiteral("Geselecteerd"), RectSelected, QStringLiteral("RectSelected")));
    column->addWidget(NewRow(LayoutContent, QStringLiteral("Geblokkeerd"), RectangleBlocked, QStringLiteral("RectangleBlocked")));
    column->addWidget(NewRow(LayoutContent, QStringLiteral("Zelfde transactie"), RectangleSameOrder, QStringLiteral("RectangleSameOrder")));
    column->addWidget(Header(LayoutContent, QStringLiteral("Betaalwijzen")));
    // The payment types scroll vertically only; the resizable content follows the box's width.
    VertScrollBoxPaymentTypes = new QScrollArea(LayoutContent);
    VertScrollBoxPaymentTypes->setObjectName(QStringLiteral("VertScrollBoxPaymentTypes"));
    VertScrollBoxPaymentTypes->setWidgetResizable(true);
    VertScrollBoxPaymentTypes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two rows at least; the list scrolls for the rest, so no row lies beyond the dialog's edge.
    VertScrollBoxPaymentTypes->setMinimumHeight(64);
    fPaymentHost = new QWidget;
    fPaymentLayout = new QVBoxLayout(fPaymentHost);
    fPaymentLayout->setContentsMargins(0, 0, 4, 0);
    fPaymentLayout->setSpacing(0);
    // The template row stays hidden. FormShow builds its rows with NewRow and does not copy this
    // row.
    LayoutTemplate = NewRow(fPaymentHost, QString(), rectTemplateColor, QStringLiteral("rectTemplateColor"), &LblTemplateName);
    LayoutTemplate->setObjectName(QStringLiteral("LayoutTemplate"));
    LblTemplateName->setObjectName(QStringLiteral("LblTemplateName"));
    LayoutTemplate->hide();
    // The stretch stays last, so the rows pack at the top; FormShow inserts before it at count() -
    // 1.
    fPaymentLayout->addStretch(1);
    VertScrollBoxPaymentTypes->setWidget(fPaymentHost);
    column->addWidget(VertScrollBoxPaymentTypes, 1);
    resize(420, 600);
}

TfrmLegend::~TfrmLegend() = default;

QRgb TfrmLegend::SquareColor(const QFrame* square)
{
    return square->property("squareColor").toUInt();
}

void TfrmLegend::FormShow()
{
    TDialogBase::FormShow();
    // The title label shows the window title, "Legenda betaalwijzen".
    lblTitle->setText(windowTitle());
    using namespace uCommon;
    // The seat-state colours are read on every show, so the legend reflects their current values.
    Paint(RectangleSelfLocked, LockedSeatCurrentOrderStyleBackgroundColor);
    Paint(RectangleOther, LockedSeatOtherOrderStyleBackgroundColor);
    Paint(RectangleBusy, TakenSeatStyleBackgroundColor);
    Paint(RectScanned, TakenSeatAndInsideStyleBackgroundColor);
    Paint(RectSelected, SelectedStyleBackgroundColor);
    Paint(RectangleBlocked, BlockedStyleBackgroundColor);
    Paint(RectangleSameOrder, SameOrderStyleBackgroundColor);
    // Showing again must not add the rows twice.
    for (QWidget* row : fPaymenTypeList)
        delete row;
    fPaymenTypeList.clear();
    // Without an active payment-type table only the seven fixed rows show.
    if (!dmMain || !dmMain->TablePaymentTypes || !dmMain->TablePaymentTypes->Active())
        return;
    MemTable& types = *dmMain->TablePaymentTypes;
    for (int i = 0; i < types.RecordCount(); ++i) {
        const TRecordView r = types.Record(i);
        const int id = r.AsInteger(QStringLiteral("id"));
        QFrame* square = nullptr;
        QLabel* label = nullptr;
        // The index suffix gives each square a distinct object name, which its style sheet
        // selector needs.
        QWidget* row = NewRow(fPaymentHost, r.AsString(QStringLiteral("name")), square, QStringLiteral("rectPaymentColor%1").arg(i), &label);
        // A type without an entry gets colour 0, whose alpha is 0, so its square shows only the
        // silver border.
        Paint(square, dmMain->PaymentColors.value(id, 0x00000000));
        fPaymentLayout->insertWidget(fPaymentLayout->count() - 1, row);
        row->show();
        fPaymenTypeList.push_back(row);
    }
}
