#include "orders/bookback/uFormBookback.h"

#include "core/Currency.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"
#include "ui/OutsideCaption.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QScrollArea* NewList(QWidget* parent, const char* name)
{
    auto* box = new QScrollArea(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(box);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    box->setWidget(inner);
    return box;
}

QList<QToolButton*> ButtonsOf(const QScrollArea* box)
{
    QList<QToolButton*> result;
    for (QObject* o : box->widget()->children())
        if (auto* b = qobject_cast<QToolButton*>(o))
            result.append(b);
    return result;
}

} // namespace

TfrmBookback::TfrmBookback(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Terugboeken"));
    resize(width(), 518);
    btnClose->hide();

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    GridPanelLayout1 = new QWidget(LayoutContent);
    GridPanelLayout1->setObjectName(QStringLiteral("GridPanelLayout1"));
    content->addWidget(GridPanelLayout1);
    auto* rows = new QVBoxLayout(GridPanelLayout1);
    rows->setContentsMargins(0, 0, 0, 0);

    const auto section = [&](const char* name, const QString& caption, QLabel*& label, QScrollArea*& box,
                             const char* boxName) {
        auto* w = new QWidget(GridPanelLayout1);
        w->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(caption, w);
        box = NewList(w, boxName);
        l->addWidget(label);
        l->addWidget(box, 1);
        rows->addWidget(w, 1);
        return w;
    };
    LayoutPaymentTypes = section("LayoutPaymentTypes", QStringLiteral("Terugboek betaalwijze:"), lblPaymentTypes,
                                 VertScrollBoxPaymentTypes, "VertScrollBoxPaymentTypes");
    // How the order was paid, under the caption: where the preselected type comes from, and what to do
    // about a payment that cannot be paid back here.
    lblPaidWith = new QLabel(LayoutPaymentTypes);
    lblPaidWith->setObjectName(QStringLiteral("lblPaidWith"));
    lblPaidWith->setWordWrap(true);
    lblPaidWith->setTextFormat(Qt::PlainText);
    lblPaidWith->hide();
    static_cast<QVBoxLayout*>(LayoutPaymentTypes->layout())->insertWidget(1, lblPaidWith);
    LayoutTilloras = section("LayoutTilloras", QStringLiteral("Terugboek kassa:"), lblTilloras, VertScrollBoxTillora,
                             "VertScrollBoxTillora");

    fPaymentGroup = new QButtonGroup(this);
    fPaymentGroup->setExclusive(true);
    fTilloraGroup = new QButtonGroup(this);
    fTilloraGroup->setExclusive(true);
}

QList<QToolButton*> TfrmBookback::PaymentTypeButtons() const
{
    return ButtonsOf(VertScrollBoxPaymentTypes);
}

QList<QToolButton*> TfrmBookback::TilloraButtons() const
{
    return ButtonsOf(VertScrollBoxTillora);
}

void TfrmBookback::FormShow()
{
    // The values the load finds are set when its answer arrives, after this.
    OrginalBookedBackId = -1;
    PreselectedPaymentTypeId = -1;
    BookbackPaymentTypeId = -1;
    btnYes->setEnabled(false);
    TDialogBase::FormShow();
}

void TfrmBookback::LoadData()
{
    if (!dmMain) {
        TDialogBase::LoadData();
        btnYes->setEnabled(false);
        return;
    }
    // A reservation as the one reading has it: one flagged paid is booked back as a paid order, its money
    // refunded to a payment type.
    if (dmMain->DeskOrderState() == TOrderState::Reservation) {
        GridPanelLayout1->hide();
        setMinimumHeight(200);
        resize(width(), 200);
        // The question is the title on screen; set after the height, so the dialog takes its width.
        setWindowTitle(QStringLiteral("Geselecteerde items van deze reservering verwijderen?"));
        TDialogBase::LoadData();
        btnYes->setEnabled(true);
        return;
    }

    MemTable* details = dmMain->TableOrderDetails;
    const int orderId = details && details->Active() && !details->IsEmpty()
                            ? details->Current().AsInteger(QStringLiteral("OrderId"))
                            : dmMain->TableOrderId();
    QPointer<TfrmBookback> self(this);
    dmMain->GetPaymenttypesForOrder(orderId, [self](const TServerResult& result) {
        if (!self)
            return;
        if (result.HasError()) {
            // No lists and nothing to confirm; Cancel stays available. The request layer shows the error.
            self->TDialogBase::LoadData();
            self->btnYes->setEnabled(false);
            return;
        }
        self->ReadOrderPayments();
        self->BuildAvailablePaymentTypesGrid();
        self->BuildTilloraGrid();
        self->TDialogBase::LoadData();
        self->btnYes->setEnabled(self->BookbackPaymentTypeId >= 0);
    });
}

QToolButton* TfrmBookback::AddListButton(QScrollArea* box, QButtonGroup* group, const QString& caption, int id)
{
    auto* layout = static_cast<QVBoxLayout*>(box->widget()->layout());
    // As wide as the list, whatever the name: a name longer than the key ends in "…", keeping its
    // start, and shows whole as the key's tooltip.
    auto* b = new TTQButton(box->widget());
    b->SetTQButtonType(TTQButtonType::tqPlainType);
    OutsideCaption::Set(b, caption);   // a payment type's or desk's name
    b->setProperty("tag", id);
    b->setCheckable(true);
    b->setChecked(false);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    b->setMinimumHeight(44);
    group->addButton(b);
    layout->insertWidget(layout->count() - 1, b);   // stacked above the closing stretch
    return b;
}

void TfrmBookback::PressAtTop(QScrollArea* box, QToolButton* button)
{
    button->setChecked(true);
    box->widget()->layout()->activate();
    box->verticalScrollBar()->setValue(button->y());
}

void TfrmBookback::ReadOrderPayments()
{
    // The refund goes back the way the order was paid, as far as the desk can pay it back: of the types
    // it can, the one that paid most (the first of equals). The cashier sees the payments and may choose
    // another type.
    OrginalBookedBackId = -1;
    PreselectedPaymentTypeId = -1;
    MemTable* paid = dmMain->TableGetOrderPaymentTypes;
    if (!paid->Active() || paid->IsEmpty()) {
        lblPaidWith->hide();
        return;
    }
    QStringList said;
    QStringList notHere;
    Currency most;
    for (int i = 0; i < paid->RecordCount(); ++i) {
        const TRecordView row = paid->Record(i);
        const int type = row.AsInteger(QStringLiteral("PaymentTypeId"));
        const Currency amount = row.AsCurrency(QStringLiteral("Amount"));
        if (i == 0)
            OrginalBookedBackId = type;
        const QString name = dmMain->PaymentTypeName(type);
        said << QStringLiteral("%1 %2").arg(name.isEmpty() ? QStringLiteral("betaalwijze %1").arg(type) : name,
                                            amount.ToDutch(true));
        const QString why = dmMain->WhyPaymentTypeCannotPayBack(type);
        if (!why.isEmpty()) {
            if (!notHere.contains(why))
                notHere << why;
            continue;
        }
        if (name.isEmpty())
            continue;   // a type this desk does not offer
        if (PreselectedPaymentTypeId < 0 || amount > most) {
            PreselectedPaymentTypeId = type;
            most = amount;
        }
    }
    QString text = QStringLiteral("Betaald met: ") + said.join(QStringLiteral(", ")) + u'.';
    if (!notHere.isEmpty())
        text += u' ' + notHere.join(u' ') + QStringLiteral(" Kies hieronder hoe het geld wordt terugbetaald.");
    lblPaidWith->setText(text);
    lblPaidWith->show();
}

void TfrmBookback::BuildAvailablePaymentTypesGrid()
{
    MemTable* types = dmMain->TablePaymentTypes;
    if (!types->Active() || types->IsEmpty()) {
        ShowSimpleMessage(QStringLiteral("Geen betaalwijzen gevonden."));
        return;
    }
    types->Refresh();
    const MemTable::TBookmark mark = types->GetBookmark();
    types->DisableControls();
    QToolButton* original = nullptr;
    for (types->First(); !types->Eof(); types->Next()) {
        const int id = types->Current().AsInteger(QStringLiteral("id"));
        // Only types that pay money back at the desk: not a reservation, a card or PIN.
        if (!dmMain->WhyPaymentTypeCannotPayBack(id).isEmpty())
            continue;
        QToolButton* b =
            AddListButton(VertScrollBoxPaymentTypes, fPaymentGroup, types->Current().AsString(QStringLiteral("name")), id);
        connect(b, &QToolButton::clicked, this, [this, b] { ButtonPaymentTypeTemplateClick(b); });
        if (!original && id == PreselectedPaymentTypeId)
            original = b;
    }
    types->GotoBookmark(mark);
    types->EnableControls();
    if (original) {
        PressAtTop(VertScrollBoxPaymentTypes, original);
        BookbackPaymentTypeId = original->property("tag").toInt();
    }
}

void TfrmBookback::BuildTilloraGrid()
{
    const bool otherTill = dmMain->IsInRole(TRolls::TerugboekenAndereKassa);
    MemTable* tills = dmMain->TableTilloras;
    QToolButton* own = nullptr;
    if (tills->Active() && !tills->IsEmpty()) {
        const int ownId = tills->Current().AsInteger(QStringLiteral("id"));
        const MemTable::TBookmark mark = tills->GetBookmark();
        tills->DisableControls();
        for (tills->First(); !tills->Eof(); tills->Next()) {
            const int id = tills->Current().AsInteger(QStringLiteral("id"));
            QToolButton* b =
                AddListButton(VertScrollBoxTillora, fTilloraGroup, tills->Current().AsString(QStringLiteral("name")), id);
            connect(b, &QToolButton::clicked, this, [this, b] { ButtonTilloraTemplateClick(b); });
            if (!own && id == ownId)
                own = b;
        }
        tills->GotoBookmark(mark);
        tills->EnableControls();
    }
    if (own) {
        PressAtTop(VertScrollBoxTillora, own);
        BookbackTilloraId = own->property("tag").toInt();
    }
    VertScrollBoxTillora->setEnabled(otherTill);
}

void TfrmBookback::ButtonPaymentTypeTemplateClick(QToolButton* button)
{
    BookbackPaymentTypeId = button->property("tag").toInt();
    btnYes->setEnabled(true);
}

void TfrmBookback::ButtonTilloraTemplateClick(QToolButton* button)
{
    BookbackTilloraId = button->property("tag").toInt();
}

void TfrmBookback::DoOk()
{
    if (fBooking)
        return;
    fBooking = true;
    btnYes->setEnabled(false);
    btnNo->setEnabled(false);
    EscapeKeyCanClose = false;
    ShowBusyMask(true, QString());
    if (!dmMain) {
        HideBusyMask();
        TDialogBase::DoOk();
        return;
    }
    QPointer<TfrmBookback> self(this);
    // The dialog closes once the book back has ended; the order module reports its failure. A refusal
    // with a reason (nothing selected, no order, a book back still under way or its outcome not yet
    // known) is said here and leaves the dialog open for another try.
    dmMain->OrderBookback(BookbackTilloraId, BookbackPaymentTypeId,
                          [self](const TServerResult& result, int bookbackOrderId) {
                              if (!self)
                                  return;
                              self->HideBusyMask();
                              if (bookbackOrderId < 0 && result.HasError() && !result.Message.isEmpty()) {
                                  self->fBooking = false;
                                  self->btnYes->setEnabled(true);
                                  self->btnNo->setEnabled(true);
                                  self->EscapeKeyCanClose = true;
                                  self->ShowSimpleMessage(result.Message);
                                  return;
                              }
                              self->TDialogBase::DoOk();
                          },
                          false);
}
