// The small operations on the work areas and the sale page that session start, reset and the handlers
// call: tabs, captions, the visitor summary panel, the cart's size and the option toggles (the tab
// change, the keys, the sale page's arrangement and the order-state rules are in uFormMainWorkAreas.cpp).
// The order view, adding and deleting items, show status and commit come with the sale flow: their operations
// below only pass on to the frames what the frames already offer, and mark where the sale flow takes over.
#include "shell/uFormMain.h"

#include "core/Utils.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "core/uTranslatorHelp.h"
#include "ui/TQComponents.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

bool HasCurrentRow(const MemTable* table)
{
    return table && table->Active() && !table->IsEmpty();
}

bool MemberUsesRoommap()
{
    return MemberFlag(QStringLiteral("HasRoommap"));
}

// The widest order column, no wider than `width`, beside which every ticket key keeps its price whole
// and the start of its name: the column gives way before a price is cut, down to the drag's least
// (200); a width the cashier dragged is kept where it fits and comes back when the page grows.
int BesideLeastKeys(const TfrmMain* w, int width)
{
    constexpr int kLeastCart = 200;
    if (w->LayoutTicketTypeAndPayments->isHidden() || !w->FrameTicketTypes)
        return width;
    const std::optional<int> grow = w->FrameTicketTypes->ShortOfLeastKeys();
    if (!grow)
        return width;
    const int fits = w->LayoutCart->width() - *grow;
    return fits < width ? qMax(kLeastCart, fits) : width;
}

QVariant Setting(const char* field)
{
    if (!dmHelper || !HasCurrentRow(&dmHelper->TableSettings))
        return {};
    return dmHelper->TableSettings.FieldByName(QLatin1String(field)).Value();
}

} // namespace

// ---------------------------------------------------------------- left tabs

bool TfrmMain::IsLeftTabVisible(QWidget* tab) const
{
    const int i = TabControlMainLeft->indexOf(tab);
    return i >= 0 && TabControlMainLeft->isTabVisible(i);
}

void TfrmMain::SetLeftTabVisible(QWidget* tab, bool visible)
{
    const int i = TabControlMainLeft->indexOf(tab);
    if (i >= 0)
        TabControlMainLeft->setTabVisible(i, visible);
}

QWidget* TfrmMain::ActiveLeftTab() const
{
    return TabControlMainLeft->currentWidget();
}

void TfrmMain::SetActiveLeftTab(QWidget* tab)
{
    TabControlMainLeft->setCurrentWidget(tab);
}

void TfrmMain::SafeTabChange(QWidget* tab)
{
    if (tab && IsLeftTabVisible(tab))
        SetActiveLeftTab(tab);
}

void TfrmMain::SetTabOnLastOnLastProgramTab()
{
    if (!dmMain->UserIsLoggedOn)
        return;
    if (!fLastProgramTab) {
        const MemTable* desks = dmMain->TableTilloras;
        const MemTable* member = dmMain->TableMember;
        if (HasCurrentRow(desks) && desks->Current().AsInteger(QStringLiteral("tilloraType")) == 1)
            fLastProgramTab = TabItemHorecaRetail;
        else if (HasCurrentRow(member) && member->Current().AsBoolean(QStringLiteral("HasMatrixInSaleScreen")))
            fLastProgramTab = TabItemMatrix;
        else
            fLastProgramTab = TabItemList;
    }
    SetActiveLeftTab(fLastProgramTab);
}

// ---------------------------------------------------------------- right half

void TfrmMain::ShowRightStartTab()
{
    TabControlMainRight->setCurrentWidget(uCommon::HorecaMode ? TabItemRightTickets : TabItemRightStart);
}

void TfrmMain::ShowRightTicketTab()
{
    TabControlMainRight->setCurrentWidget(TabItemRightTickets);
}

void TfrmMain::SetCapacityViewSize()
{
    const bool maximized = Setting("CapacityViewMaximized").toBool();
    TQLayout::SetAlign(LayoutCart, maximized ? TAlignLayout::MostRight : TAlignLayout::Right);
    QMargins m = TQLayout::Margins(LayoutSummaryAndCapacity);
    m.setRight(maximized ? 7 : 0);
    TQLayout::SetMargins(LayoutSummaryAndCapacity, m);
}

bool TfrmMain::CartWidthIsDragged() const
{
    // The setting's own default (or nothing stored) is the start width; any other is the cashier's.
    const int stored = Setting("SplitterSummarySize").toInt();
    for (const TSettingsField& f : TdmHelper::SettingsFields())
        if (qstrcmp(f.Name, "SplitterSummarySize") == 0)
            return stored > 0 && stored != f.Default.toInt();
    return stored > 0;
}

int TfrmMain::CartWidth() const
{
    const int room = TabItemRightTickets->width();
    // With nothing beside it (an order loaded without a show) the order column takes the page.
    if (LayoutTicketTypeAndPayments->isHidden() && LayoutSummaryAndCapacity->isHidden() && room > 200)
        return room;
    // A width the cashier dragged is kept as dragged (within the page; the ticket keys then end in
    // "…"). The start width grows with a larger screen, a quarter of the window, and gives way where
    // that lets the ticket keys beside it read whole. The ticket types keep at least 150 beside it,
    // and either width gives way before a ticket key loses its price or its name's start (a smaller
    // window, the visitor's summary beside the page); the stored width stays the cashier's.
    const bool dragged = CartWidthIsDragged();
    const int stored = Setting("SplitterSummarySize").toInt();
    int width = dragged ? stored : qMax(stored, this->width() / 4);
    if (room > 350)
        width = qMin(width, room - 150);
    width = qMax(width, 200);
    return BesideLeastKeys(this, dragged ? width : BesideWholeKeys(width));
}

int TfrmMain::BesideWholeKeys(int width) const
{
    // The order column gives way, down to kLeastCart, where that lets every ticket key beside it read
    // whole; where the keys' names are too long for that it keeps its width (they end in "…").
    constexpr int kLeastCart = 240;
    if (LayoutTicketTypeAndPayments->isHidden() || !FrameTicketTypes)
        return width;
    const std::optional<int> shortBy = FrameTicketTypes->KeysShortBy();
    if (!shortBy)
        return width;
    const int fits = LayoutCart->width() - *shortBy;   // the widest order column beside whole keys
    return fits >= kLeastCart && fits < width ? fits : width;
}

void TfrmMain::SetSplitterSizes()
{
    LayoutCart->resize(CartWidth(), LayoutCart->height());
    // The keys' room follows the column only after the page's next layout, and the category column
    // and the tool bar beside them change with it: measured again until the width holds (a few passes
    // at most), so the split never rests on a measure taken half-way.
    static bool settling = false;
    if (settling)
        return;
    settling = true;
    QPointer<TfrmMain> self(this);
    auto settle = std::make_shared<std::function<void(int)>>();
    *settle = [self, settle](int passesLeft) {
        QTimer::singleShot(30, self, [self, settle, passesLeft] {
            if (!self || uCommon::HorecaMode || !self->LayoutCart || self->fCartDragging) {
                settling = false;
                *settle = nullptr;
                return;
            }
            const int settled = self->CartWidth();
            if (settled == self->LayoutCart->width() || passesLeft <= 1) {
                if (settled != self->LayoutCart->width())
                    self->LayoutCart->resize(settled, self->LayoutCart->height());
                settling = false;
                *settle = nullptr;
                return;
            }
            self->LayoutCart->resize(settled, self->LayoutCart->height());
            (*settle)(passesLeft - 1);
        });
    };
    (*settle)(4);
}

// ---------------------------------------------------------------- visitor summary

void TfrmMain::VisitorCloseSummary()
{
    PanelVisitorSummary->resize(int(VisitorSummaryDockedWidth), PanelVisitorSummary->height());
    PanelVisitorSummary->show();
    frmVisitorSummary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmNone);
}

void TfrmMain::UndockVisitorSummary()
{
    PanelVisitorSummary->resize(int(VisitorSummaryOpenWidth), PanelVisitorSummary->height());
    PanelVisitorSummary->show();
    frmVisitorSummary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmFull);
}

void TfrmMain::DockVisitorSummary(bool forceDocked)
{
    const MemTable* visitor = dmMain->TableVisitor;
    if (!HasCurrentRow(visitor) || visitor->Current().AsInteger(QStringLiteral("Id")) == 0) {
        VisitorCloseSummary();
        return;
    }
    if (Setting("VisitorLoadShowSummaryUndocked").toBool() && !forceDocked) {
        UndockVisitorSummary();
        return;
    }
    PanelVisitorSummary->resize(int(VisitorSummaryDockedWidth), PanelVisitorSummary->height());
    PanelVisitorSummary->show();
    frmVisitorSummary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmDocked);
}

// ---------------------------------------------------------------- captions and labels

void TfrmMain::SetCaption()
{
    setWindowTitle(QStringLiteral("Zelkora: ") + Utils::GetBuildInfoAsString());
}

void TfrmMain::SetLastOrderLabel(int orderId)
{
    if (orderId == 0) {
        lblLastOrder->hide();
        return;
    }
    lblLastOrder->setText(QStringLiteral("(%1)").arg(orderId));
    lblLastOrder->setFixedWidth(lblLastOrder->fontMetrics().horizontalAdvance(lblLastOrder->text()) + 15);
    lblLastOrder->show();
}

void TfrmMain::SetOrderStatusText(const QString& status, const QString& orderNr)
{
    frameOrderItems->StatusText = status;
    frameOrderItems->OrderNrText = orderNr;
}

void TfrmMain::SetPrinterCheckboxSecurity()
{
    cbPrint->setEnabled(true);
    cbPrint->setChecked(true);
    cbPrintAddress->setEnabled(true);
    if (Setting("PrinterTicketTypeId").toInt() == 0) {
        cbPrint->setChecked(false);
        cbPrint->setEnabled(false);
        cbPrintAddress->setEnabled(false);
        cbPrintAddress->setChecked(false);
    }
}

void TfrmMain::SetEmailCultureButton(int index)
{
    static const char* const cultures[] = {"nl-NL", "en-US", "de-DE", "fr-FR", "es-ES"};
    static const char* const suffixes[] = {"", " E", " D", " F", " S"};
    if (index < 0 || index > 4)
        return;
    uCommon::EmailCultureTemplate = QLatin1String(cultures[index]);
    cbSendMail->setText(TLangHelper::DoGetText(TLangRes::EMail) + QLatin1String(suffixes[index]));
    // The language chosen shows on its key in the pop-up and under the pointer on the "L" key, Dutch
    // (which adds no letter to the e-mail key's caption) too.
    const QList<TTQButton*> keys{btnEmailDutch, btnEmailEnglish, btnEmailGerman, btnEmailFrench, btnEmailSpanish};
    keys[index]->setChecked(true);
    btnLangETicket->setToolTip(QStringLiteral("Taal e-ticket: ") + keys[index]->Caption());
}

// The order view, items, show status, seat map and commit live in uFormMainSale.cpp and
// uFormMainCommit.cpp.
