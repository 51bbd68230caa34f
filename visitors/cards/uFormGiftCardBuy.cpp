/*
 * Looks up a card by the number typed or scanned, shows its fields in the rows that belong to the
 * card's kind, and sells a product on it by sending a TOrderItem over the message bus. CustomShow
 * sets the kind and the caller's show, and GetCardInfo asks dmCards for the card. CardInfoAnswered
 * fills the shared card table, and for wallet kinds it chains the wallet type's products and then
 * the holder. DoActionAddProductToOrder validates the sale and then takes one of three routes: it
 * adds the line at once, saves the card first, or first fetches the show's ticket types for VAT.
 * fCardSerial drops answers that arrive for a card that has already left, fLookedUpNumber ties the
 * card row to the number in the box, and fShowingCard stops the edits that come from filling the
 * controls from being written back.
 */
#include "visitors/cards/uFormGiftCardBuy.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/ZelkoraRest.h"
#include "core/uDmMain.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "visitors/cards/uFormGiftCardCreate.h"
#include "visitors/uDmCards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Shown by AddProductToOrder when the line's show id has no title in the till's product table.
const QString kNoTillProduct = QStringLiteral(
    "Product voor pas niet actief. Mogelijke oorzaken: de opvoering van dit product is niet gekoppeld aan deze "
    "kassa. De show Id van dit product is niet juist in de member ingevuld.");

// Makes a right-aligned value label. addRow later reparents it into its own row widget.
QLabel* ValueLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);   // card fields come from the back end
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Lowest amount that is sold. An empty or unparsable amount becomes Currency() through
// TypedAmount, and a sale below this is dropped without a message.
const Currency kOneCent = Currency::FromCents(1);

} // namespace

TfrmGiftCardBuy::TfrmGiftCardBuy(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmGiftCardBuy"));
    resize(560, 650);
    // The sale goes through _btnActionOnCard, and both key filters keep Enter away from the
    // dialog's own buttons.
    btnYes->hide();

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(10, 4, 10, 4);
    content->setSpacing(4);

    // The card number, its search and the new-card button.
    auto* bar = new TTQToolbar(LayoutContent);
    bar->setObjectName(QStringLiteral("TQToolbar1"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 6, 0, 6);
    tbCardNumber = new QLineEdit(bar);
    tbCardNumber->setObjectName(QStringLiteral("tbCardNumber"));
    tbCardNumber->setPlaceholderText(QStringLiteral("Kaartnummer"));
    // The filter turns Enter into a look-up and makes a click select the whole number.
    tbCardNumber->installEventFilter(this);
    // The clear button is a child of the edit and is laid out at its right edge by editLayout.
    _btnSearchClear = new QToolButton(tbCardNumber);
    _btnSearchClear->setObjectName(QStringLiteral("_btnSearchClear"));
    _btnSearchClear->setCursor(Qt::ArrowCursor);
    _btnSearchClear->setFocusPolicy(Qt::NoFocus);
    _btnSearchClear->setIconSize(QSize(12, 12));
    TStyles::SetStyleLookup(_btnSearchClear, QStringLiteral("cleareditbutton"));
    TStyles::BindIcon(_btnSearchClear, QStringLiteral("close"));
    auto* editLayout = new QHBoxLayout(tbCardNumber);
    editLayout->setContentsMargins(0, 0, 3, 0);
    editLayout->addStretch(1);
    editLayout->addWidget(_btnSearchClear);
    // The right text margin of 24 keeps typed digits from running under the 12-pixel button and
    // its 3-pixel margin.
    tbCardNumber->setTextMargins(0, 0, 24, 0);
    barLayout->addWidget(tbCardNumber, 1);
    _btnSearch = new TTQButton(bar);
    _btnSearch->setObjectName(QStringLiteral("_btnSearch"));
    _btnSearch->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(_btnSearch, QStringLiteral("search"));
    barLayout->addWidget(_btnSearch);
    btnCreateCard = new TTQButton(bar);
    btnCreateCard->setObjectName(QStringLiteral("btnCreateCard"));
    btnCreateCard->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnCreateCard, QStringLiteral("plus"));
    btnCreateCard->setToolTip(QStringLiteral("Maak een nieuwe kaart aan"));
    barLayout->addWidget(btnCreateCard);
    content->addWidget(bar);

    // One row per item of the card.
    grInfo = new QWidget(LayoutContent);
    grInfo->setObjectName(QStringLiteral("grInfo"));
    auto* info = new QVBoxLayout(grInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(2);
    // Each row is a widget holding a caption (or a stretch when there is no caption) followed by
    // the value at the right. It is stored in fRows under its TCardSaleRow, so InitControls can
    // show or hide whole rows per card kind.
    const auto addRow = [&](TCardSaleRow row, const QString& name, const QString& caption, QWidget* value) {
        auto* layout = new QWidget(grInfo);
        layout->setObjectName(name);
        auto* h = new QHBoxLayout(layout);
        h->setContentsMargins(0, 0, 0, 0);
        if (!caption.isEmpty())
            h->addWidget(new QLabel(caption, layout), 1);
        else
            h->addStretch(1);
        value->setParent(layout);
        h->addWidget(value);
        info->addWidget(layout);
        // The row widget, not the value, is what gets shown or hidden. fRows.at later throws for a
        // row that was never added here.
        fRows[row] = layout;
    };
    _lblValueHuidigeBalansUnits = ValueLabel(grInfo, QStringLiteral("_lblValueHuidigeBalansUnits"));
    addRow(TCardSaleRow::Units, QStringLiteral("LayoutAmountUnits"), QStringLiteral("Huidige aantal strippen:"),
           _lblValueHuidigeBalansUnits);
    lblValueCurrentBalace = ValueLabel(grInfo, QStringLiteral("lblValueCurrentBalace"));
    addRow(TCardSaleRow::CurrentBalance, QStringLiteral("LayoutCurrentBalance"), QStringLiteral("Huidige balans:"),
           lblValueCurrentBalace);
    _cbActionActivate = new QCheckBox(grInfo);
    _cbActionActivate->setObjectName(QStringLiteral("_cbActionActivate"));
    addRow(TCardSaleRow::DoActivate, QStringLiteral("LayoutDoActivate"), QStringLiteral("Activeren:"), _cbActionActivate);
    lblValueIsActivated = ValueLabel(grInfo, QStringLiteral("lblValueIsActivated"));
    addRow(TCardSaleRow::IsActivated, QStringLiteral("LayoutIsActivated"), QStringLiteral("Is geactiveerd:"),
           lblValueIsActivated);
    _lblValueUsable = ValueLabel(grInfo, QStringLiteral("_lblValueUsable"));
    addRow(TCardSaleRow::IsUsable, QStringLiteral("LayoutIsUsable"), QStringLiteral("Is bruikbaar:"), _lblValueUsable);
    _lbllValueMinActivation = ValueLabel(grInfo, QStringLiteral("_lbllValueMinActivation"));
    addRow(TCardSaleRow::MinActivation, QStringLiteral("LayoutMinActivationAmount"),
           QStringLiteral("Minimaal activeringsbedrag:"), _lbllValueMinActivation);
    _lbllValueMaxActivation = ValueLabel(grInfo, QStringLiteral("_lbllValueMaxActivation"));
    addRow(TCardSaleRow::MaxActivation, QStringLiteral("LayoutMaxActivationAmount"),
           QStringLiteral("Maximaal activeringsbedrag:"), _lbllValueMaxActivation);
    _lblValueReloadable = ValueLabel(grInfo, QStringLiteral("_lblValueReloadable"));
    addRow(TCardSaleRow::IsReloadable, QStringLiteral("LayoutIsReloadable"), QStringLiteral("Is herlaadbaar:"),
           _lblValueReloadable);
    _lbValueMinReload = ValueLabel(grInfo, QStringLiteral("_lbValueMinReload"));
    addRow(TCardSaleRow::MinReload, QStringLiteral("LayoutMinReload"), QStringLiteral("Minimaal opwaardeerbedrag:"),
           _lbValueMinReload);
    _lbValueMaxReload = ValueLabel(grInfo, QStringLiteral("_lbValueMaxReload"));
    addRow(TCardSaleRow::MaxReload, QStringLiteral("LayoutMaxReload"), QStringLiteral("Maximaal opwaardeerbedrag:"),
           _lbValueMaxReload);
    _tbDateUntil = new QDateEdit(grInfo);
    _tbDateUntil->setObjectName(QStringLiteral("_tbDateUntil"));
    _tbDateUntil->setCalendarPopup(true);
    _tbDateUntil->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    // The date is edited only as a day. The time of day is kept by the dateChanged handler.
    addRow(TCardSaleRow::ValidUntil, QStringLiteral("LayoutValidUntil"), QStringLiteral("Datum t/m geldig:"), _tbDateUntil);
    // The card's state is described by the back end: a long description ends in "…".
    lblStatus = new TElidedLabel(grInfo);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addRow(TCardSaleRow::Status, QStringLiteral("LayoutStatus"), QStringLiteral("Huidige status:"), lblStatus);
    _btnUpdateCard = new TTQButton(grInfo);
    _btnUpdateCard->setObjectName(QStringLiteral("_btnUpdateCard"));
    _btnUpdateCard->SetTQButtonType(TTQButtonType::btNormalButton);
    _btnUpdateCard->setText(QStringLiteral("Wijzigen"));
    addRow(TCardSaleRow::UpdateCard, QStringLiteral("LayoutButtonUpdateCard"), QString(), _btnUpdateCard);

    // The amount, the product of a wallet type and the sale.
    LayoutBottomAction = new QWidget(grInfo);
    LayoutBottomAction->setObjectName(QStringLiteral("LayoutBottomAction"));
    auto* action = new QVBoxLayout(LayoutBottomAction);
    action->setContentsMargins(0, 10, 0, 0);
    action->addWidget(new QLabel(QStringLiteral("Het opwaardeerbedrag voor de kaart:"), LayoutBottomAction));
    _tbAmount = new QLineEdit(LayoutBottomAction);
    _tbAmount->setObjectName(QStringLiteral("_tbAmount"));
    _tbAmount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = _tbAmount->font();
    big.setPointSize(18);
    _tbAmount->setFont(big);
    // Digits and at most one decimal separator of the program's format, with at most two decimals.
    const QChar separator = Helpers::ProgramFormatSettings().DecimalSeparator;
    // With ',' as the separator the pattern is [0-9]*(,[0-9]{0,2})?, so "12", "12," and "12,50"
    // are allowed and "12,505" or "12.50" are not. Escaping makes a '.' separator literal.
    _tbAmount->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*(%1[0-9]{0,2})?").arg(QRegularExpression::escape(QString(separator)))),
        _tbAmount));
    _tbAmount->installEventFilter(this);
    // Fallback clock for AmountKeyPress when a key event carries no timestamp.
    fKeyClock.start();
    lblCurrencySymbol = new QLabel(Helpers::ProgramFormatSettings().CurrencyString, _tbAmount);
    lblCurrencySymbol->setObjectName(QStringLiteral("lblCurrencySymbol"));
    auto* amountLayout = new QHBoxLayout(_tbAmount);
    amountLayout->setContentsMargins(8, 0, 0, 0);
    amountLayout->addWidget(lblCurrencySymbol);
    amountLayout->addStretch(1);
    // The theme draws the currency sign large: the box is made tall enough to hold it whole.
    lblCurrencySymbol->ensurePolished();
    // The 8 pixels leave room around the symbol's own height.
    _tbAmount->setMinimumHeight(lblCurrencySymbol->sizeHint().height() + 8);
    action->addWidget(_tbAmount);
    // The products are named at the back end: a long name ends in "…" and shows whole under the pointer.
    _ddProductsOnCardTypes = new TElidedComboBox(LayoutBottomAction);
    _ddProductsOnCardTypes->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _ddProductsOnCardTypes->setMinimumContentsLength(8);
    _ddProductsOnCardTypes->setObjectName(QStringLiteral("_ddProductsOnCardTypes"));
    action->addWidget(_ddProductsOnCardTypes);
    // For products the combo itself is the row, so InitControls can hide or show it like the
    // others.
    fRows[TCardSaleRow::Products] = _ddProductsOnCardTypes;
    _btnActionOnCard = new TTQButton(LayoutBottomAction);
    _btnActionOnCard->setObjectName(QStringLiteral("_btnActionOnCard"));
    _btnActionOnCard->SetTQButtonType(TTQButtonType::btLargeButton);
    // At least the large key, wider where its caption ("Opslaan voor activatie + opwaarderen") needs it.
    _btnActionOnCard->SetTQButtonType(TTQButtonType::tqPlainType);
    // The width is only a minimum, so a long caption can widen the key, while the height stays
    // fixed at the large key's height.
    _btnActionOnCard->setMinimumWidth(TTQButton::TargetSize(TTQButtonType::btLargeButton).width());
    _btnActionOnCard->setFixedHeight(TTQButton::TargetSize(TTQButtonType::btLargeButton).height());
    _btnActionOnCard->setText(QStringLiteral("Opwaarderen"));
    action->addWidget(_btnActionOnCard, 0, Qt::AlignHCenter);
    info->addWidget(LayoutBottomAction);
    content->addWidget(grInfo);
    content->addStretch(1);

    // Red strip that ShowError fills and shows and HideError hides.
    RectError = new QFrame(LayoutContent);
    RectError->setObjectName(QStringLiteral("RectError"));
    RectError->setStyleSheet(QStringLiteral("QFrame#RectError { background-color: #D9534F; border-radius: 3px; }"
                                            "QLabel { color: white; }"));
    auto* errorLayout = new QHBoxLayout(RectError);
    lblError = new QLabel(RectError);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setAlignment(Qt::AlignCenter);
    lblError->setWordWrap(true);
    lblError->setTextFormat(Qt::PlainText);
    errorLayout->addWidget(lblError);
    content->addWidget(RectError);
    RectError->hide();
    // The card rows stay hidden until CardInfoAnswered has a card to show.
    grInfo->hide();

    // Ticket types of one show, read only by SellMuseumCard for the Tax of the museum card's
    // product. VisitorId and ForcedKenmerkIds stay "0", and ShowId is set per sale.
    RestProductTypes = new TZKRestFDMemTable(this);
    RestProductTypes->setObjectName(QStringLiteral("RestProductTypes"));
    RestProductTypes->RestRequest()->Resource = QStringLiteral("TicketTypes");
    RestProductTypes->RestRequest()->Method = TRESTRequestMethod::rmGET;
    RestProductTypes->RestResponseDataSetAdapter()->RootElement = QStringLiteral("ticketTypes");
    for (const char* header : {"ShowId", "VisitorId", "ForcedKenmerkIds"})
        RestProductTypes->RestRequestParams().AddHeader(QString::fromLatin1(header));
    RestProductTypes->RestRequestParams().ParameterByName(QStringLiteral("VisitorId")).Value = QStringLiteral("0");
    RestProductTypes->RestRequestParams().ParameterByName(QStringLiteral("ForcedKenmerkIds")).Value = QStringLiteral("0");
    RestProductTypes->AddField(QStringLiteral("Name"), TFieldKind::String, 250);
    RestProductTypes->AddField(QStringLiteral("Tax"), TFieldKind::Currency);
    RestProductTypes->AddField(QStringLiteral("TicketTypeId"), TFieldKind::Integer);
    // Without the main data module the request gets no client.
    if (dmMain)
        RestProductTypes->RestRequest()->SetClient(dmMain->RESTClientMain);

    connect(_btnSearch, &QToolButton::clicked, this, [this] { GetCardInfo(); });
    connect(tbCardNumber, &QLineEdit::textChanged, this, [this] { CardNumberChanged(); });
    // Clearing the text fires textChanged first, which drops a card already looked up.
    // InitControls then resets the rows and returns focus to the number.
    connect(_btnSearchClear, &QToolButton::clicked, this, [this] {
        tbCardNumber->clear();
        InitControls();
    });
    // activated fires only on a user's choice, not on the setCurrentIndex(0) in
    // LoadTableProductsOnWalletType, which calls SetAmountFromProductSelection itself.
    connect(_ddProductsOnCardTypes, &QComboBox::activated, this, [this] { SetAmountFromProductSelection(); });
    // The check box means activated, so needsActivation gets its inverse. Nothing is written while
    // the controls are being filled (fShowingCard), when there is no card row, or when the row is
    // already in an edit.
    connect(_cbActionActivate, &QCheckBox::toggled, this, [this](bool on) {
        MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
        if (fShowingCard || !HasRow(card) || card->State() != TDataSetState::dsBrowse)
            return;
        card->Edit();
        card->FieldByName(QStringLiteral("needsActivation")).SetAsBoolean(!on);
        card->Post();
    });
    // A new day replaces only the date of validUntil and keeps the stored time of day, or midnight
    // when the stored value is invalid. ShowCardLabels sets fShowingCard while it sets the date,
    // so its own setDate is not written back here.
    connect(_tbDateUntil, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
        if (fShowingCard || !HasRow(card))
            return;
        const QDateTime was = card->Current().AsDateTime(QStringLiteral("validUntil"));
        card->Edit();
        card->FieldByName(QStringLiteral("validUntil")).SetAsDateTime(QDateTime(date, was.isValid() ? was.time() : QTime(0, 0)));
        card->Post();
    });
    // Saves the edited card with no follow-up step.
    connect(_btnUpdateCard, &QToolButton::clicked, this, [this] { SaveCard(); });
    connect(btnCreateCard, &QToolButton::clicked, this, [this] {
        // The new-card dialog announces its card with TNewZKWalletMessage, which the subscription
        // below turns into a look-up.
        TFormBase::ChildForm<TformGiftCardCreate>(this)->CustomShow(GiftCardKind);
    });
    connect(_btnActionOnCard, &QToolButton::clicked, this, [this] { DoActionAddProductToOrder(); });
    if (dmCards) {
        // The card labels follow the card row as it is looked up, edited and saved.
        connect(dmCards->TableCardInfo, &MemTable::RowChanged, this, [this] { ShowCardLabels(); });
        connect(dmCards->TableCardInfo, &MemTable::Refilled, this, [this] { ShowCardLabels(); });
    }

    // A card just made in the new-card dialog is looked up here at once.
    QPointer<TfrmGiftCardBuy> self(this);
    fNewWalletSubscriberId = TMsg::Subscribe<TNewZKWalletMessage>([self](const TNewZKWalletMessage& m) {
        if (!self)
            return;
        self->tbCardNumber->setText(m.Code);
        self->GetCardInfo();
    });
}

TfrmGiftCardBuy::~TfrmGiftCardBuy()
{
    // Removes the callback from the bus so no later message reaches this dialog.
    TMsg::UnSubscribe<TNewZKWalletMessage>(fNewWalletSubscriberId);
}

// Only the two Zelkopay kinds count as wallets. This decides whether the new-card button shows and
// whether a leading "ZK" is stripped from the number.
bool TfrmGiftCardBuy::IsWalletKind() const
{
    return GiftCardKind == TGiftCardKind::ZelkopayAsUnit || GiftCardKind == TGiftCardKind::ZelkopayAsWallet;
}

// Step order matters here. clear() drops any card still looked up (through CardNumberChanged),
// ClearGiftCard then resets the show to the caller's, and only then does a given barcode go into
// the box and get looked up.
void TfrmGiftCardBuy::CustomShow(TGiftCardKind kind, int showId, const QString& title, const QString& barcode)
{
    GiftCardKind = kind;
    fCallerShowId = showId;
    // CardShowId may later become a product's show. ForgetCard puts fCallerShowId back.
    CardShowId = showId;
    setWindowTitle(title);
    btnCreateCard->setVisible(IsWalletKind());
    // A new showing starts not busy, so GetCardInfo is not refused.
    fIsBusy = false;
    tbCardNumber->clear();
    ClearGiftCard();
    HideError();
    tbCardNumber->setFocus(Qt::OtherFocusReason);
    if (!barcode.isEmpty()) {
        tbCardNumber->setText(barcode);
        GetCardInfo();
    }
    // The dialog is shown even while the barcode look-up is still pending.
    show();
}

bool TfrmGiftCardBuy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _tbAmount && event->type() == QEvent::KeyPress)
        return AmountKeyPress(static_cast<QKeyEvent*>(event));
    if (watched == tbCardNumber) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The key is swallowed: it must not reach the dialog's own OK.
                if (event->type() == QEvent::KeyPress)
                    GetCardInfo();
                // Release is swallowed too, and only the press starts a look-up, so one Enter
                // gives one look-up.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Selecting on the next loop turn runs after the edit has handled the release, which
            // would otherwise place the cursor and undo the selection.
            QTimer::singleShot(0, tbCardNumber, [edit = tbCardNumber] {
                edit->selectAll();
            });
        }
    }
    return TDialogBase::eventFilter(watched, event);
}

bool TfrmGiftCardBuy::AmountKeyPress(QKeyEvent* event)
{
    // A scanner types a whole code within a few milliseconds and ends it with Enter; a person types
    // an amount key by key. The event's own time where the platform gives one.
    const qint64 now = event->timestamp() != 0 ? qint64(event->timestamp()) : fKeyClock.elapsed();
    // The first key ever (fLastAmountKey below 0) is never quick. Every key, printable or not,
    // moves the last-key time on.
    const bool quick = fLastAmountKey >= 0 && now - fLastAmountKey <= kScanKeyGapMs;
    fLastAmountKey = now;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Example: "5" is typed by hand, then a scanner types 13 digits and Enter, each within
        // kScanKeyGapMs of the one before. The first scanned digit is not quick, so
        // fTextBeforeBurst is "5" and the burst counts to 13. If 13 is at least kScanMinLength,
        // Enter restores "5" and shows the message.
        const bool scanned = quick && fAmountBurst >= kScanMinLength;
        // The count starts over after every Enter, whether it was a scan or not.
        fAmountBurst = 0;
        if (scanned) {
            // The code is no amount: what stood before it comes back.
            _tbAmount->setText(fTextBeforeBurst);
            ShowError(QString::fromUtf8(kScanInAmountMessage));
        } else if (_btnActionOnCard->isVisible() && _btnActionOnCard->isEnabled()) {
            _btnActionOnCard->click();
        }
        return true;   // never to the dialog's hidden OK
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        // A slow key, or the first key after an Enter, starts a new burst and remembers the text
        // as it stood before that key.
        if (!quick || fAmountBurst == 0) {
            fTextBeforeBurst = _tbAmount->text();
            fAmountBurst = 0;
        }
        ++fAmountBurst;
    }
    // false lets the edit handle the key itself, and so does its validator.
    return false;
}

// ---------------------------------------------------------------- look-up

void TfrmGiftCardBuy::GetCardInfo()
{
    // An old error goes away even when the look-up is then refused because another is pending or
    // the card module is missing.
    HideError();
    if (fIsBusy || !dmCards)
        return;
    QString number = tbCardNumber->text().trimmed();
    if (number.isEmpty())
        return;
    // For wallets "ZK12345" becomes "12345". Setting the text drops a card looked up before, and
    // the stripped number is what the answer is compared with.
    if (IsWalletKind() && number.startsWith(QStringLiteral("ZK"))) {
        number = number.mid(2);
        tbCardNumber->setText(number);
    }
    // fIsBusy blocks a second look-up until CardInfoAnswered clears it.
    fIsBusy = true;
    ShowBusyMask(false, _busyConnectingString);
    QPointer<TfrmGiftCardBuy> self(this);
    dmCards->GetGiftCardInfo(GiftCardKind, number, false, [self, number](const TServerResult& result) {
        if (self)
            self->CardInfoAnswered(result, number);
    });
}

void TfrmGiftCardBuy::CardNumberChanged()
{
    // Only a card already looked up can be left behind. A change that trims to the same number,
    // such as a trailing space, keeps the card.
    if (fLookedUpNumber.isEmpty() || tbCardNumber->text().trimmed() == fLookedUpNumber)
        return;
    // The card shown is not the number's: it leaves, with its products and its show.
    ClearGiftCard();
    // An emptied box clears the card without an error.
    if (!tbCardNumber->text().trimmed().isEmpty())
        ShowError(QString::fromUtf8(kLookUpAgainMessage));
}

// A sale or save goes ahead only when there is a card row, a number was looked up, and the box
// still shows that number after trimming. Otherwise the cashier is told to look up again.
bool TfrmGiftCardBuy::LookedUpCardStands()
{
    MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
    if (HasRow(card) && !fLookedUpNumber.isEmpty() && tbCardNumber->text().trimmed() == fLookedUpNumber)
        return true;
    ShowError(QString::fromUtf8(kLookUpAgainMessage));
    return false;
}

// Maps the product load state to a go or a message. Loaded with an empty table counts as no
// products.
bool TfrmGiftCardBuy::CardProductsStand()
{
    switch (fProducts) {
    case TProducts::Loaded:
        if (HasRow(dmCards->TableProductsOnWalletType))
            return true;
        ShowError(QString::fromUtf8(kNoProductsMessage));
        return false;
    case TProducts::Loading:
        ShowError(QString::fromUtf8(kProductsLoadingMessage));
        return false;
    case TProducts::Failed:
        ShowError(QString::fromUtf8(kProductsFailedMessage));
        return false;
    case TProducts::None:
    case TProducts::NoneForType:
        ShowError(QString::fromUtf8(kNoProductsMessage));
        return false;
    }
    // Any other value also refuses the sale.
    return false;
}

void TfrmGiftCardBuy::CardInfoAnswered(const TServerResult& result, const QString& number)
{
    // The mask and busy flag go first, so every return below leaves the dialog usable.
    HideBusyMask();
    fIsBusy = false;
    if (tbCardNumber->text().trimmed() != number) {
        // The number changed while it was looked up: the answer is not about the number in the box.
        ClearGiftCard();
        ShowError(QString::fromUtf8(kLookUpAgainMessage));
        return;
    }
    if (result.HasError()) {
        ClearGiftCard();
        ShowError(result.Message);
        return;
    }
    MemTable* card = dmCards->TableCardInfo;
    // With no card row nothing is shown and no error is given.
    if (!HasRow(card))
        return;
    // A new card: nothing of the previous one stays (its products, its show).
    ForgetCard();
    fLookedUpNumber = number;
    // InitControls hides grInfo, so the rows are set up first and grInfo is shown after the labels
    // are filled.
    InitControls();
    SetCardInfoFields();
    grInfo->show();
    const bool needsActivation = card->Current().AsBoolean(QStringLiteral("needsActivation"));
    switch (GiftCardKind) {
    case TGiftCardKind::BioscoopBon:
        _btnActionOnCard->setText(needsActivation ? QStringLiteral("Opslaan voor activatie + opwaarderen")
                                                  : QStringLiteral("Opslaan voor opwaarderen"));
        // A cinema voucher starts at its minimum activation value.
        SetDefaultAmount();
        _tbAmount->setFocus(Qt::OtherFocusReason);
        break;
    case TGiftCardKind::ZelkopayAsUnit:
    case TGiftCardKind::ZelkopayAsWallet: {
        const int holder = card->Current().AsInteger(QStringLiteral("zkVisitorId"));
        MemTable* types = dmCards->TableAvailableCardTypes;
        // The kind check runs only when the types table has rows and the card's typeId is found in
        // it. Otherwise the card passes unchecked.
        if (HasRow(types)) {
            const QVariant perUnit = types->Lookup(QStringLiteral("Id"), {card->Current().AsInteger(QStringLiteral("typeId"))},
                                                   QStringLiteral("amountPerUnit"));
            if (perUnit.isValid()) {
                // A positive amountPerUnit marks a strip card type. For example, a value of 0 on
                // the strip-card kind closes the card with the message that only strip cards are
                // used here.
                const bool strips = perUnit.toInt() > 0;
                if (GiftCardKind == TGiftCardKind::ZelkopayAsUnit && !strips) {
                    ShowSimpleMessage(
                        QStringLiteral("Gebruikt u een Kadobon kaart? U kunt hier alleen strippenkaarten gebruiken."));
                    ClearGiftCard();
                    return;
                }
                if (GiftCardKind == TGiftCardKind::ZelkopayAsWallet && strips) {
                    ShowSimpleMessage(
                        QStringLiteral("Gebruikt u een strippenkaart? U kunt hier alleen wallets opwaarderen."));
                    ClearGiftCard();
                    return;
                }
            }
        }
        QPointer<TfrmGiftCardBuy> self(this);
        // The holder is loaded only after the products load without error, because OnFinished is
        // not called on failure or when there are no products.
        LoadTableProductsOnWalletType([self, holder] {
            if (self)
                self->LoadVisitor(holder);
        });
        break;
    }
    case TGiftCardKind::InterSolveGiftCardMusea:
        _btnActionOnCard->setText(needsActivation ? QStringLiteral("Opslaan voor verkoop")
                                                  : QStringLiteral("Is al geactiveerd."));
        // A museum card is sold for its current balance.
        _tbAmount->setText(CardSale::FixedAmount(card->Current().AsCurrency(QStringLiteral("currentBalance"))));
        break;
    default:
        break;
    }
}

void TfrmGiftCardBuy::InitControls()
{
    // Without an entry for the kind the rows stay as they were, and only the error, the combo and
    // the info block are hidden and the amount is disabled.
    HideError();
    _ddProductsOnCardTypes->hide();
    grInfo->hide();
    _tbAmount->setEnabled(false);
    if (const TCardSaleKindRows* rows = CardSaleKindRows(GiftCardKind)) {
        // The per-kind entry also gives the busy text and the external type used by the sale.
        _busyConnectingString = QString::fromUtf8(rows->ConnectingText);
        _externalType = rows->ExternalType;
        for (TCardSaleRow r : rows->Shown)
            fRows.at(r)->show();
        for (TCardSaleRow r : rows->Hidden)
            fRows.at(r)->hide();
        _tbAmount->setEnabled(rows->AmountEnabled);
        _tbAmount->setReadOnly(!rows->AmountEnabled);
        // A cinema voucher's validity date is shown but cannot be changed.
        if (GiftCardKind == TGiftCardKind::BioscoopBon)
            _tbDateUntil->setEnabled(false);
        if (rows->IsWallet) {
            MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
            const bool present = HasRow(card);
            // The guard keeps setChecked from writing needsActivation back through the toggled
            // handler.
            fShowingCard = true;
            _cbActionActivate->setChecked(present && !card->Current().AsBoolean(QStringLiteral("needsActivation")));
            fShowingCard = false;
            // Validity and activation change only with the role for it.
            const bool mayChange = IsInRole(TRolls::DeActivateWallet);
            // The date, the activation box and the update key all follow the one role.
            for (QWidget* w : {static_cast<QWidget*>(_tbDateUntil), static_cast<QWidget*>(_cbActionActivate),
                               static_cast<QWidget*>(_btnUpdateCard)})
                w->setEnabled(mayChange);
            // Saving changes needs a card, so the update row shows only with one.
            fRows.at(TCardSaleRow::UpdateCard)->setVisible(present);
            if (present)
                _btnActionOnCard->setText(QStringLiteral("Opwaarderen"));
        }
    }
    tbCardNumber->setFocus(Qt::OtherFocusReason);
}

void TfrmGiftCardBuy::SetCardInfoFields()
{
    ShowCardLabels();
}

// Refills every label from the current card row. It runs on each RowChanged and Refilled of the
// card table, so edits made by the handlers and the save's answer both show.
void TfrmGiftCardBuy::ShowCardLabels()
{
    MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
    if (!HasRow(card))
        return;
    const TRecordView row = card->Current();
    const auto yesNo = [&row](const char* field) { return Helpers::GetBooleanAsString(row.AsBoolean(QString::fromLatin1(field))); };
    const auto money = [&row](const char* field) { return CardSale::MoneyAmount(row.AsCurrency(QString::fromLatin1(field))); };
    fShowingCard = true;
    // The label shows the inverse of needsActivation, so a card that needs activation reads as not
    // activated.
    lblValueIsActivated->setText(Helpers::GetBooleanAsString(!row.AsBoolean(QStringLiteral("needsActivation"))));
    _lblValueReloadable->setText(yesNo("isRechargable"));
    _lblValueUsable->setText(yesNo("cardIsUsable"));
    lblStatus->setText(row.AsString(QStringLiteral("cardStatusDescription")));
    lblValueCurrentBalace->setText(money("currentBalance"));
    _lbllValueMinActivation->setText(money("minActivationValue"));
    _lbllValueMaxActivation->setText(money("maxActivationValue"));
    _lblValueHuidigeBalansUnits->setText(QString::number(row.AsInteger(QStringLiteral("TotalUnitsLeft"))));
    _lbValueMinReload->setText(money("minReloadValue"));
    _lbValueMaxReload->setText(money("maxReloadValue"));
    const QDateTime until = row.AsDateTime(QStringLiteral("validUntil"));
    // An invalid validUntil leaves the date box as it was.
    if (until.isValid())
        _tbDateUntil->setDate(until.date());
    fShowingCard = false;
}

void TfrmGiftCardBuy::SetDefaultAmount()
{
    // Without a card row the amount is left untouched.
    MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
    if (HasRow(card))
        _tbAmount->setText(CardSale::FixedAmount(card->Current().AsCurrency(QStringLiteral("minActivationValue"))));
}

// Closing the shared tables makes HasRow false for them, so LookedUpCardStands and the sale refuse
// until a new look-up.
void TfrmGiftCardBuy::ClearGiftCard()
{
    grInfo->hide();
    ForgetCard();
    if (dmCards) {
        dmCards->TableCardInfo->Close();
        dmCards->TableProductsOnWalletType->Close();
    }
}

void TfrmGiftCardBuy::ForgetCard()
{
    // Each call gives a new serial, and async answers carrying an older one are ignored.
    ++fCardSerial;
    fLookedUpNumber.clear();
    fProducts = TProducts::None;
    _ddProductsOnCardTypes->clear();
    // A product's show applies only to its card, so the caller's show comes back.
    CardShowId = fCallerShowId;
}

void TfrmGiftCardBuy::ShowError(const QString& text)
{
    lblError->setText(text);
    RectError->show();
}

void TfrmGiftCardBuy::HideError()
{
    RectError->hide();
}

// ---------------------------------------------------------------- products and holder of a wallet

void TfrmGiftCardBuy::LoadTableProductsOnWalletType(std::function<void()> OnFinished)
{
    MemTable* card = dmCards->TableCardInfo;
    // While Loading, CardProductsStand refuses the sale.
    fProducts = TProducts::Loading;
    _ddProductsOnCardTypes->clear();
    CardShowId = fCallerShowId;
    QPointer<TfrmGiftCardBuy> self(this);
    // The serial of the card this request is for. ForgetCard or ClearGiftCard before the answer
    // makes it stale.
    const quint64 serial = fCardSerial;
    dmCards->GetProductsOnWalletType(card->Current().AsInteger(QStringLiteral("typeId")),
                                     [self, serial, OnFinished = std::move(OnFinished)](const TServerResult& result) {
        // An answer for a card that has left the dialog is not this card's.
        if (!self || serial != self->fCardSerial)
            return;
        self->_ddProductsOnCardTypes->clear();
        MemTable* products = dmCards->TableProductsOnWalletType;
        if (result.HasError() || !HasRow(products)) {
            // Whatever the table held is another type's: it is not sold with this card.
            products->Close();
            // Failed and NoneForType give different messages and the same refusal to sell.
            self->fProducts = result.HasError() ? TProducts::Failed : TProducts::NoneForType;
            self->_tbAmount->clear();
            self->ShowError(QString::fromUtf8(result.HasError() ? kProductsFailedMessage : kNoProductsMessage));
            return;
        }
        self->fProducts = TProducts::Loaded;
        for (int i = 0; i < products->RecordCount(); ++i)
            self->_ddProductsOnCardTypes->addItem(products->Record(i).AsString(QStringLiteral("name")));
        // The combo's first item and the table's first record are made to agree before the amount
        // is taken from the selection.
        self->_ddProductsOnCardTypes->setCurrentIndex(0);
        products->First();
        self->SetAmountFromProductSelection();
        if (OnFinished)
            OnFinished();
    });
}

void TfrmGiftCardBuy::SetAmountFromProductSelection()
{
    if (!dmCards)
        return;
    MemTable* types = dmCards->TableAvailableCardTypes;
    MemTable* products = dmCards->TableProductsOnWalletType;
    MemTable* card = dmCards->TableCardInfo;
    // Nothing is changed until products have loaded and there is a card type, a product and a card
    // row.
    if (fProducts != TProducts::Loaded || !HasRow(types) || !HasRow(products) || !HasRow(card))
        return;
    // Controls bound to the card stay quiet while several fields change in one edit, and
    // ShowCardLabels refreshes the labels at the end.
    card->DisableControls();
    card->Edit();
    // The product is found again by the name shown in the combo.
    products->Locate(QStringLiteral("name"), _ddProductsOnCardTypes->currentText());
    const TRecordView product = products->Current();
    const TRecordView type = types->Current();
    _tbAmount->setText(CardSale::FixedAmount(product.AsCurrency(QStringLiteral("salesAmount"))));
    // The type's maxRevalueAmount is in cents: 5000 gives 50.00 as both the maximum reload and the
    // maximum activation.
    const Currency maxValue = Currency::FromCents(type.AsInteger(QStringLiteral("maxRevalueAmount")));
    card->FieldByName(QStringLiteral("code")).SetAsString(fLookedUpNumber);
    card->FieldByName(QStringLiteral("maxReloadValue")).SetAsCurrency(maxValue);
    card->FieldByName(QStringLiteral("maxActivationValue")).SetAsCurrency(maxValue);
    card->FieldByName(QStringLiteral("isRechargable")).SetAsBoolean(type.AsBoolean(QStringLiteral("additionalPaymentAllowed")));
    card->FieldByName(QStringLiteral("typeId")).SetAsInteger(type.AsInteger(QStringLiteral("Id")));
    card->FieldByName(QStringLiteral("zkProductId")).SetAsInteger(product.AsInteger(QStringLiteral("productId")));
    // The product's show replaces the caller's until ForgetCard. The line sold later uses it.
    CardShowId = product.AsInteger(QStringLiteral("showId"));
    card->Post();
    card->EnableControls();
    ShowCardLabels();
}

void TfrmGiftCardBuy::LoadVisitor(int visitorId)
{
    // An id below 1 means the card has no holder.
    if (visitorId < 1)
        return;
    // A holder already loaded in the main window is not loaded again.
    if (dmMain && dmMain->VisitorIsLoaded()
        && dmMain->TableVisitor->Current().AsInteger(QStringLiteral("Id")) == visitorId)
        return;
    TMsg::Send<TVisitorMessage>(TVisitorMessage{visitorId});
}

// ---------------------------------------------------------------- the sale

Currency TfrmGiftCardBuy::TypedAmount() const
{
    // Text that is not a number yields a zero amount.
    return Helpers::TryStToFl(_tbAmount->text().trimmed()).value_or(Currency());
}

bool TfrmGiftCardBuy::Validate()
{
    MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
    std::optional<TRecordView> row;
    if (HasRow(card))
        row = card->Current();
    const CardSale::TAmountCheck check =
        CardSale::Validate(GiftCardKind, row ? &*row : nullptr, tbCardNumber->text(), _tbAmount->text());
    // The check may ask for the amount to go back to the minimum activation value.
    if (check.ResetAmount)
        SetDefaultAmount();
    // A refusal with an empty message refuses without showing anything.
    if (!check.Ok && !check.Message.isEmpty())
        ShowError(check.Message);
    return check.Ok;
}

int TfrmGiftCardBuy::UnitsOfCardType() const
{
    // Takes the type's amountPerUnit only when the current type row is the card's own type.
    // Otherwise it falls back to the card row's AmountPerUnit.
    MemTable* types = dmCards->TableAvailableCardTypes;
    const TRecordView card = dmCards->TableCardInfo->Current();
    if (HasRow(types) && types->Current().AsInteger(QStringLiteral("Id")) == card.AsInteger(QStringLiteral("typeId")))
        return types->Current().AsInteger(QStringLiteral("amountPerUnit"));
    return card.AsInteger(QStringLiteral("AmountPerUnit"));
}

void TfrmGiftCardBuy::DoActionAddProductToOrder()
{
    MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
    if (!HasRow(card) || !LookedUpCardStands())
        return;
    // The card is sold under the number it was looked up with.
    const QString number = fLookedUpNumber;
    // The number is written into the card's code before validation, so the check and the line both
    // see the number that was looked up.
    if (card->State() == TDataSetState::dsBrowse)
        card->Edit();
    card->FieldByName(QStringLiteral("code")).SetAsString(number);
    card->Post();
    if (!Validate())
        return;

    MemTable* products = dmCards->TableProductsOnWalletType;
    switch (GiftCardKind) {
    case TGiftCardKind::BioscoopBon: {
        const Currency amount = TypedAmount();
        if (amount < kOneCent)
            return;
        const TRecordView row = card->Current();
        // For example, an amount of 12.50 on a card named "Bon" gives the line name "Bon (" + the
        // money text of 12.50 + ")". A millisecond reference and a zero VAT are added.
        AddProductToOrder({row.AsInteger(QStringLiteral("zkProductId")), amount, amount,
                           row.AsString(QStringLiteral("name")) + QStringLiteral(" (") + CardSale::MoneyAmount(amount)
                               + u')',
                           number, CardShowId, TExternalType::DutchCinemaCard, number,
                           CardSale::MillisecondReference(TClock::Now()), Currency()});
        // The dialog closes whatever AddProductToOrder returned.
        Close();
        break;
    }
    case TGiftCardKind::ZelkopayAsUnit: {
        if (!CardProductsStand())
            return;
        const TRecordView product = products->Current();
        const int productId = product.AsInteger(QStringLiteral("productId"));
        const Currency amount = product.AsCurrency(QStringLiteral("salesAmount"));
        const Currency booking = product.AsCurrency(QStringLiteral("bookingAmount"));
        // The line's extra info is built from the card code and the cents per strip of the card's
        // type.
        const QString extraInfo =
            Helpers::WalletTagValue(card->Current().AsString(QStringLiteral("code")), UnitsOfCardType());
        SaveCardThenAddLine({productId, amount, booking, QString(), extraInfo, 0, TExternalType::StripCard, number,
                             QString(), Currency()});
        break;
    }
    case TGiftCardKind::ZelkopayAsWallet: {
        const Currency amount = TypedAmount();
        if (amount < kOneCent || !CardProductsStand())
            return;
        const int productId = products->Current().AsInteger(QStringLiteral("productId"));
        // Example: with 25.00 typed and a bookingAmount of 20.00, the booking is 25.00 when
        // variablePriceAsBookPrice is set and 20.00 when it is not.
        const Currency booking = products->Current().AsBoolean(QStringLiteral("variablePriceAsBookPrice"))
                                     ? amount
                                     : products->Current().AsCurrency(QStringLiteral("bookingAmount"));
        SaveCardThenAddLine({productId, amount, booking, QString(), number, 0, TExternalType::Wallet, number, QString(),
                             Currency()});
        break;
    }
    case TGiftCardKind::InterSolveGiftCardMusea: {
        const Currency amount = TypedAmount();
        if (amount < kOneCent)
            return;
        // A museum card line goes out only after the show's ticket types are asked for.
        SellMuseumCard(amount, number);
        break;
    }
    default:
        break;
    }
}

// Stores the chosen product on the card, saves it at the back end, and only on a successful save
// adds the line and closes.
void TfrmGiftCardBuy::SaveCardThenAddLine(CardSale::TCardLine line)
{
    MemTable* card = dmCards->TableCardInfo;
    card->Edit();
    card->FieldByName(QStringLiteral("zkProductId")).SetAsInteger(line.ProductId);
    card->Post();
    // The line takes the show chosen at this moment, which may be a product's show set by
    // SetAmountFromProductSelection.
    line.ShowId = CardShowId;
    QPointer<TfrmGiftCardBuy> self(this);
    const quint64 serial = fCardSerial;
    SaveCard([self, line, serial]() mutable {
        if (!self)
            return;
        // The card saved has left the dialog meanwhile: nothing is sold until a card is looked up again.
        if (serial != self->fCardSerial) {
            self->ShowError(QString::fromUtf8(kLookUpAgainMessage));
            return;
        }
        // The line carries the card's name as the save's answer gave it.
        line.Name = HasRow(dmCards->TableCardInfo) ? dmCards->TableCardInfo->Current().AsString(QStringLiteral("name"))
                                                   : QString();
        // The dialog stays open when the show is not a till product, so the message can be read.
        if (self->AddProductToOrder(line))
            self->Close();
    });
}

void TfrmGiftCardBuy::SellMuseumCard(const Currency& amount, const QString& number)
{
    const QString reference = CardSale::MillisecondReference(TClock::Now());
    const TRecordView card = dmCards->TableCardInfo->Current();
    CardSale::TCardLine line{card.AsInteger(QStringLiteral("zkProductId")), amount, amount,
                             card.AsString(QStringLiteral("name")) + QStringLiteral(" (") + CardSale::MoneyAmount(amount) + u')',
                             number, CardShowId, TExternalType::InterSolve, number, reference, Currency()};
    // Ticket types are asked for the show the line will be booked on.
    RestProductTypes->RestRequestParams().ParameterByName(QStringLiteral("ShowId")).Value = QString::number(CardShowId);
    ShowBusyMask(false, _busyConnectingString);
    QPointer<TfrmGiftCardBuy> self(this);
    RestProductTypes->RestRequestExecuteAsync([self, line](const TServerResult& result) mutable {
        if (!self)
            return;
        self->HideBusyMask();
        // Without the show's ticket types the line goes without VAT.
        if (!result.HasError()) {
            const QVariant tax = self->RestProductTypes->Lookup(QStringLiteral("TicketTypeId"), {line.ProductId},
                                                                 QStringLiteral("Tax"));
            if (tax.isValid())
                line.Vat = tax.value<Currency>();
        }
        // The line is added and the dialog closes whether or not the ticket-type request
        // succeeded.
        self->AddProductToOrder(line);
        self->Close();
    });
}

// A line is only sent when its show id has a title in the main product table. A blank name takes
// that title, and the order item is built from the line and sent on the bus.
bool TfrmGiftCardBuy::AddProductToOrder(CardSale::TCardLine line)
{
    MemTable* tillProducts = dmMain ? dmMain->TableProducts : nullptr;
    const QVariant title = tillProducts ? tillProducts->Lookup(QStringLiteral("id"), {line.ShowId}, QStringLiteral("title"))
                                        : QVariant();
    if (!title.isValid()) {
        ShowSimpleMessage(kNoTillProduct);
        return false;
    }
    if (line.Name.trimmed().isEmpty())
        line.Name = title.toString();
    TMsg::Send<TOrderItem>(CardSale::OrderItem(line));
    return true;
}

void TfrmGiftCardBuy::SetCardControlsEnabled(bool enabled)
{
    // The types and card tables are switched together, around a save whose answer rewrites them.
    for (MemTable* t : {static_cast<MemTable*>(dmCards->TableAvailableCardTypes), static_cast<MemTable*>(dmCards->TableCardInfo)})
        enabled ? t->EnableControls() : t->DisableControls();
}

void TfrmGiftCardBuy::SaveCard(std::function<void()> Finished)
{
    // A save needs a number in the box and a card row, and the row must still be the one looked up
    // under that number.
    if (tbCardNumber->text().trimmed().isEmpty()) {
        ShowSimpleMessage(QStringLiteral("Geen kaartnummer ingevuld/gescanned."));
        return;
    }
    MemTable* card = dmCards ? dmCards->TableCardInfo : nullptr;
    if (!HasRow(card)) {
        ShowSimpleMessage(QStringLiteral("Kaart is fout."));
        return;
    }
    if (!LookedUpCardStands())
        return;
    // A pending edit is posted, so the save sends what the controls show.
    if (card->State() != TDataSetState::dsBrowse)
        card->Post();
    ShowBusyMask(false, _busyConnectingString);
    SetCardControlsEnabled(false);
    QPointer<TfrmGiftCardBuy> self(this);
    // The card is saved under the number it was looked up with, not under whatever the box holds
    // when the answer comes.
    dmCards->SaveCard(GiftCardKind, fLookedUpNumber, [self, Finished = std::move(Finished)](const TServerResult& result) {
        // The card module outlives this dialog: its tables get their controls back also when the
        // dialog was closed meanwhile.
        SetCardControlsEnabled(true);
        if (!self)
            return;
        self->SetCardInfoFields();
        self->HideBusyMask();
        // The answer's message is shown as a notification on success and on error alike. The
        // follow-up step runs only on success.
        Helpers::PushStandardNotification(result.Message, result.NotificationType());
        if (!result.HasError() && Finished)
            Finished();
    });
}
