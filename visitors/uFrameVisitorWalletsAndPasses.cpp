/*
 * Builds the visitor's pass and wallet keys from the main data module's visitor tables and fetches
 * the wallet balances one card at a time. BindPasses raises fRun, deletes the old keys and creates
 * new ones, then starts a chain: LoadNextWallet asks TdmScanUnitCards::GetGiftCardInfo for one
 * code and its callback hands the outcome to UpdateWalletStatus before asking for the next.
 * Callbacks compare their captured run with fRun, so a new bind silences the old chain. Relayout
 * stacks the passes group above the wallets group, and eventFilter re-stacks and re-wraps whenever
 * a group or key changes size.
 */
#include "visitors/uFrameVisitorWalletsAndPasses.h"

#include "core/MessageBus.h"
#include "core/uDmMain.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/ElidedLabel.h"
#include "ui/uFormBase.h"
#include "ui/OutsideCaption.h"
#include "visitors/udmScanUnitcards.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

// Pass keys get twice this height (44) and wallet keys two and a half times (55 after the int
// cast), so that there is room for two lines of text.
constexpr int kDefaultButtonHeight = 22;

// The label goes into the group's top-aligned stack at a fixed height of 24. An empty style leaves
// the default look, which is used for the "none" labels.
QLabel* NewGroupLabel(QWidget* group, const QString& name, const QString& text, const QString& style)
{
    auto* label = new QLabel(text, group);
    label->setObjectName(name);
    label->setFixedHeight(24);
    if (!style.isEmpty())
        TStyles::SetStyleLookup(label, style);
    TQLayout::SetAlign(label, TAlignLayout::Top);
    return label;
}

// A pass's text on the two lines its key has room for, broken at a space, where one line is too narrow.
// The end of the text (its dates) stays whole on the second line; a first line that still has no room
// ends in "…".
QString PassKeyText(const QString& text, const QFontMetrics& fm, int room)
{
    // Text that fits on one line comes back unchanged, without a break.
    if (fm.horizontalAdvance(text) <= room)
        return text;
    int tailBreak = -1;
    // Walks the spaces from the last one leftwards, so the second line grows one word per step.
    // The walk stops at the first tail that is too wide, so tailBreak ends at the leftmost space
    // whose tail still fits. With a fixed-width font and room for 8 characters, "aaaa bbb cc"
    // breaks at its last space into "aaaa bbb" and "cc". A space at index 0 is never used, because
    // it would leave an empty first line.
    for (int i = text.lastIndexOf(u' '); i > 0; i = text.lastIndexOf(u' ', i - 1)) {
        if (fm.horizontalAdvance(text.mid(i + 1)) > room)
            break;
        tailBreak = i;
        if (fm.horizontalAdvance(text.left(i)) <= room)
            return text.left(i) + u'\n' + text.mid(i + 1);
    }
    // There is no space, or even the last word is too wide: the text stays on one elided line.
    if (tailBreak < 0)
        return fm.elidedText(text, Qt::ElideRight, room);
    // No head fitted at any break, so the widest tail that fits stays whole and its head is
    // elided.
    return fm.elidedText(text.left(tailBreak), Qt::ElideRight, room) + u'\n' + text.mid(tailBreak + 1);
}

// Re-applies the style sheet after a change of the style key.
void Restyle(QWidget* widget, const QString& style)
{
    // Qt re-reads a style sheet only when the widget is polished again, so labels that are already
    // shown keep their old look until this unpolish and polish.
    TStyles::SetStyleLookup(widget, style);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

// Each group holds a title and a "none" label. The wallets title also carries a hidden activity
// indicator.
TFrameVisitorWalletsAndPasses::TFrameVisitorWalletsAndPasses(QObject* owner, QWidget* parent)
    : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("FrameVisitorWalletsAndPasses"));
    // The frame owns its own look-up module, so the balances are read from a card table that
    // belongs to it alone.
    fDmScanUnitCards = new TdmScanUnitCards(this);

    gpPasses = new TElasticLayout(this);
    gpPasses->setObjectName(QStringLiteral("gpPasses"));
    lblPassesTitle = NewGroupLabel(gpPasses, QStringLiteral("lblPassesTitle"), QStringLiteral("Passen"),
                                   QStringLiteral("listboxheaderlabel"));
    lblNoPasses = NewGroupLabel(gpPasses, QStringLiteral("lblNoPasses"), QStringLiteral("Geen passen gekoppeld"), {});

    gpWallets = new TElasticLayout(this);
    gpWallets->setObjectName(QStringLiteral("gpWallets"));
    lblWalletsTitle = NewGroupLabel(gpWallets, QStringLiteral("lblWalletsTitle"), QStringLiteral("Zelkopay"),
                                    QStringLiteral("listboxheaderlabel"));
    AniIndicatorWallet = new TActivityIndicator(lblWalletsTitle);
    AniIndicatorWallet->setObjectName(QStringLiteral("AniIndicatorWallet"));
    AniIndicatorWallet->resize(20, 20);
    AniIndicatorWallet->hide();
    lblNoWallets = NewGroupLabel(gpWallets, QStringLiteral("lblNoWallets"), QStringLiteral("Geen wallets gekoppeld"), {});

    // The groups grow in height with their keys and take the panel's width (set in Relayout): as
    // bars across the panel, their elastic sizing leaves the width alone.
    TQLayout::SetAlign(gpPasses, TAlignLayout::Top);
    TQLayout::SetAlign(gpWallets, TAlignLayout::Top);
    gpPasses->SetIsElastic(true);
    gpWallets->SetIsElastic(true);
    // As keys are added, the groups grow in height, and the filter then restacks them through
    // Relayout.
    gpPasses->installEventFilter(this);
    gpWallets->installEventFilter(this);
    Relayout();
}

TFrameVisitorWalletsAndPasses::~TFrameVisitorWalletsAndPasses()
{
    ++fRun;   // answers still under way find no run
}

// Passing false disables the wallet keys and starts the indicator while a look-up runs. Passing
// true undoes both when the chain ends or a new bind begins.
void TFrameVisitorWalletsAndPasses::EnableControlsForLoadingWallet(bool enabled)
{
    gpWallets->setEnabled(enabled);
    AniIndicatorWallet->setVisible(!enabled);
    if (enabled)
        AniIndicatorWallet->Stop();
    else
        AniIndicatorWallet->Start();
}

// The caption goes through OutsideCaption instead of setText. The click handler captures the key
// itself, and qDeleteAll in the next BindPasses deletes the key along with that connection.
QPushButton* TFrameVisitorWalletsAndPasses::NewButton(QWidget* group, const QString& text, int height)
{
    auto* button = new QPushButton(group);
    OutsideCaption::Set(button, text);
    button->setFixedHeight(height);
    button->setFocusPolicy(Qt::NoFocus);
    TQLayout::SetAlign(button, TAlignLayout::Top);
    TQLayout::SetMargins(button, QMargins(0, 5, 0, 0));
    button->show();
    connect(button, &QPushButton::clicked, this, [this, button] { btnShowPass(button); });
    return button;
}

void TFrameVisitorWalletsAndPasses::BindPasses()
{
    // fRun is raised before anything is deleted. An answer that is still under way then no longer
    // matches fRun and is dropped. Without this, it would go on with a fWalletList and keys that
    // have been replaced.
    ++fRun;
    // The old chain will never reach its end, so its busy flag and disabled controls are reset
    // here.
    fLoadwalletThreadIsBusy = false;
    EnableControlsForLoadingWallet(true);
    qDeleteAll(fButtonPassesList);
    fButtonPassesList.clear();
    qDeleteAll(fButtonWalletList);
    fButtonWalletList.clear();
    fWalletList.clear();

    lblNoWallets->show();
    // Wallets are listed only while the visitor table is open. Passes do not depend on this check.
    const bool visitorOpen = dmMain && dmMain->TableVisitor->Active();
    if (visitorOpen) {
        MemTable* wallets = dmMain->TableVisitorWallets;
        // A single row without a card type stands for no wallet.
        if (wallets->Active() && wallets->RecordCount() == 1
            && wallets->Current().AsString(QStringLiteral("cardTypeName")).isEmpty())
            wallets->EmptyDataSet();
        // After EmptyDataSet, HasRow is false, so the "none" label stays.
        if (HasRow(wallets)) {
            // Repaints are held off while the keys are added, then allowed again in one go.
            gpWallets->setUpdatesEnabled(false);
            lblNoWallets->hide();
            for (int i = 0; i < wallets->RecordCount(); ++i) {
                const TRecordView row = wallets->Record(i);
                QPushButton* button = NewButton(gpWallets, row.AsString(QStringLiteral("cardTypeName")),
                                                int(kDefaultButtonHeight * 2.5));
                button->setObjectName(QStringLiteral("btnWallet%1").arg(i));
                const QString code = row.AsString(QStringLiteral("code"));
                // The code on the key is matched by UpdateWalletStatus. fWalletList holds the same
                // codes in row order for LoadNextWallet.
                button->setProperty(kCodeProperty, code);
                button->setProperty(kUnitCardProperty, row.AsBoolean(QStringLiteral("isUnitCard")));
                fButtonWalletList << button;
                fWalletList << code;
            }
            gpWallets->setUpdatesEnabled(true);
            // The chain starts only when there is at least one wallet key.
            LoadWalletsStatus();
        }
    }

    lblNoPasses->show();
    MemTable* passes = dmMain ? dmMain->TableVisitorPasses : nullptr;
    if (passes && passes->Active()) {
        // A single row with pass id 0 stands for no pass.
        if (passes->RecordCount() == 1 && passes->Current().AsInteger(QStringLiteral("Id")) == 0)
            passes->EmptyDataSet();
        if (HasRow(passes)) {
            gpPasses->setUpdatesEnabled(false);
            lblNoPasses->hide();
            for (int i = 0; i < passes->RecordCount(); ++i) {
                const TRecordView row = passes->Record(i);
                QPushButton* button = NewButton(gpPasses, row.AsString(QStringLiteral("DisplayText")),
                                                kDefaultButtonHeight * 2);
                button->setObjectName(QStringLiteral("btnPass%1").arg(i));
                // Pass keys carry no code property, so in btnShowPass their code reads as empty
                // and the pass branch is taken.
                button->setProperty(kPassIdProperty, row.AsInteger(QStringLiteral("Id")));
                // The full text is kept, because eventFilter re-wraps it with PassKeyText on every
                // resize.
                button->setProperty("passText", row.AsString(QStringLiteral("DisplayText")));
                button->installEventFilter(this);
                if (row.AsBoolean(QStringLiteral("IsExpired")))
                    TStyles::SetStyleLookup(button, QStringLiteral("_buttonerrorstyle"));
                fButtonPassesList << button;
            }
            gpPasses->setUpdatesEnabled(true);
        }
    }
    // The groups first work out their new heights from their keys, and only then does Relayout
    // stack them.
    gpWallets->DoRealign();
    gpPasses->DoRealign();
    Relayout();
}

void TFrameVisitorWalletsAndPasses::LoadWalletsStatus()
{
    fLoadwalletThreadIsBusy = true;
    LoadNextWallet(fRun, 0);
}

// Only one look-up is under way at a time, and each answer starts the next index. With three
// wallets, the requests go out for 0, 1 and 2, and the call for 3 ends the chain and re-enables
// the keys.
void TFrameVisitorWalletsAndPasses::LoadNextWallet(int run, int index)
{
    if (run != fRun)
        return;
    if (index >= fWalletList.size()) {
        fLoadwalletThreadIsBusy = false;
        EnableControlsForLoadingWallet(true);
        return;
    }
    EnableControlsForLoadingWallet(false);
    const QString code = fWalletList.at(index);
    // If the frame has been destroyed, the QPointer is null and the answer does nothing.
    QPointer<TFrameVisitorWalletsAndPasses> self(this);
    fDmScanUnitCards->GetGiftCardInfo(code, [self, run, index, code](const TServerResult& result) {
        if (!self || run != self->fRun)
            return;
        TUpdateWalletButtonMessage status;
        status.Code = code;
        if (result.HasError()) {
            status.IsValid = false;
            status.ErrorMsg = result.Message;
        } else {
            // GetGiftCardInfo's own callback amends this row before this callback runs, so
            // TotalUnitsLeft and AmountPerUnit already hold the type-derived values. An empty
            // table gives an invalid card with no balance.
            MemTable* card = self->fDmScanUnitCards->TableCardInfo;
            const TRecordView row = card->Current();
            status.IsValid = HasRow(card) && row.AsBoolean(QStringLiteral("cardIsUsable"));
            status.IsUnitCard = HasRow(card) && row.AsInteger(QStringLiteral("AmountPerUnit")) > 0;
            status.NumberUnitsLeft = HasRow(card) ? row.AsInteger(QStringLiteral("TotalUnitsLeft")) : 0;
            status.Money = HasRow(card) ? Currency::FromDouble(row.AsFloat(QStringLiteral("currentBalance")))
                                        : Currency();
        }
        self->UpdateWalletStatus(status);
        // The next look-up starts only after this key has been written.
        self->LoadNextWallet(run, index + 1);
    });
}

void TFrameVisitorWalletsAndPasses::UpdateWalletStatus(const TUpdateWalletButtonMessage& status)
{
    // A back-end error message takes the place of the balance text. A strip card with exactly 1
    // unit gets the singular word.
    QString balance = status.ErrorMsg;
    if (balance.isEmpty()) {
        if (!status.IsUnitCard)
            balance = QStringLiteral("Tegoed: ") + status.Money.ToDutch(true);
        else if (status.NumberUnitsLeft == 1)
            balance = QStringLiteral("Tegoed: %1 strip").arg(status.NumberUnitsLeft);
        else
            balance = QStringLiteral("Tegoed: %1 strippen").arg(status.NumberUnitsLeft);
    }
    // The labels go red when the card is invalid or when both units and money are zero. A wallet
    // with money but no units is therefore not red.
    const bool error = !status.IsValid || (status.NumberUnitsLeft == 0 && status.Money == Currency());
    // Matching is by code, so every key that carries this code gets the labels.
    for (QPushButton* button : fButtonWalletList) {
        if (button->property(kCodeProperty).toString() != status.Code)
            continue;
        button->setUpdatesEnabled(false);
        // Two labels are laid over the key: the balance at the bottom and the card name 8 px lower
        // at the top. eventFilter keeps both at these offsets when the key is resized.
        auto* lblBalance = new QLabel(balance, button);
        lblBalance->setObjectName(QStringLiteral("lblBalance"));
        lblBalance->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        lblBalance->setGeometry(0, 0, button->width(), button->height() - 8);
        const QString name = OutsideCaption::Shown(button->text());   // the wallet's name as it came
        auto* lblName = new TElidedLabel(name, button);   // a long name keeps its start
        lblName->setObjectName(QStringLiteral("lblCardType"));
        lblName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        lblName->setGeometry(0, 8, button->width(), button->height() - 8);
        for (QLabel* label : {lblBalance, static_cast<QLabel*>(lblName)}) {
            label->setTextFormat(Qt::PlainText);   // the back end's texts
            // Clicks pass through the labels to the key underneath.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (error)
                Restyle(label, QStringLiteral("_labelErrorStyle"));
            label->show();
        }
        button->setToolTip(name);
        // The key's own caption is emptied so that only the labels show, while the name stays
        // readable as the tooltip.
        button->setText(QString());
        button->installEventFilter(this);
        button->setUpdatesEnabled(true);
    }
}

void TFrameVisitorWalletsAndPasses::btnShowPass(QPushButton* button)
{
    const QString code = button->property(kCodeProperty).toString();
    // A code that is not blank marks a wallet key. The unit-card mark then chooses the kind and
    // title of the card sale.
    if (!code.trimmed().isEmpty()) {
        TBuyGiveCardMessage m;
        m.barcode = code;
        m.ShowId = 0;
        if (button->property(kUnitCardProperty).toBool()) {
            m.Title = QStringLiteral("Strippenkaart");
            m.GiftCardType = TGiftCardKind::ZelkopayAsUnit;
        } else {
            m.Title = QStringLiteral("Wallet / cadeaubon");
            m.GiftCardType = TGiftCardKind::ZelkopayAsWallet;
        }
        TMsg::Send(m);
        return;
    }
    // Any other key is a pass key and sends its pass id.
    TMsg::Send(TShowPassDetailMessage{button->property(kPassIdProperty).toInt()});
}

// The passes come first, then the wallets 10 px below, and the frame's fixed height covers both.
// Passes at 100 and wallets at 80 put the wallets at y 110 in a frame 190 high.
void TFrameVisitorWalletsAndPasses::Relayout()
{
    const int w = width();
    gpPasses->setGeometry(0, 0, w, gpPasses->height());
    gpWallets->setGeometry(0, gpPasses->height() + 10, w, gpWallets->height());
    setFixedHeight(10 + gpWallets->height() + gpPasses->height());
}

void TFrameVisitorWalletsAndPasses::resizeEvent(QResizeEvent* event)
{
    TframeBase::resizeEvent(event);
    // Resizing the groups also fires their resize events, which restack them through eventFilter.
    gpPasses->resize(width(), gpPasses->height());
    gpWallets->resize(width(), gpWallets->height());
    Relayout();
}

bool TFrameVisitorWalletsAndPasses::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == gpPasses || watched == gpWallets) {
            Relayout();
        } else if (auto* button = qobject_cast<QPushButton*>(watched)) {
            // A pass's text within its key: the key's padding and border (8 on each side) are left free.
            if (const QVariant text = button->property("passText"); text.isValid()) {
                // The room is the key's width less 16, which is 8 on each side.
                const QString shown = PassKeyText(text.toString(), button->fontMetrics(), button->width() - 16);
                button->setText(OutsideCaption::Text(shown));
                // Only a break between words is no cut (a name may hold "…" itself).
                SetCutWhole(button, QString(shown).replace(u'\n', u' ') != text.toString() ? text.toString() : QString());
            }
            // The balance labels follow the button's size.
            for (QLabel* label : button->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
                label->setGeometry(0, label->objectName() == QLatin1String("lblCardType") ? 8 : 0, button->width(),
                                   button->height() - 8);
        }
    }
    // Events are watched but never consumed.
    return TframeBase::eventFilter(watched, event);
}
