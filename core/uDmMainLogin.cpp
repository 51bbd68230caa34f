// TdmMain: the member and user logins, the preload of the venue's context and the questions the rest
// of the program asks about the session.
#include "core/uDmMain.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/Utils.h"
#include "core/uDmHelper.h"
#include "core/uMemberSwitches.h"

#include <QLocale>

#include <array>

namespace {

// Shown only when the back end refused a user login without a message of its own; an unanswered
// request and a refusal with a message use their own text instead.
const QString kUserLoginFailed = QStringLiteral("De gebruikers gegevens zijn niet correct.");

// The failed login's message when no answer of the back end came; empty for the back end's refusal.
QString UnansweredMessage(const TRESTResponse& response)
{
    // NoBackendAnswerCause gives a cause only when no answer of the back end came, so a refusal
    // the back end did send returns an empty string here and the caller picks its own wording.
    const std::optional<QString> cause = NoBackendAnswerCause(response);
    return cause ? TdmMain::LoginUnansweredText(*cause) : QString();
}

// Refills a context table from the preload's answer; a table that cannot be read keeps its rows.
void Fill(TZKRESTResponseDataSetAdapter* adapter, const TdmMain& dm)
{
    // A table that cannot be read is logged under its adapter's object name, and the caller still
    // goes on to fill the tables after it.
    QString error;
    if (!adapter->UpdateDataSet(&error))
        dm.WriteLog(QStringLiteral("%1: %2").arg(adapter->objectName(), error), TLogType::Error);
}

} // namespace

// ------------------------------------------------------------------------------------------ logins

void TdmMain::LoginAndSetMember(const QString& MemberName, const QString& MemberPassWord,
                                std::function<void(bool, const QString&)> Finished)
{
    // While an address choice is pending the login is queued in fAfterAddressChoice; when that
    // queue runs it calls this method again, which re-checks the flag and sets its headers for the
    // chosen address. The QPointer drops the queued call if this data module is gone by then.
    if (fAddressChoicePending) {
        // The request goes to the address being chosen, not to the one before it.
        QPointer<TdmMain> self(this);
        fAfterAddressChoice.append([self, MemberName, MemberPassWord, Finished] {
            if (self)
                self->LoginAndSetMember(MemberName, MemberPassWord, Finished);
        });
        return;
    }

    // Default headers go with every later request of RESTClientMain, not only this one. Name and
    // password are trimmed first, and the password goes through Utils::GarbleString with 5 rather
    // than as typed.
    RESTClientMain->SetDefaultHeader(QStringLiteral("pw"), Utils::GarbleString(MemberPassWord.trimmed(), 5));
    RESTClientMain->SetDefaultHeader(QStringLiteral("m"), MemberName.trimmed());
    RESTClientMain->SetDefaultHeader(QStringLiteral("c"), QStringLiteral("nl-NL"));
    // Lan is sent as "False" when there is no dmHelper, no settings row, or UseLAN is off.
    const bool useLan = dmHelper && HasRow(&dmHelper->TableSettings)
                        && dmHelper->TableSettings.FieldByName(QStringLiteral("UseLAN")).AsBoolean();
    RESTClientMain->SetDefaultHeader(QStringLiteral("Lan"), useLan ? QStringLiteral("True") : QStringLiteral("False"));

    // The tills table's controls stay off during the request and are turned on again first thing
    // in the callback, on success and on error alike.
    TableTilloras->DisableControls();
    QPointer<TdmMain> self(this);
    TableMember->RestRequestExecuteAsync(
        [self, Finished, member = MemberName.trimmed()](const TServerResult& result) {
            if (!self)
                return;
            self->TableTilloras->EnableControls();
            if (result.HasError()) {
                // The desks, wallet types, token and settings stay as they were.
                if (Finished)
                    Finished(false, UnansweredMessage(self->TableMember->RestResponse()));
                return;
            }
            // The trimmed member name is stored only after a successful answer, so a failed login
            // leaves the earlier member in place.
            self->MemberLoggedIn = member;
            Fill(self->DSAdapterTillora, *self);
            Fill(self->dsaPaymentTypesWallets, *self);
            // With no member row the token is empty and the header becomes "Bearer " alone.
            const QString token = HasRow(self->TableMember)
                                      ? self->TableMember->Current().AsString(QStringLiteral("Token"))
                                      : QString();
            self->RESTClientMain->SetDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
            // Settings are saved only after a successful login, once the token header is set.
            if (dmHelper)
                dmHelper->SaveSettings();
            if (Finished)
                Finished(true, QString());
        },
        true);
}

// Unlike the member login, the user's name and garbled password travel as parameters of this one
// request, not as default headers.
void TdmMain::LoginAccountUser(const QString& AccountName, const QString& AccountPassWord,
                               std::function<void(bool, const QString&)> Finished)
{
    auto& params = TableAccount->RestRequestParams();
    params.ParameterByName(QStringLiteral("Username")).Value = AccountName.trimmed();
    params.ParameterByName(QStringLiteral("UserPW")).Value = Utils::GarbleString(AccountPassWord.trimmed(), 5);
    // The till's id is sent only when a till row is current; otherwise the TilloraId header keeps
    // whatever it last held.
    if (HasRow(TableTilloras))
        RESTClientMain->SetDefaultHeader(QStringLiteral("TilloraId"),
                                         QString::number(TableTilloras->Current().AsInteger(QStringLiteral("id"))));

    QPointer<TdmMain> self(this);
    TableAccount->RestRequestExecuteAsync(
        [self, Finished](const TServerResult& result) {
            if (!self)
                return;
            if (result.HasError()) {
                // The message is chosen in order: the no-answer text when no answer came, else the
                // back end's own message, else kUserLoginFailed.
                QString message = UnansweredMessage(self->TableAccount->RestResponse());
                if (message.isEmpty())
                    message = result.Message.isEmpty() ? kUserLoginFailed : result.Message;
                if (Finished)
                    Finished(false, message);
                return;
            }
            // After the roles are refilled the member and account cursors go back to their first
            // rows, so Current() on either reads the first row afterwards.
            Fill(self->DSAdapterRoles, *self);
            if (self->TableMember->Active())
                self->TableMember->First();
            if (self->TableAccount->Active())
                self->TableAccount->First();
            if (Finished)
                Finished(true, QString());
        },
        true);
}

// The trimmed cause sits on a line of its own between the fixed explanation and the advice to
// check the connection.
QString TdmMain::LoginUnansweredText(const QString& cause)
{
    return QStringLiteral("Geen antwoord van de server: de login gegevens zijn niet gecontroleerd.\n") + cause.trimmed()
           + QStringLiteral("\nControleer de netwerkverbinding en het serveradres (Verander server connectie) en "
                            "probeer het opnieuw.");
}

// ------------------------------------------------------------------------------------------ preload

void TdmMain::PreLoad(std::function<void(const TServerResult&)> OnFinished)
{
    // The array is captured by value in the callback, so exactly these eleven tables get their
    // controls back once the answer is in.
    const std::array<MemTable*, 11> tables = {TableBarcodePreChars, TableProducts, TableLocation, TablePaymentTypes,
                                              TableVisitorChar,     TableSeries,   TableTimeSlots, TableGenres,
                                              tableGenders,         tableCapGroups, TableExtPinTerminals};
    for (MemTable* t : tables)
        t->DisableControls();

    QPointer<TdmMain> self(this);
    TablePreload->RestRequestExecuteAsync(
        [self, tables, OnFinished](const TServerResult& result) {
            if (!self)
                return;
            // An error answer leaves the venue's context as it was.
            if (!result.HasError()) {
                // The adapters are filled one by one; one that fails keeps its table's rows while
                // the rest are still refilled.
                for (TZKRESTResponseDataSetAdapter* a :
                     {self->daPasPreChars, self->daProducts, self->daGenres, self->daLocation, self->daPaymentTypes,
                      self->daVisitorChars, self->daSeries, self->daTimeSlots, self->daGenders, self->daCapGroups,
                      self->daPassProducts, self->daExternalPinTerminals})
                    Fill(a, *self);
                MemTable* genres = self->TableGenres;
                if (genres->Active()) {
                    // A leading blank sorts "Geen" (no genre) first by name.
                    genres->Append();
                    // The added row gets id -1 and sort order -9999, so a sort on sort order also
                    // puts it first unless a genre holds a lower value. It is only added when the
                    // genres table is active.
                    genres->FieldByName(QStringLiteral("id")).SetAsInteger(-1);
                    genres->FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral(" Geen"));
                    genres->FieldByName(QStringLiteral("sortorder")).SetAsInteger(-9999);
                    genres->Post();
                }
            }
            // Controls come back on success and on error alike.
            for (MemTable* t : tables)
                t->EnableControls();
            // Payment colours are rebuilt only after a successful preload; an error keeps the
            // current map.
            if (!result.HasError())
                self->RebuildPaymentColors();
            if (OnFinished)
                OnFinished(result);
        },
        true);
}

// The map is rebuilt from scratch: the fixed ids first, then each payment type row. A row's own
// colour overrides a fixed one; a row without colour keeps its id's fixed colour if there is one,
// else takes the next palette colour. Example: rows with ids 3, 5 and 12 and no colour give 3 its
// fixed colour, 5 palette[0] and 12 palette[1]. From the 21st such row on, every one gets
// palette[0].
void TdmMain::RebuildPaymentColors()
{
    static const std::array<std::pair<int, QRgb>, 10> fixed = {{{1, 0xFFF6768E}, {2, 0xFF00538A}, {3, 0xFFFF7A5C},
                                                                {4, 0xFF53377A}, {6, 0xFFFF8E00}, {7, 0xFFB32851},
                                                                {8, 0xFFF4C800}, {9, 0xFF7F180D}, {10, 0xFF593315},
                                                                {11, 0xFFF13A13}}};
    static const std::array<QRgb, 20> palette = {
        0xFFF13A13, 0xFFD1EEEE, 0xFF388E8E, 0xFF65909A, 0xFF8F8FBC, 0xFFAAAAFF, 0xFFFAAFBE,
        0xFF1589FF, 0xFF307D7E, 0xFFD1EEEE, 0xFF7D312F, 0xFFF6768E, 0xFF00538A, 0xFFFF7A5C,
        0xFF53377A, 0xFFFF8E00, 0xFFB32851, 0xFFF4C800, 0xFF7F180D, 0xFF593315};

    PaymentColors.clear();
    for (const auto& [id, colour] : fixed)
        PaymentColors.insert(id, colour);
    // When the payment types table is not active the map holds only the fixed colours.
    if (!TablePaymentTypes->Active())
        return;
    // The rows as the table shows them (its order and filter).
    int counter = 0;
    for (int i = 0; i < TablePaymentTypes->RecordCount(); ++i) {
        const TRecordView row = TablePaymentTypes->Record(i);
        const int id = row.AsInteger(QStringLiteral("id"));
        const QRgb colour = Helpers::GetSolidColorFromHex(row.AsString(QStringLiteral("color")));
        // A zero result from GetSolidColorFromHex is taken as the row having no colour of its own.
        if (colour != 0) {
            PaymentColors.insert(id, colour);
        } else if (!PaymentColors.contains(id)) {
            PaymentColors.insert(id, palette[std::size_t(counter) < palette.size() ? std::size_t(counter) : 0]);
            ++counter;
        }
    }
}

// ------------------------------------------------------------------------------- session questions

bool TdmMain::AccountCanEditCapacities()
{
    // Both the member's switch and the account's role are needed.
    return MemberFlag(TableMember, QStringLiteral("HasContingenten"))
           && IsInRole(TRolls::ContigentenInKassaAanpassen);
}

bool TdmMain::TilloraHasPinTerminal()
{
    // False when no till row is current.
    return HasRow(TableTilloras) && TableTilloras->Current().AsBoolean(QStringLiteral("hasPinTerminal"));
}

bool TdmMain::HasExternalPinTerminal()
{
    // Needs a non-blank key on the member row and at least one row in the external terminals
    // table.
    return !MemberText(TableMember, QStringLiteral("AdyenApiKey")).trimmed().isEmpty()
           && HasRow(TableExtPinTerminals);
}

bool TdmMain::ValueStartsWithPassCode(const QString& Value)
{
    // A value that is empty, contains an '@', holds no digit, or meets an inactive prefix table is
    // never a pass code; otherwise any stored prefix matching its start, regardless of case, makes
    // it one.
    if (Value.isEmpty() || Value.contains(u'@') || !Helpers::ContainsNumbers(Value) || !TableBarcodePreChars->Active())
        return false;
    for (int i = 0; i < TableBarcodePreChars->RecordCount(); ++i) {
        const QString prefix = TableBarcodePreChars->Record(i).AsString(QStringLiteral("barcodePreChars"));
        if (Value.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// ------------------------------------------------------------------------------- error report block

QString GetTilloraGlobalVars()
{
    QString text;
    const auto entry = [&text](const QString& label, const QString& value) {
        // Each entry starts on a new line and ends with a semicolon, e.g. "\nCurrent show id:
        // 12;".
        text += u'\n' + label + value + u';';
    };
    TdmMain* dm = dmMain;
    // Without a data module or a current row a name line is left out entirely, while the order and
    // show lines below are always written.
    if (dm && HasRow(dm->TableMember))
        entry(QStringLiteral("Member name: "), dm->TableMember->Current().AsString(QStringLiteral("Name")));
    if (dm && HasRow(dm->TableAccount))
        entry(QStringLiteral("Account name: "), dm->TableAccount->Current().AsString(QStringLiteral("name")));
    if (dm && HasRow(dm->TableTilloras))
        entry(QStringLiteral("Tillora name: "), dm->TableTilloras->Current().AsString(QStringLiteral("name")));
    // A blank line separates the names from the order and show lines only when at least one name
    // was written.
    if (!text.isEmpty())
        text += u'\n';
    // The order id reads 0 when there is no data module or no current order row.
    const int orderId = dm && HasRow(dm->TableOrder) ? dm->TableOrder->Current().AsInteger(QStringLiteral("Id")) : 0;
    entry(QStringLiteral("Current order Id: "), QString::number(orderId));
    entry(QStringLiteral("Current show title: "), uCommon::CurrentShowTitle);
    entry(QStringLiteral("Current show id: "), QString::number(uCommon::CurrentShowId));
    entry(QStringLiteral("Current show location: "), uCommon::CurrentShowLocation);
    // Date and time in the user's regional format. The till's reset puts the start two centuries back
    // to mean "no show": a report then names no start rather than a date nobody chose.
    const QLocale locale;
    const QDateTime start = uCommon::CurrentShowStart;
    // The cutoff is 1200 months before now: a start more than a hundred years back, or an invalid
    // one, leaves the value after the label empty.
    const bool showChosen = start.isValid() && start > TClock::Now().addMonths(-1200);
    entry(QStringLiteral("Current show start: "),
          showChosen ? locale.toString(start.date(), QLocale::ShortFormat) + u' '
                           + start.time().toString(QStringLiteral("HH:mm:ss"))
                     : QString());
    entry(QStringLiteral("Current product title: "), uCommon::CurrentProductTitle);
    // Horeca mode is written as -1 for on and 0 for off.
    entry(QStringLiteral("Horeca mode: "), uCommon::HorecaMode ? QStringLiteral("-1") : QStringLiteral("0"));
    entry(QStringLiteral("Email culture template: "), uCommon::EmailCultureTemplate);
    return text;
}
