/*
 * Shows the open table bookings as a list of tiles built from the shared bookings table, with a
 * sort choice, an own-account or everyone toggle and a search box above it. Every change of those
 * controls ends in Bind, which applies the index and the filter to the bookings table and rebuilds
 * the tiles from its rows. The sort index and the account choice are saved as settings and read
 * back when the dialog is built. Bus messages drive reloads: a bookback reloads the data, and a
 * loaded order hides the busy mask and decides whether an empty booking may be removed. The
 * constructor records the table's index before changing it, and the destructor puts it back and
 * drops the filter.
 */
#include "horeca/tables/uFormHorecaRetailChecks.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/tables/uFrameHorecaRetailCheck.h"
#include "horeca/tables/uHorecaTableRules.h"
#include "horeca/uDmHorecaRetail.h"
#include "ui/TQComponents.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using HorecaTables::Bookings;

// An invalid QVariant when there is no helper module, so callers fall back to their defaults.
QVariant Setting(const char* name)
{
    if (!dmHelper)
        return {};
    return dmHelper->TableSettings.Current().Value(QString::fromLatin1(name));
}

QString AccountName()
{
    // An empty name when no account row is loaded; the filter then gets that empty name.
    if (!dmMain || !HasRow(dmMain->TableAccount))
        return QString();
    return dmMain->TableAccount->Current().AsString(QStringLiteral("name"));
}

} // namespace

TFormHorecaRetailChecks::TFormHorecaRetailChecks(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Openstaande tafel rekeningen"));
    resize(900, 644);   // the tool bar's keys and the sort order whole beside the search box
    btnYes->setText(QStringLiteral("Sluiten"));
    btnNo->setVisible(false);

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout();
    content->addLayout(bar);
    cmbSorting = new QComboBox(LayoutContent);
    cmbSorting->setObjectName(QStringLiteral("cmbSorting"));
    cmbSorting->addItems({QStringLiteral("Standaard gesorteerd"), QStringLiteral("Tafel naam"),
                          QStringLiteral("Datum / tijd"), QStringLiteral("Bedrag"), QStringLiteral("Tafel zone")});
    cmbSorting->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A minimum horizontal policy lets the box keep its content width while the search edit takes
    // the stretch.
    cmbSorting->setSizePolicy(QSizePolicy::Minimum, cmbSorting->sizePolicy().verticalPolicy());
    tbSearchEdit = new QLineEdit(LayoutContent);
    tbSearchEdit->setObjectName(QStringLiteral("tbSearchEdit"));
    tbSearchEdit->setPlaceholderText(QStringLiteral("(Org)naam, E-mail"));
    tbSearchEdit->setMinimumWidth(170);
    btnClearShowSearchEdit = new QToolButton(LayoutContent);
    btnClearShowSearchEdit->setObjectName(QStringLiteral("btnClearShowSearchEdit"));
    btnClearShowSearchEdit->setText(QStringLiteral("×"));
    btnDeleteEmptyOrderTable = new TTQButton(LayoutContent);
    btnDeleteEmptyOrderTable->setObjectName(QStringLiteral("btnDeleteEmptyOrderTable"));
    btnDeleteEmptyOrderTable->setText(QStringLiteral("Verwijder lege boeking"));
    btnDeleteEmptyOrderTable->SetTQButtonType(TTQButtonType::tqPlainType);
    btnDeleteEmptyOrderTable->setMinimumWidth(btToolButtonXExtraLargeFixedWidthButton);
    btnOwnAccount = new QToolButton(LayoutContent);
    btnOwnAccount->setObjectName(QStringLiteral("btnOwnAccount"));
    btnOwnAccount->setText(QStringLiteral("Deze gebruiker"));
    btnOwnAccount->setProperty("tag", 1);
    btnAllAccount = new QToolButton(LayoutContent);
    btnAllAccount->setObjectName(QStringLiteral("btnAllAccount"));
    btnAllAccount->setText(QStringLiteral("Iedereen"));
    // QButtonGroup is exclusive by default, so once one of the two account keys is set, exactly
    // one stays checked.
    auto* group = new QButtonGroup(this);
    group->setObjectName(QStringLiteral("ChecksAccountGroup"));
    for (QToolButton* b : {btnOwnAccount, btnAllAccount}) {
        b->setCheckable(true);
        group->addButton(b);
    }
    btnShowListRefresh = new QToolButton(LayoutContent);
    btnShowListRefresh->setObjectName(QStringLiteral("btnShowListRefresh"));
    btnShowListRefresh->setText(QStringLiteral("↻"));
    btnShowListRefresh->setToolTip(QStringLiteral("Vernieuwen"));
    bar->addWidget(cmbSorting);
    bar->addWidget(tbSearchEdit, 1);
    bar->addWidget(btnClearShowSearchEdit);
    bar->addWidget(btnDeleteEmptyOrderTable);
    bar->addWidget(btnOwnAccount);
    bar->addWidget(btnAllAccount);
    bar->addWidget(btnShowListRefresh);

    VertScrollBoxChecks = new QScrollArea(LayoutContent);
    VertScrollBoxChecks->setObjectName(QStringLiteral("VertScrollBoxChecks"));
    VertScrollBoxChecks->setWidgetResizable(true);
    fTilesHost = new QWidget(VertScrollBoxChecks);
    // The host's layout keeps tiles at the top with 10 pixels between them; Bind adds the tiles to
    // it.
    new QVBoxLayout(fTilesHost);
    fTilesHost->layout()->setSpacing(10);
    fTilesHost->layout()->setAlignment(Qt::AlignTop);
    VertScrollBoxChecks->setWidget(fTilesHost);
    content->addWidget(VertScrollBoxChecks, 1);
    // The nothing-found label sits in the same layout as the tiles and is shown by Bind only when
    // the table has no rows.
    lblNothingFound = new QLabel(QStringLiteral("Geen openstaande rekeningen gevonden."), VertScrollBoxChecks);
    lblNothingFound->setObjectName(QStringLiteral("lblNothingFound"));
    lblNothingFound->setAlignment(Qt::AlignCenter);
    fTilesHost->layout()->addWidget(lblNothingFound);
    lblNothingFound->setVisible(false);

    // FormCreate
    if (MemTable* b = Bookings())
        fOrginalIndexFields = b->IndexFieldNames();
    // The saved sort index is clamped to the combo's items: a missing setting reads as 0, the
    // default sort, and a saved 9 becomes 4.
    cmbSorting->setCurrentIndex(qBound(0, Setting("TableChecksAllSortIndex").toInt(), cmbSorting->count() - 1));
    ApplyIndex();
    // Connected only after the saved index is set, so building the dialog neither saves the
    // setting again nor binds.
    connect(cmbSorting, &QComboBox::currentIndexChanged, this, [this](int i) { cmbSortingChange(i); });
    // A missing account setting selects everyone; a saved false selects the own account.
    const QVariant all = Setting("TableChecksAllAccounts");
    (all.isValid() ? all.toBool() : true) ? btnAllAccount->setChecked(true) : btnOwnAccount->setChecked(true);
    connect(btnOwnAccount, &QToolButton::clicked, this, [this] { AccountClick(); });
    connect(btnAllAccount, &QToolButton::clicked, this, [this] { AccountClick(); });
    connect(tbSearchEdit, &QLineEdit::textChanged, this, [this] { Bind(); });
    connect(btnClearShowSearchEdit, &QToolButton::clicked, this, [this] { ClearTbSearch(); });
    connect(btnShowListRefresh, &QToolButton::clicked, this, [this] { DoLoadData(); });
    connect(btnDeleteEmptyOrderTable, &QToolButton::clicked, this, [this] { btnDeleteEmptyOrderTableClick(); });
    // Stays disabled until an order is loaded that has no detail rows.
    btnDeleteEmptyOrderTable->setEnabled(false);
    fLastViewportPosition = QPoint(0, 0);
    // Any bookback reloads the list; both ids are kept so the destructor can unsubscribe.
    TBookbackMessageId = TMsg::Subscribe<TBookbackMessage>([this](TBookbackMessage) { DoLoadData(); });
    TOrderIsLoadedId = TMsg::Subscribe<TOrderIsLoaded>([this](TOrderIsLoaded) { OrderIsLoaded(); });
}

TFormHorecaRetailChecks::~TFormHorecaRetailChecks()
{
    // Unsubscribing first keeps bus messages away from a dialog that is being torn down.
    TMsg::UnSubscribe<TBookbackMessage>(TBookbackMessageId);
    TMsg::UnSubscribe<TOrderIsLoaded>(TOrderIsLoadedId);
    ClearTiles();
    // Gives the shared bookings table back its index from before the dialog and drops the filter,
    // so other views see every row again.
    if (MemTable* b = Bookings()) {
        b->SetIndexFieldNames(fOrginalIndexFields);
        b->SetFiltered(false);
        b->SetFilter(QString(), {});
    }
}

void TFormHorecaRetailChecks::LoadData()
{
    // Without the data module, nothing is loaded and the base load runs directly.
    if (!dmHorecaAndRetail) {
        TDialogBase::LoadData();
        return;
    }
    ShowBusyMask(false, QString());
    // The tiles are built only in the callback, once the transactions are loaded; the QPointer
    // guard skips it if the dialog has gone by then.
    dmHorecaAndRetail->LoadHorecaTableTransactions(
        [guard = QPointer<TFormHorecaRetailChecks>(this)] {
            if (!guard)
                return;
            guard->HideBusyMask();
            guard->Bind();
            guard->TDialogBase::LoadData();
        },
        false);
}

void TFormHorecaRetailChecks::ApplyIndex()
{
    MemTable* b = Bookings();
    if (!b)
        return;
    const QString fields = HorecaTables::ChecksIndexFields(cmbSorting->currentIndex());
    // Set only when it differs, so repeated Binds leave an index that is already in place alone.
    if (b->IndexFieldNames() != fields)
        b->SetIndexFieldNames(fields);
}

void TFormHorecaRetailChecks::ApplyFilter()
{
    MemTable* b = Bookings();
    if (!b)
        return;
    const HorecaTables::TChecksFilter f =
        HorecaTables::ChecksFilter(btnAllAccount->isChecked(), AccountName(), tbSearchEdit->text());
    // Filtering is switched off first, so an empty filter (everyone, no search) leaves all rows
    // shown; otherwise the filter's text and accept test are set and switched on.
    b->SetFiltered(false);
    if (!f.IsEmpty()) {
        b->SetFilter(f.Text, f.Accepts);
        b->SetFiltered(true);
    }
}

void TFormHorecaRetailChecks::ClearTiles()
{
    // The tiles are owned here; deleting one also takes it out of the host's layout.
    for (TFrameHorecaRetailCheck* t : fListChecks)
        delete t;
    fListChecks.clear();
}

// Runs on every search keystroke, sort or account change and after each load, and each time it
// rebuilds every tile from the current rows.
void TFormHorecaRetailChecks::Bind()
{
    ApplyIndex();
    ApplyFilter();
    ClearTiles();
    lblNothingFound->setVisible(false);
    MemTable* b = Bookings();
    // With no table, or an inactive one, the list stays empty and the nothing-found label stays
    // hidden.
    if (!b || !b->Active())
        return;
    uDataHelper::OperateDataSet(*b, [this, b] {
        // One tile per row, in index order, each bound to the row that is current at that moment.
        for (b->First(); !b->Eof(); b->Next()) {
            auto* tile = new TFrameHorecaRetailCheck(this, fTilesHost);
            fListChecks.push_back(tile);
            tile->Bind(b);
            // Clicking a tile loads its order: the busy mask shows, the order id goes out on the
            // bus, and the dialog closes. The guard is checked again after the send in case the
            // dialog went while the message was handled.
            tile->GotoOrder = [guard = QPointer<TFormHorecaRetailChecks>(this)](int orderId) {
                if (!guard)
                    return;
                guard->ShowBusyMask(false, QString());
                TMsg::Send(TOrderIdMessage{orderId});
                if (guard)
                    guard->Close();
            };
            static_cast<QVBoxLayout*>(fTilesHost->layout())->addWidget(tile);
        }
    });
    // The scroll position saved before a delete is restored after the rebuild; it is (0, 0) until
    // a delete has been asked for.
    if (b->RecordCount() > 0) {
        VertScrollBoxChecks->horizontalScrollBar()->setValue(fLastViewportPosition.x());
        VertScrollBoxChecks->verticalScrollBar()->setValue(fLastViewportPosition.y());
    } else {
        lblNothingFound->setVisible(true);
    }
}

void TFormHorecaRetailChecks::ClearTbSearch()
{
    tbSearchEdit->clear();
    tbSearchEdit->setFocus(Qt::OtherFocusReason);
}

void TFormHorecaRetailChecks::cmbSortingChange(int index)
{
    HorecaTables::SaveSetting(QStringLiteral("TableChecksAllSortIndex"), index);
    Bind();
}

void TFormHorecaRetailChecks::AccountClick()
{
    HorecaTables::SaveSetting(QStringLiteral("TableChecksAllAccounts"), btnAllAccount->isChecked());
    Bind();
}

void TFormHorecaRetailChecks::btnDeleteEmptyOrderTableClick()
{
    // The position is kept so that the Bind after the reload returns to the same place in the
    // list.
    fLastViewportPosition = QPoint(VertScrollBoxChecks->horizontalScrollBar()->value(),
                                   VertScrollBoxChecks->verticalScrollBar()->value());
    TMsg::Send(TBookbackEmptyReservationMessage{});
}

void TFormHorecaRetailChecks::OrderIsLoaded()
{
    HideBusyMask();
    // Deleting an empty booking is only offered when the loaded order's detail table is active and
    // has no rows.
    btnDeleteEmptyOrderTable->setEnabled(dmMain && dmMain->TableOrderDetails && dmMain->TableOrderDetails->Active()
                                         && dmMain->TableOrderDetails->RecordCount() == 0);
}
