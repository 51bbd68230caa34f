/*
 * Creates a new card at the back end. The dialog narrows the shared table of card types to the
 * requested kind and lists them in the combo box. It fills a generated code, and on OK sends the
 * chosen type's Id and default validity with that code. On success it broadcasts the code in a
 * TNewZKWalletMessage and closes. CustomShow must run before OK, because it sets the filter and
 * fills the list, and the filter is lifted again on close or destruction.
 */
#include "visitors/cards/uFormGiftCardCreate.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "ui/ElidedComboBox.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "visitors/uDmCards.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
// Shared title for both failure messages: no card types found, and a failed create.
const QString kCreateFailed = QStringLiteral("Fout in het aanmaken.");
}

TformGiftCardCreate::TformGiftCardCreate(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("formGiftCardCreate"));
    setWindowTitle(QStringLiteral("Maak een nieuwe kaart aan"));
    resize(640, 424);

    auto* content = new QVBoxLayout(LayoutContent);
    content->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    cmbCardTypes = new TElidedComboBox(LayoutContent);   // the card types as the back end names them
    cmbCardTypes->setObjectName(QStringLiteral("cmbCardTypes"));
    cmbCardTypes->setMinimumWidth(160);
    cmbCardTypes->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(cmbCardTypes);
    tbCode = new QLineEdit(LayoutContent);
    tbCode->setObjectName(QStringLiteral("tbCode"));
    tbCode->setReadOnly(true);
    // Wide enough for a whole generated code (38 characters).
    tbCode->setMinimumWidth(tbCode->fontMetrics().horizontalAdvance(QStringLiteral("0000{%1}").arg(QString(32, u'D'))) + 16);
    tbCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[abcdefABCDEF1234567890{}-]*")), tbCode));
    row->addWidget(tbCode);
    btnRefresh = new TTQButton(LayoutContent);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnRefresh, QStringLiteral("refresh"));
    row->addWidget(btnRefresh);
    row->addStretch(1);
    content->addLayout(row);
    lblExplaination = new QLabel(QStringLiteral("Minimaal 12 karakters"), LayoutContent);
    lblExplaination->setObjectName(QStringLiteral("lblExplaination"));
    lblExplaination->setAlignment(Qt::AlignCenter);
    content->addWidget(lblExplaination);
    content->addStretch(1);

    // OK is enabled only while the code has at least 12 characters, so an empty code from
    // GenerateCode disables it.
    connect(tbCode, &QLineEdit::textChanged, this, [this] { btnYes->setEnabled(LengthCodeOk()); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { GenerateCode(); });
    // Choosing a type moves the types' cursor to it; the code follows the chosen type.
    connect(cmbCardTypes, &QComboBox::activated, this, [this](int index) {
        // Locate puts the table's cursor on the chosen Id; DoOk reads its type Id and validity
        // from that current row.
        if (dmCards && index >= 0)
            dmCards->TableAvailableCardTypes->Locate(QStringLiteral("Id"), cmbCardTypes->itemData(index));
        GenerateCode();
    });
}

TformGiftCardCreate::~TformGiftCardCreate()
{
    ReleaseCardTypes();
}

void TformGiftCardCreate::CustomShow(TGiftCardKind GiftcardKind)
{
    fGiftcardKind = GiftcardKind;
    show();
    // After showing: the base's showing enables OK again.
    btnYes->setEnabled(false);
    MemTable* types = dmCards ? dmCards->TableAvailableCardTypes : nullptr;
    // With no type rows the cashier gets a message and OK stays disabled.
    if (!HasRow(types)) {
        ShowTextMessage(QStringLiteral("Geen kaart types gevonden."), kCreateFailed, false, true, true, nullptr, nullptr,
                        QString());
        return;
    }
    // The old filter is switched off before the new one is set. Unit cards keep types with
    // amountPerUnit > 0, wallets keep types with 0, and any other kind sees every type.
    types->SetFiltered(false);
    if (GiftcardKind == TGiftCardKind::ZelkopayAsUnit)
        types->SetFilter(QStringLiteral("amountPerUnit > 0"),
                         [](const TRecordView& r) { return r.AsInteger(QStringLiteral("amountPerUnit")) > 0; });
    else if (GiftcardKind == TGiftCardKind::ZelkopayAsWallet)
        types->SetFilter(QStringLiteral("amountPerUnit = 0"),
                         [](const TRecordView& r) { return r.AsInteger(QStringLiteral("amountPerUnit")) == 0; });
    else
        types->SetFilter(QString(), nullptr);
    types->SetFiltered(true);
    // Marks that this dialog narrowed the shared table, so ReleaseCardTypes undoes only its own
    // filter.
    fTypesRestricted = true;
    types->Refresh();
    // The cursor starts on the first row, matching the type whose code is generated next.
    types->First();
    FillCardTypes();
    GenerateCode();
}

void TformGiftCardCreate::FillCardTypes()
{
    MemTable* types = dmCards->TableAvailableCardTypes;
    cmbCardTypes->clear();
    // One item per filtered row: the Name is shown and the Id is kept as item data for Locate.
    for (int i = 0; i < types->RecordCount(); ++i)
        cmbCardTypes->addItem(types->Record(i).AsString(QStringLiteral("Name")), types->Record(i).AsInteger(QStringLiteral("Id")));
    cmbCardTypes->setCurrentIndex(types->RecNo());
}

bool TformGiftCardCreate::LengthCodeOk() const
{
    // Counts the untrimmed text; a generated 38-character code passes.
    return tbCode->text().size() >= 12;
}

void TformGiftCardCreate::GenerateCode()
{
    // Without the card data module the box is emptied, which leaves OK disabled.
    tbCode->setText(dmCards ? dmCards->GenerateCode() : QString());
    tbCode->setCursorPosition(0);
}

void TformGiftCardCreate::DoOk()
{
    MemTable* types = dmCards ? dmCards->TableAvailableCardTypes : nullptr;
    // Checked again here because OK can be reached without the button having just been re-enabled.
    if (!HasRow(types) || !LengthCodeOk())
        return;
    const QString code = tbCode->text().trimmed();
    ShowBusyMask(false, QString());
    // The server answer may come after the dialog is gone; the guarded pointer lets the callback
    // return quietly then.
    QPointer<TformGiftCardCreate> self(this);
    dmCards->CreateCard(fGiftcardKind, code, types->Current().AsInteger(QStringLiteral("Id")),
                        types->Current().AsDateTime(QStringLiteral("defaultValidity")),
                        [self, code](const TServerResult& result) {
                            if (!self)
                                return;
                            self->HideBusyMask();
                            if (result.HasError()) {
                                self->ShowTextMessage(result.Message, kCreateFailed, false, true, true, nullptr, nullptr,
                                                      QString());
                                return;
                            }
                            // Other windows learn the new code before the base DoOk closes this
                            // dialog.
                            TMsg::Send<TNewZKWalletMessage>(TNewZKWalletMessage{code});
                            self->TDialogBase::DoOk();
                        });
}

void TformGiftCardCreate::FormClose()
{
    // Lifted here and in the destructor; the flag makes the second call do nothing.
    ReleaseCardTypes();
    TDialogBase::FormClose();
}

void TformGiftCardCreate::ReleaseCardTypes()
{
    // The other users of the card types see them all again, however this dialog ends.
    if (!fTypesRestricted || !dmCards)
        return;
    fTypesRestricted = false;
    dmCards->TableAvailableCardTypes->SetFiltered(false);
    // Refresh makes the unfiltered rows visible to the table's other users.
    dmCards->TableAvailableCardTypes->Refresh();
}
