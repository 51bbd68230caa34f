#pragma once
// TfrmGiftCardBuy: the card sale. The cashier scans or types a card number; the dialog looks the card
// up, shows its state, checks the amount against the card's limits and adds a product line for the
// card to the current order (a strip card or wallet is saved at the back end first). A cinema
// voucher, strip card, money wallet or museum year card; one kind for the dialog's life. Opened by
// the main window on TBuyGiveCardMessage, as its child; frees itself when it closes.
#include "core/ServerResult.h"
#include "core/uCommon.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/uFormDialogBase.h"
#include "visitors/cards/uGiftCardSale.h"

#include <QElapsedTimer>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class TTQButton;
class TZKRestFDMemTable;

class TfrmGiftCardBuy : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmGiftCardBuy(QWidget* parent = nullptr);
    ~TfrmGiftCardBuy() override;

    // Prepares the dialog for a kind and shows it; a barcode given is looked up at once.
    void CustomShow(TGiftCardKind kind, int showId, const QString& title, const QString& barcode);

    TGiftCardKind GiftCardKind = TGiftCardKind::None;
    int CardShowId = 0;

    // ---- the steps, public for the tests
    void GetCardInfo();
    void InitControls();
    void SetCardInfoFields();
    void SetDefaultAmount();
    void ClearGiftCard();
    void SetAmountFromProductSelection();
    bool Validate();
    void DoActionAddProductToOrder();
    // Adds the card's product line to the order; false (with a message) when the till does not sell
    // the product show.
    bool AddProductToOrder(CardSale::TCardLine line);
    // Saves the card at the back end; Finished runs after a save without error.
    void SaveCard(std::function<void()> Finished = {});
    void LoadVisitor(int visitorId);
    bool IsBusy() const { return fIsBusy; }
    // The number of the card shown, as it was looked up; empty while no card is shown. A number typed
    // after the look-up takes the card away: only a looked-up card is saved or sold.
    QString LookedUpNumber() const { return fLookedUpNumber; }

    static constexpr const char* kLookUpAgainMessage =
        "Het kaartnummer is gewijzigd na het opzoeken. Zoek de kaart opnieuw op voordat u verkoopt of opslaat.";
    static constexpr const char* kProductsFailedMessage =
        "De producten van deze kaart konden niet worden opgehaald; de kaart kan zo niet worden verkocht. Zoek de "
        "kaart opnieuw op om het nog eens te proberen.";
    static constexpr const char* kNoProductsMessage =
        "Voor het kaarttype van deze kaart zijn geen producten gevonden; de kaart kan hier niet worden verkocht.";
    static constexpr const char* kProductsLoadingMessage =
        "De producten van deze kaart worden nog opgehaald. Een ogenblik geduld.";
    QString BusyConnectingText() const { return _busyConnectingString; }
    TExternalType ExternalType() const { return _externalType; }
    QWidget* Row(TCardSaleRow row) const { return fRows.at(row); }

    // ---- controls
    QLineEdit* tbCardNumber;
    QToolButton* _btnSearchClear;
    TTQButton* _btnSearch;
    TTQButton* btnCreateCard;
    QWidget* grInfo;
    QLabel* _lblValueHuidigeBalansUnits;
    QLabel* lblValueCurrentBalace;
    QCheckBox* _cbActionActivate;
    QLabel* lblValueIsActivated;
    QLabel* _lblValueUsable;
    QLabel* _lbllValueMinActivation;
    QLabel* _lbllValueMaxActivation;
    QLabel* _lblValueReloadable;
    QLabel* _lbValueMinReload;
    QLabel* _lbValueMaxReload;
    QDateEdit* _tbDateUntil;
    TElidedLabel* lblStatus;
    TTQButton* _btnUpdateCard;
    QWidget* LayoutBottomAction;
    QLineEdit* _tbAmount;
    QLabel* lblCurrencySymbol;
    TElidedComboBox* _ddProductsOnCardTypes;
    TTQButton* _btnActionOnCard;
    QFrame* RectError;
    QLabel* lblError;
    // The ticket types of one show: where a museum card product finds its VAT.
    TZKRestFDMemTable* RestProductTypes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CardInfoAnswered(const TServerResult& result, const QString& number);
    // The number box changed: a card looked up under another number leaves.
    void CardNumberChanged();
    // The card shown is the one looked up under the number in the box; otherwise the cashier is asked
    // to look it up again.
    bool LookedUpCardStands();
    // The products of the card's own type are loaded; otherwise the cashier is told why not.
    bool CardProductsStand();
    // The dialog lets go of the card shown: its number, products and show.
    void ForgetCard();
    void LoadTableProductsOnWalletType(std::function<void()> OnFinished);
    void ShowError(const QString& text);
    void HideError();
    void ShowCardLabels();
    static void SetCardControlsEnabled(bool enabled);
    bool IsWalletKind() const;
    Currency TypedAmount() const;
    int UnitsOfCardType() const;
    void SellMuseumCard(const Currency& amount, const QString& number);
    // Strip cards and wallets: the card is saved with the line's product, then the line is added.
    void SaveCardThenAddLine(CardSale::TCardLine line);

    // The amount box: Enter does the sale; a scanned code (a quick burst of keys ending in Enter) is
    // refused rather than taken as an amount.
    bool AmountKeyPress(QKeyEvent* event);
    static constexpr int kScanKeyGapMs = 30;     // keys closer than this come from a scanner
    static constexpr int kScanMinLength = 4;     // the shortest burst that counts as a code
    static constexpr const char* kScanInAmountMessage =
        "Er is een kaartnummer in het bedrag gescand; dat is niet overgenomen. Scan een kaart in het vak "
        "\"Kaartnummer\" en typ het bedrag.";
    QElapsedTimer fKeyClock;
    qint64 fLastAmountKey = -1;
    int fAmountBurst = 0;
    QString fTextBeforeBurst;

    bool fIsBusy = false;
    // The products of the card's type: asked, loaded, failed to load, or none for the type.
    enum class TProducts { None, Loading, Loaded, Failed, NoneForType };
    TProducts fProducts = TProducts::None;
    QString fLookedUpNumber;
    int fCallerShowId = 0;      // the show the caller sells under, until a product names its own
    quint64 fCardSerial = 0;    // counts the cards shown: an answer for an earlier card is dropped
    bool fShowingCard = false;   // the labels are being filled: control changes are not edits
    TExternalType _externalType = TExternalType::NoExternal;
    QString _busyConnectingString;
    int fNewWalletSubscriberId = 0;
    std::map<TCardSaleRow, QWidget*> fRows;
};
