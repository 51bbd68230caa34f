/*
 * Builds the sales desk's product panel: a toolbar with a word-filter edit and a bar of card keys,
 * above a grid over a private in-memory copy of the main module's products. Start copies the
 * products and binds the grid. Typing re-filters that copy and rebinds it, and a click on a row
 * stores the row's id and title in uCommon and then calls OnSelectProduct. Init decides which card
 * keys show from the member switches, and for the wallet product from an asynchronous card-type
 * request whose answer checks the keys again. ArrangeToolbar lays the keys out by hand, and each
 * key only sends a card-sale message.
 */
#include "programme/sale/uFrameProducts.h"

#include "core/MemTable.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "ui/ElidedChoice.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "visitors/uDmCards.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

QPointer<TFrameProducts> FrameProducts;

namespace {

// A product whose wallet type id is not zero is sold through a card key, so the list keeps only
// rows whose walletTypeId is zero.
bool IsSellableProduct(const TRecordView& row)
{
    return row.AsInteger(QStringLiteral("walletTypeId")) == 0;
}

const QString kWalletTypeFilter = QStringLiteral("WalletTypeId = 0");

TTQButton* NewCardButton(QWidget* bar, const QString& name, const QString& text)
{
    auto* b = new TTQButton(bar);
    b->setObjectName(name);
    b->SetTQButtonType(TTQButtonType::tqPlainType);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setText(text);
    // 130 wide, or wider where the style book's font needs it for the whole text.
    b->ensurePolished();
    b->setFixedSize(qMax(130, b->sizeHint().width()), 33);
    return b;
}

// Sends a card-sale message with an empty barcode. The show id is 0 for the wallet kinds and comes
// from a member setting for the cinema and museum cards.
void SendCard(const QString& title, int showId, TGiftCardKind kind)
{
    TBuyGiveCardMessage message;
    message.Title = title;
    message.ShowId = showId;
    message.barcode = QString();
    message.GiftCardType = kind;
    TMsg::Send<TBuyGiveCardMessage>(message);
}

} // namespace

TFrameProducts::TFrameProducts(QWidget* owner) : QFrame(owner)
{
    resize(700, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TQToolbar2 = new TTQToolbar(this);
    TQToolbar2->setObjectName(QStringLiteral("TQToolbar2"));
    TQToolbar2->setContentsMargins(5, 8, 5, 8);
    // Across the panel; its height follows the rows of the filter and the card keys.
    TQLayout::SetAlign(TQToolbar2, TAlignLayout::Top);
    layout->addWidget(TQToolbar2);

    tbFilterProducts = new TElidedLineEdit(TQToolbar2);   // its start with "…" without the focus
    tbFilterProducts->setObjectName(QStringLiteral("tbFilterProducts"));
    tbFilterProducts->setFixedWidth(180);
    tbFilterProducts->setPlaceholderText(QStringLiteral("Type je filter"));
    // The clear key is a child of the edit, pushed to its right end by a stretch. The 24-pixel
    // right text margin keeps typed text from running under it.
    btnClearProducts = new QToolButton(tbFilterProducts);
    btnClearProducts->setObjectName(QStringLiteral("btnClearProducts"));
    btnClearProducts->setCursor(Qt::ArrowCursor);
    btnClearProducts->setFocusPolicy(Qt::NoFocus);
    btnClearProducts->setIconSize(QSize(12, 12));
    TStyles::SetStyleLookup(btnClearProducts, QStringLiteral("cleareditbutton"));
    TStyles::BindIcon(btnClearProducts, QStringLiteral("close"));
    auto* editLayout = new QHBoxLayout(tbFilterProducts);
    editLayout->setContentsMargins(0, 0, 3, 0);
    editLayout->addStretch(1);
    editLayout->addWidget(btnClearProducts);
    tbFilterProducts->setTextMargins(0, 0, 24, 0);
    tbFilterProducts->installEventFilter(this);

    buttonBar = new QFrame(TQToolbar2);
    buttonBar->setObjectName(QStringLiteral("buttonBar"));
    btnDutchCinema = NewCardButton(buttonBar, QStringLiteral("btnDutchCinema"), QStringLiteral("Nat. Bioscoopbon"));
    btnWalletAsUnitCard = NewCardButton(buttonBar, QStringLiteral("btnWalletAsUnitCard"), QStringLiteral("Strippenkaart"));
    btnWalletAsWalletCard =
        NewCardButton(buttonBar, QStringLiteral("btnWalletAsWalletCard"), QStringLiteral("Cadeaubon opladen"));
    btnMuseumCard = NewCardButton(buttonBar, QStringLiteral("btnMuseumCard"), QStringLiteral("Museum kaart"));
    // Nothing is offered until Init has looked at the venue.
    for (TTQButton* b : {btnDutchCinema, btnWalletAsUnitCard, btnWalletAsWalletCard, btnMuseumCard})
        b->hide();
    buttonBar->hide();
    TQToolbar2->SetIsElastic(true);
    TQToolbar2->installEventFilter(this);

    GridProducts = new TTQGrid(this);
    GridProducts->setObjectName(QStringLiteral("GridProducts"));
    GridProducts->SetDefaultRowHeight(uCommon::Row_Height);
    GridProducts->setSelectionMode(QAbstractItemView::SingleSelection);
    GridProducts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridProducts->OnCellClick = [this](int column, int row) { GridProductsCellClick(column, row); };
    layout->addWidget(GridProducts, 1);

    TableProductsShadow = new MemTable(this);
    TableProductsShadow->setObjectName(QStringLiteral("TableProductsShadow"));
    TableProductsShadow->AddField(QStringLiteral("id"), TFieldKind::Integer);
    TableProductsShadow->AddField(QStringLiteral("title"), TFieldKind::String, 255).DisplayLabel = QStringLiteral("Product");
    TableProductsShadow->AddField(QStringLiteral("walletTypeId"), TFieldKind::Integer).Visible = false;
    // The wallet-type filter is on from the start, so wallet products stay out of the list even
    // before any search.
    TableProductsShadow->SetFilter(kWalletTypeFilter, IsSellableProduct);
    TableProductsShadow->SetFiltered(true);

    // Each keystroke rebuilds the filter from the whole text and rebinds the grid.
    connect(tbFilterProducts, &QLineEdit::textChanged, this, [this](const QString& text) {
        ProductsSetFilter(text);
        BindGrid();
    });
    connect(btnClearProducts, &QToolButton::clicked, this, [this] { ClearProductSearchEdit(); });
    connect(btnDutchCinema, &QToolButton::clicked, this, [this] { btnDutchCinemaClick(); });
    connect(btnWalletAsUnitCard, &QToolButton::clicked, this, [this] { btnWalletAsUnitCardClick(); });
    connect(btnWalletAsWalletCard, &QToolButton::clicked, this, [this] { btnWalletAsWalletCardClick(); });
    connect(btnMuseumCard, &QToolButton::clicked, this, [this] { btnMuseumCardClick(); });
}

// ------------------------------------------------------------------------------------ products

void TFrameProducts::Start()
{
    TableProductsShadow->Close();
    TableProductsShadow->Open();
    // When the main products table is not active, nothing is copied and the grid is bound as the
    // copy stands.
    if (dmMain && dmMain->TableProducts->Active())
        TableProductsShadow->CopyDataSet(*dmMain->TableProducts);
    BindGrid();
}

void TFrameProducts::BindGrid()
{
    GridProducts->SetFilterDropDown(false);
    GridProducts->BindGrid(TableProductsShadow, dmHelper ? dmHelper->LoadAppSettings : nullptr,
                           dmHelper ? dmHelper->SaveAppSettings : nullptr, {}, true, 50, true, {}, -1);
    // Column 0 holds the id. A width of zero hides it, but GridProductsCellClick still reads it
    // through Cells(0, row).
    GridProducts->SetColumnWidth(0, 0);
}

void TFrameProducts::ProductsClearFilter()
{
    TableProductsShadow->SetFiltered(false);
    TableProductsShadow->SetFilter(kWalletTypeFilter, IsSellableProduct);
    TableProductsShadow->SetFiltered(true);
}

void TFrameProducts::ProductsSetFilter(const QString& text)
{
    QStringList words;
    // Splits on spaces only. Trimming also drops tabs around a word, and words left empty are
    // skipped. Example: "  ice  cream " gives ice and cream.
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString word = part.trimmed();
        if (!word.isEmpty())
            words << word;
    }
    if (words.isEmpty()) {
        ProductsClearFilter();
        return;
    }
    // The text names the filter for the log; the predicate is what filters, so nothing in the
    // cashier's words ("%", "_", quotes) can act as a pattern.
    QStringList parts{QStringLiteral("(") + kWalletTypeFilter + QStringLiteral(")")};
    for (const QString& word : words) {
        QString quoted = word;
        // Doubling single quotes keeps the logged text well formed; for example, don't becomes
        // don''t.
        quoted.replace(u'\'', QStringLiteral("''"));
        parts << QStringLiteral("(Title LIKE '%") + quoted + QStringLiteral("%')");
    }
    TableProductsShadow->SetFiltered(false);
    // The words are captured by value. A row passes only if it is sellable and every word occurs
    // in its title, ignoring case. For example, "Ice Cream Cone" passes for ice and cone, and
    // fails for ice and tea.
    TableProductsShadow->SetFilter(parts.join(QStringLiteral(" and ")), [words](const TRecordView& row) {
        if (!IsSellableProduct(row))
            return false;
        const QString title = row.AsString(QStringLiteral("title"));
        for (const QString& word : words)
            if (!title.contains(word, Qt::CaseInsensitive))
                return false;
        return true;
    });
    TableProductsShadow->SetFiltered(true);
}

void TFrameProducts::ClearProductSearchEdit()
{
    ProductsClearFilter();
    {
        // The signal is blocked so that clearing the text does not run the textChanged handler.
        // The filter is already cleared, and the grid is bound once below.
        const QSignalBlocker quiet(tbFilterProducts);
        tbFilterProducts->clear();
    }
    tbFilterProducts->setFocus();
    BindGrid();
}

void TFrameProducts::GridProductsCellClick(int column, int row)
{
    Q_UNUSED(column);
    if (row < 1)
        return;
    bool ok = false;
    // The id is read back from the hidden column 0. A cell that is not a whole number after
    // trimming is ignored.
    const int showId = GridProducts->Cells(0, row).trimmed().toInt(&ok);
    if (!ok)
        return;
    // The id and title are stored in uCommon before OnSelectProduct is called, so its handler
    // finds them already set.
    uCommon::CurrentShowId = showId;
    uCommon::CurrentProductTitle = GridProducts->Cells(1, row);
    if (OnSelectProduct)
        OnSelectProduct();
}

bool TFrameProducts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TQToolbar2 && event->type() == QEvent::Resize)
        ArrangeToolbar();
    if (watched == tbFilterProducts && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        ClearProductSearchEdit();
        // Escape in the filter edit clears the search and is consumed, so it goes no further.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// -------------------------------------------------------------------------------- card buttons

void TFrameProducts::Init()
{
    // The museum card needs its switch and also a product id above zero.
    btnDutchCinema->setVisible(MemberFlag("HasCardCinemaDutch"));
    btnMuseumCard->setVisible(MemberFlag("HasInterSolve") && MemberInt("MuseaCard_ProductId") > 0);
    if (MemberFlag("HasZelkopay")) {
        // The card types are requested only when their table is not yet active and no request is
        // pending. fCardTypesAsked keeps repeated Init calls from sending a second request.
        if (dmCards && !dmCards->TableAvailableCardTypes->Active() && !fCardTypesAsked) {
            fCardTypesAsked = true;
            // The panel may be destroyed before the answer arrives. The QPointer then makes the
            // callback return without touching it.
            QPointer<TFrameProducts> self(this);
            dmCards->GetGiftCardTypes(TGiftCardKind::ZelkopayAsWallet, [self](const TServerResult&) {
                if (!self)
                    return;
                // Whatever the result, the answer clears the pending flag, decides the wallet keys
                // from the table and refreshes the bar.
                self->fCardTypesAsked = false;
                self->DecideWalletButtons();
                self->SetButtonBarVisibility();
            });
        }
    } else {
        btnWalletAsWalletCard->hide();
        btnWalletAsUnitCard->hide();
    }
    // Also runs at once, so the other keys show without waiting for the card types. If the table
    // is already active, the wallet keys keep their present visibility.
    SetButtonBarVisibility();
}

void TFrameProducts::DecideWalletButtons()
{
    MemTable* types = dmCards ? dmCards->TableAvailableCardTypes : nullptr;
    // When HasRow fails, including when the card module is missing, both wallet keys are hidden.
    if (!HasRow(types)) {
        btnWalletAsWalletCard->hide();
        btnWalletAsUnitCard->hide();
        return;
    }
    types->DisableControls();
    types->SetFiltered(false);
    types->SetFilter(QStringLiteral("AmountPerUnit = 0"),
                     [](const TRecordView& row) { return row.AsInteger(QStringLiteral("amountPerUnit")) == 0; });
    types->SetFiltered(true);
    // Types with an amount per unit of zero show the wallet top-up key. Types with a positive
    // amount show the strip card key. The table is left unfiltered afterwards.
    btnWalletAsWalletCard->setVisible(!types->IsEmpty());
    types->SetFiltered(false);
    types->SetFilter(QStringLiteral("AmountPerUnit > 0"),
                     [](const TRecordView& row) { return row.AsInteger(QStringLiteral("amountPerUnit")) > 0; });
    types->SetFiltered(true);
    btnWalletAsUnitCard->setVisible(!types->IsEmpty());
    types->SetFiltered(false);
    types->EnableControls();
}

void TFrameProducts::SetButtonBarVisibility()
{
    // isHidden is used instead of isVisible, so the keys count even while the bar or the panel
    // itself is hidden.
    const bool any = !btnDutchCinema->isHidden() || !btnWalletAsUnitCard->isHidden()
                     || !btnWalletAsWalletCard->isHidden() || !btnMuseumCard->isHidden();
    buttonBar->setVisible(any);
    ArrangeToolbar();
}

void TFrameProducts::ArrangeToolbar()
{
    // The card keys sit beside the filter where the panel is wide enough, else under it, on as many
    // rows as they need: each key stays whole and within reach at any width of the panel.
    constexpr int kSpacing = 5;
    constexpr int kFilterGap = 10;
    const QMargins m = TQToolbar2->contentsMargins();
    const int room = qMax(0, TQToolbar2->width() - m.left() - m.right());
    tbFilterProducts->setGeometry(m.left(), m.top(), tbFilterProducts->width(),
                                  qMax(tbFilterProducts->sizeHint().height(), btnDutchCinema->height()));
    std::vector<TTQButton*> keys;
    // Starts at minus one spacing so that only the gaps between keys are counted. Example: keys of
    // 130 and 140 give 130 + 5 + 140 = 275.
    int rowWidth = -kSpacing;
    for (TTQButton* b : {btnDutchCinema, btnWalletAsUnitCard, btnWalletAsWalletCard, btnMuseumCard})
        if (!b->isHidden()) {
            keys.push_back(b);
            rowWidth += b->width() + kSpacing;
        }
    if (buttonBar->isHidden() || keys.empty())
        return;
    // Example: room 700, edit 180, gap 10, four keys of 130 give 4×130 + 3×5 = 535; since 180 + 10
    // + 535 = 725 > 700, the keys go under the edit.
    const bool beside = tbFilterProducts->width() + kFilterGap + rowWidth <= room;
    const QPoint at = beside ? QPoint(tbFilterProducts->width() + kFilterGap, 0)
                             : QPoint(0, tbFilterProducts->height() + kSpacing);
    const int barRoom = qMax(0, room - at.x());
    int x = 0, y = 0, rowHeight = 0, widest = 0;
    for (TTQButton* b : keys) {
        // A key wraps only when it would pass the bar's room and is not first in its row. A key
        // wider than the room therefore still sits alone at x 0.
        if (x > 0 && x + b->width() > barRoom) {
            x = 0;
            y += rowHeight + kSpacing;
            rowHeight = 0;
        }
        b->move(x, y);
        x += b->width() + kSpacing;
        widest = qMax(widest, x - kSpacing);
        rowHeight = qMax(rowHeight, b->height());
    }
    // The bar is sized to its widest row and to the rows' total height, placed within the
    // toolbar's margins.
    buttonBar->setGeometry(m.left() + at.x(), m.top() + at.y(), widest, y + rowHeight);
}

void TFrameProducts::btnDutchCinemaClick()
{
    SendCard(QStringLiteral("Bioscoopbon kaart"), MemberInt("CardCinemaShowId"), TGiftCardKind::BioscoopBon);
}

void TFrameProducts::btnWalletAsUnitCardClick()
{
    SendCard(QStringLiteral("Strippenkaart"), 0, TGiftCardKind::ZelkopayAsUnit);
}

void TFrameProducts::btnMuseumCardClick()
{
    SendCard(QStringLiteral("Museum kaart"), MemberInt("MuseaCard_ShowId"), TGiftCardKind::InterSolveGiftCardMusea);
}

void TFrameProducts::btnWalletAsWalletCardClick()
{
    SendCard(QStringLiteral("Wallet / cadeaubon"), 0, TGiftCardKind::ZelkopayAsWallet);
}
