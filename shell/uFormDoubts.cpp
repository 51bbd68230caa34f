/*
 * Lists two kinds of unresolved items in one list: requests held in a TDoubtBook (the form's Book,
 * else the main book) and card charges of orders whose state cannot be read, from dmCards. Refresh
 * rebuilds the list from both sources at each show and after each action. Each row keeps its kind
 * and id in item roles, and UpdateKeys enables the buttons from them. A lookup runs through the
 * book asynchronously, and fLookingUp disables both keys until it answers. Forgetting a doubt or
 * closing a charge first asks the cashier to confirm.
 */
#include "shell/uFormDoubts.h"

#include "core/DoubtBook.h"
#include "core/Logging.h"
#include "core/uDmMain.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "visitors/uDmCards.h"

#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// KindRole holds "doubt" or "charge" and IdRole the row's id; the "no items" row has neither, so
// its kind reads empty.
enum TRowRole { KindRole = Qt::UserRole, IdRole };
const QString kDoubt = QStringLiteral("doubt");
const QString kCharge = QStringLiteral("charge");

QString SentAtText(const QDateTime& at)
{
    // An invalid time shows as "onbekend"; a valid one is shown in local time, day and month
    // without leading zeros, on a 24-hour clock.
    return at.isValid() ? QLocale(QLocale::Dutch).toString(at.toLocalTime(), QStringLiteral("d-M-yyyy HH:mm"))
                        : QStringLiteral("onbekend");
}

} // namespace

TfrmDoubts::TfrmDoubts(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmDoubts"));
    setWindowTitle(QStringLiteral("Onzekere verzoeken"));
    resize(640, 500);
    btnNo->hide();
    // Only the Yes key remains, relabelled as the close key.
    btnYes->setText(QStringLiteral("Sluiten"));
    auto* column = new QVBoxLayout(LayoutContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    lblIntro = new QLabel(QStringLiteral("Verzoeken waarvan het antwoord niet aankwam. Voor er over hetzelfde iets opnieuw "
                                         "uitgaat, wordt eerst nagevraagd wat ermee is gebeurd."),
                          LayoutContent);
    lblIntro->setObjectName(QStringLiteral("lblIntro"));
    lblIntro->setWordWrap(true);
    column->addWidget(lblIntro);
    lstDoubts = new QListWidget(LayoutContent);
    lstDoubts->setObjectName(QStringLiteral("lstDoubts"));
    // Each entry whole, over as many lines as it needs.
    lstDoubts->setWordWrap(true);
    lstDoubts->setTextElideMode(Qt::ElideNone);
    // Entries can span many lines, so the list scrolls by pixels, not by whole items.
    lstDoubts->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lstDoubts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust lays the items out again when the width changes, so wrapped text refits.
    lstDoubts->setResizeMode(QListView::Adjust);
    lstDoubts->setSpacing(3);
    column->addWidget(lstDoubts, 1);
    lblOutcome = new QLabel(LayoutContent);
    lblOutcome->setObjectName(QStringLiteral("lblOutcome"));
    lblOutcome->setWordWrap(true);
    // Plain text, so messages from the server or the cards module are never read as markup.
    lblOutcome->setTextFormat(Qt::PlainText);
    // Hidden until a lookup or a forget has an outcome to report.
    lblOutcome->hide();
    column->addWidget(lblOutcome);

    btnLookUp = new TTQButton(TQButtonBottomBar1);
    btnLookUp->setObjectName(QStringLiteral("btnLookUp"));
    btnLookUp->setText(QStringLiteral("Nu nagaan"));
    btnForget = new TTQButton(TQButtonBottomBar1);
    btnForget->setObjectName(QStringLiteral("btnForget"));
    btnForget->setText(QStringLiteral("Vergeten"));
    for (TTQButton* b : {btnLookUp, btnForget}) {
        TStyles::SetStyleLookup(b, QStringLiteral("buttonstyle"));
        b->SetTQButtonType(TTQButtonType::tqPlainType);
        b->setMinimumWidth(TTQButton::TargetSize(TTQButtonType::btNormalButton).width());
        b->setFixedHeight(TTQButton::TargetSize(TTQButtonType::btNormalButton).height());
        // Both buttons sit at the left of the bottom bar, five pixels apart.
        TQLayout::SetAlign(b, TAlignLayout::Left);
        TQLayout::SetMargins(b, QMargins(0, 0, 5, 0));
    }
    connect(btnLookUp, &QToolButton::clicked, this, [this] { btnLookUpClick(); });
    connect(btnForget, &QToolButton::clicked, this, [this] { btnForgetClick(); });
    // Each change of selection re-evaluates which keys are enabled.
    connect(lstDoubts, &QListWidget::currentRowChanged, this, [this] { UpdateKeys(); });
}

TDoubtBook& TfrmDoubts::TheBook() const
{
    // With no Book set on the form, the program's main book is used.
    return Book ? *Book : TDoubtBook::Main();
}

void TfrmDoubts::FormShow()
{
    TDialogBase::FormShow();
    lblTitle->setText(windowTitle());
    // The list is rebuilt at every show, so it matches the book at that moment.
    Refresh();
}

void TfrmDoubts::Refresh()
{
    // The selected id is taken before clear(), which deletes the items.
    const QString current = lstDoubts->currentItem() ? lstDoubts->currentItem()->data(IdRole).toString() : QString();
    lstDoubts->clear();
    const TDoubtBook& book = TheBook();
    for (const TDoubt& d : book.Doubts()) {
        QString text = TDoubtBook::RequestText(d.Request) + QStringLiteral(" – ") + d.Subject.Text();
        text += QStringLiteral("\nVerstuurd: ") + SentAtText(d.SentAt);
        // A request still on its way is marked as such in its text.
        if (book.OnItsWay(d.Id))
            text += QStringLiteral(" (nog onderweg)");
        // A damaged entry gets only the damage note; the unknown-request note is added only when
        // there is no damage.
        if (!d.Damage.isEmpty())
            text += QStringLiteral("\nBeschadigd in het bestand (%1): kan niet worden nagevraagd.").arg(d.Damage);
        else if (!book.KnownRequest(d.Request))
            text += QStringLiteral("\nEen verzoek dat dit programma niet kent: kan niet worden nagevraagd.");
        text += QStringLiteral("\nLaatste navraag: ") + (d.LastLookUp.isEmpty() ? QStringLiteral("nog niet nagevraagd") : d.LastLookUp);
        auto* item = new QListWidgetItem(text, lstDoubts);
        item->setData(KindRole, kDoubt);
        item->setData(IdRole, d.Id);
    }
    // Charge rows appear only when the cards module exists; they share the list with the doubts
    // and differ by KindRole.
    if (dmCards)
        for (const TUnsettledCardCharge& c : dmCards->ChargedOfUnreadableOrders()) {
            auto* item = new QListWidgetItem(QStringLiteral("Kaartafwaardering – ") + TdmCards::UnsettledChargeText(c)
                                                 + QStringLiteral("\nDe stand van de bestelling is onleesbaar: of ze met "
                                                                  "deze betaling is afgerond, is niet bekend."),
                                             lstDoubts);
            item->setData(KindRole, kCharge);
            item->setData(IdRole, c.Id);
        }
    // With nothing to list, one row says so; with no flags it cannot be selected, so both keys
    // stay off.
    if (lstDoubts->count() == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("Er zijn geen onzekere verzoeken."), lstDoubts);
        none->setFlags(Qt::NoItemFlags);
    }
    // The earlier selection is restored by id alone, compared as text, whatever the row's kind.
    for (int i = 0; i < lstDoubts->count(); ++i)
        if (!current.isEmpty() && lstDoubts->item(i)->data(IdRole).toString() == current)
            lstDoubts->setCurrentRow(i);
    // Otherwise the first row is selected, unless it is the "no items" row.
    if (!lstDoubts->currentItem() && lstDoubts->item(0) && lstDoubts->item(0)->flags() != Qt::NoItemFlags)
        lstDoubts->setCurrentRow(0);
    UpdateKeys();
}

void TfrmDoubts::UpdateKeys()
{
    const QListWidgetItem* item = lstDoubts->currentItem();
    const QString kind = item ? item->data(KindRole).toString() : QString();
    // A lookup applies only to doubts; forgetting applies to both kinds; while a lookup runs, both
    // keys are off.
    btnLookUp->setEnabled(!fLookingUp && kind == kDoubt);
    btnForget->setEnabled(!fLookingUp && !kind.isEmpty());
}

void TfrmDoubts::btnLookUpClick()
{
    const QListWidgetItem* item = lstDoubts->currentItem();
    // The state is checked again here because the handler can also be called directly.
    if (fLookingUp || !item || item->data(KindRole).toString() != kDoubt)
        return;
    // The doubt may have left the book since the list was built; refreshing removes its row.
    const std::optional<TDoubt> doubt = TheBook().Doubt(item->data(IdRole).toString());
    if (!doubt) {
        Refresh();
        return;
    }
    const QString what = TDoubtBook::RequestText(doubt->Request) + QStringLiteral(" voor ") + doubt->Subject.Text();
    // The log names the subject as the log may hold it (a person's data masked).
    const QString logged = doubt->Request + QStringLiteral(" voor ") + doubt->Subject.LogText();
    WriteToLog().Log(QStringLiteral("Onzekere verzoeken: de kassier laat nagaan: ") + logged, TLogType::Info);
    // The flag is set and the keys updated before LookUp starts, so a second click is refused
    // until the answer arrives.
    fLookingUp = true;
    UpdateKeys();
    lblOutcome->setText(QStringLiteral("Bezig met nagaan: ") + what + QStringLiteral("…"));
    lblOutcome->show();
    // If the form is gone by the time the answer comes, the callback returns without touching it.
    QPointer<TfrmDoubts> self(this);
    TheBook().LookUp(doubt->Id, [self, what, logged](const TLookUpFind& find) {
        if (!self)
            return;
        self->fLookingUp = false;
        QString said;
        // Each outcome has its own message. Done adds find.Named in parentheses when it is set:
        // "123" gives "… verwerkt (123).". NotKnown shows the book's message, or a try-again line
        // when there is none.
        switch (find.Found) {
        case TLookUpFound::Done:
            said = QStringLiteral("Nagegaan: %1 is door de server verwerkt%2. Het is afgehandeld; doe het niet opnieuw.")
                       .arg(what, find.Named.isEmpty() ? QString() : QStringLiteral(" (") + find.Named + u')');
            break;
        case TLookUpFound::NotDone:
            said = QStringLiteral("Nagegaan: %1 is niet door de server verwerkt. Het is afgehandeld; het kan opnieuw worden "
                                  "gedaan.")
                       .arg(what);
            break;
        case TLookUpFound::NotKnown:
            said = QStringLiteral("Nagegaan: van %1 is nog steeds niet bekend of de server het heeft verwerkt. %2")
                       .arg(what, find.Message.isEmpty() ? QStringLiteral("Probeer het later opnieuw.") : find.Message);
            break;
        }
        // The log gets one word per outcome, matching the message shown.
        WriteToLog().Log(QStringLiteral("Onzekere verzoeken: nagegaan: %1: %2")
                             .arg(logged, find.Found == TLookUpFound::Done      ? QStringLiteral("verwerkt")
                                          : find.Found == TLookUpFound::NotDone ? QStringLiteral("niet verwerkt")
                                                                                : QStringLiteral("niet bekend")),
                         TLogType::Info);
        self->lblOutcome->setText(said);
        self->lblOutcome->show();
        // Refreshing after the lookup drops a doubt the lookup may have settled and re-enables the
        // keys, since fLookingUp is now false.
        self->Refresh();
    });
}

// Static, so the question text can be built without a form.
QString TfrmDoubts::ForgetQuestion(const QString& request, const QString& subject, const QString& sentAt)
{
    return QStringLiteral("\"%1\" voor %2, verstuurd %3: het antwoord van de server kwam niet aan.\n\n"
                          "Vergeten betekent: deze kassa vraagt niet meer na of de server het heeft verwerkt, en het "
                          "volgende verzoek hiervoor gaat zonder navraag uit. Was het wel verwerkt, dan staat het daarna "
                          "dubbel op de server.\n\nControleer daarom eerst op de server of het is verwerkt. Vergeten?")
        .arg(request, subject, sentAt);
}

void TfrmDoubts::btnForgetClick()
{
    const QListWidgetItem* item = lstDoubts->currentItem();
    if (fLookingUp || !item)
        return;
    // The id is read now because the selection can change while the question is open.
    const QString id = item->data(IdRole).toString();
    QPointer<TfrmDoubts> self(this);
    if (item->data(KindRole).toString() == kCharge) {
        if (!dmCards)
            return;
        // The charge is looked up again by id; if it is no longer listed, the loop ends and the
        // list is refreshed.
        for (const TUnsettledCardCharge& c : dmCards->ChargedOfUnreadableOrders()) {
            if (c.Id != id)
                continue;
            ShowQuestion(
                TdmCards::CloseUnreadableOrderQuestion(c), QStringLiteral("Afwaardering afsluiten?"),
                [self, id] {
                    // Both the form and the cards module are checked again, since either may be
                    // gone when the cashier answers.
                    if (!self || !dmCards)
                        return;
                    QString why;
                    // On failure CloseChargeOfUnreadableOrder fills why, and that reason is shown
                    // instead of the success text.
                    const bool closed = dmCards->CloseChargeOfUnreadableOrder(id, why);
                    self->lblOutcome->setText(closed ? QStringLiteral("De afwaardering is afgesloten.") : why);
                    self->lblOutcome->show();
                    self->Refresh();
                },
                nullptr, QStringLiteral("Afsluiten"), QStringLiteral("Nee"));
            return;
        }
        Refresh();
        return;
    }
    const std::optional<TDoubt> doubt = TheBook().Doubt(id);
    if (!doubt) {
        Refresh();
        return;
    }
    ShowQuestion(
        ForgetQuestion(TDoubtBook::RequestText(doubt->Request), doubt->Subject.Text(), SentAtText(doubt->SentAt)),
        QStringLiteral("Vergeten?"),
        [self, id] {
            if (!self)
                return;
            // Forget refuses a request still on its way, and returns false; the outcome text says
            // which happened.
            const bool forgotten = self->TheBook().Forget(id);
            self->lblOutcome->setText(forgotten ? QStringLiteral("Vergeten. Het volgende verzoek hiervoor gaat zonder navraag uit.")
                                                : QStringLiteral("Dit verzoek is nog onderweg en kan nu niet worden vergeten."));
            self->lblOutcome->show();
            self->Refresh();
        },
        nullptr, QStringLiteral("Vergeten"), QStringLiteral("Nee"));
}
