#pragma once
// TFrameVisitorWalletsAndPasses: the passes and wallet cards of the visitor loaded in the sale, as two
// stacks of buttons. A pass button asks the main window to open the pass editor (TShowPassDetailMessage),
// a wallet button the card sale for that card (TBuyGiveCardMessage). The balances of the wallet cards
// are fetched one after another and written on their buttons ("Tegoed: ...").
//
// The look-ups run one after the other through the REST queue; binding never waits for them. Each
// BindPasses starts a new run and drops the answers of the runs before it.
#include "core/Messages.h"
#include "ui/uFrameBase.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QLabel;
class QPushButton;
class TActivityIndicator;
class TElasticLayout;
class TdmScanUnitCards;

class TFrameVisitorWalletsAndPasses : public TframeBase
{
    Q_OBJECT
public:
    explicit TFrameVisitorWalletsAndPasses(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFrameVisitorWalletsAndPasses() override;

    // Rebuilds both stacks from the loaded visitor and starts fetching the wallet balances.
    void BindPasses();
    void UpdateWalletStatus(const TUpdateWalletButtonMessage& status);
    void EnableControlsForLoadingWallet(bool enabled);
    bool LoadingWallets() const { return fLoadwalletThreadIsBusy; }

    void btnShowPass(QPushButton* button);

    TElasticLayout* gpPasses;
    QLabel* lblPassesTitle;
    QLabel* lblNoPasses;
    TElasticLayout* gpWallets;
    QLabel* lblWalletsTitle;
    TActivityIndicator* AniIndicatorWallet;
    QLabel* lblNoWallets;

    const QList<QPushButton*>& PassButtons() const { return fButtonPassesList; }
    const QList<QPushButton*>& WalletButtons() const { return fButtonWalletList; }
    TdmScanUnitCards* DmScanUnitCards() const { return fDmScanUnitCards; }

    // Button properties: a wallet button's card code and unit-card mark, a pass button's pass id.
    static constexpr const char* kCodeProperty = "tagString";
    static constexpr const char* kUnitCardProperty = "unitCard";
    static constexpr const char* kPassIdProperty = "tag";

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadWalletsStatus();
    void LoadNextWallet(int run, int index);
    void Relayout();
    QPushButton* NewButton(QWidget* group, const QString& text, int height);

    TdmScanUnitCards* fDmScanUnitCards;
    bool fLoadwalletThreadIsBusy = false;
    int fRun = 0;   // the current loading run; answers of older runs are dropped
    QList<QPushButton*> fButtonPassesList;
    QList<QPushButton*> fButtonWalletList;
    QStringList fWalletList;
};
