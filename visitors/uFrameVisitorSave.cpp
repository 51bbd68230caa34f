// TFrameVisitor: the visitor row and the edits, validation, saving and the address look-up.
#include "visitors/uFrameVisitor.h"

#include "core/GuardedRequest.h"
#include "core/Logging.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"
#include "visitors/IsoUtc.h"
#include "visitors/VisitorDateEdit.h"
#include "visitors/VisitorSave.h"
#include "visitors/uFrameAssociation.h"
#include "visitors/uFrameHierarchy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>

#include <limits>

namespace {

// The edits bound to a text field of the visitor row.
struct TTextBinding
{
    // A pointer to a member of TFrameVisitor, so the one table can reach the line edit of any
    // frame. RowToControls and ControlsToRow both read it through this->*.
    QLineEdit* TFrameVisitor::*Edit;
    // The column name in the visitor row. It is turned into a QString with fromLatin1 and passed
    // to FieldByName.
    const char* Field;
};

// RowToControls and ControlsToRow both walk this table in order, so a row added here is loaded and
// written back in both directions. SetRequestHeaders keeps its own list of names, so a field added
// here is not sent to the server unless it is also added there.
const TTextBinding kTextBindings[] = {
    {&TFrameVisitor::tbEmail, "Email"},
    {&TFrameVisitor::textboxOrganisation, "Organisation"},
    {&TFrameVisitor::tbInitials, "Initials"},
    {&TFrameVisitor::tbFirstname, "Firstname"},
    {&TFrameVisitor::tbInfix, "Infix"},
    {&TFrameVisitor::tbLastname, "Lastname"},
    {&TFrameVisitor::tbStreet, "Street"},
    {&TFrameVisitor::tbHousnr, "Housenumber"},
    {&TFrameVisitor::tbZipcode, "Zipcode"},
    {&TFrameVisitor::tbCity, "City"},
    {&TFrameVisitor::tbPhone1, "Phonenumber1"},
    {&TFrameVisitor::tbPhoneMobile, "PhoneMobile"},
    {&TFrameVisitor::tbPassword, "Password"},
    {&TFrameVisitor::tbBankAccount, "BankAccount"},
};

// Both the edit and the insert state count as a row with changes pending. Callers use this to skip
// Edit on a row that is already being changed, and to Post only a row that has something to post.
bool Editing(const MemTable* table)
{
    return table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert;
}

// Writes a value into the visitor row, which goes into edit state only when the value changes.
void SetField(MemTable* table, const char* name, const QVariant& value)
{
    // The early return covers two cases. The first is an equal value. The second is a null field
    // given an empty QString. So copying an untouched blank edit back (a null "Infix" and an empty
    // tbInfix) never puts the row into edit state.
    TField field = table->FieldByName(QString::fromLatin1(name));
    if (field.Value() == value || (field.IsNull() && value.toString().isEmpty() && value.typeId() == QMetaType::QString))
        return;
    // Edit is called only outside dsEdit and dsInsert, so a row that is being inserted stays an
    // insert.
    if (!Editing(table))
        table->Edit();
    table->FieldByName(QString::fromLatin1(name)).SetValue(value);
}

} // namespace

// Fills the controls from the current visitor row. Each text field comes through kTextBindings.
// The Id goes to lblNumber. DateModified is shown as day-month-year with 24-hour time, or as an
// empty label when the date is invalid.
void TFrameVisitor::RowToControls(bool newVisitor)
{
    MemTable* visitor = dmMain->TableVisitor;
    const auto text = [visitor](const char* field) { return visitor->FieldByName(QString::fromLatin1(field)).AsString(); };
    for (const TTextBinding& b : kTextBindings)
        (this->*b.Edit)->setText(text(b.Field));
    Memo1->setPlainText(text("Notes"));
    SwitchEmail->setChecked(visitor->FieldByName(QStringLiteral("OnMailingList")).AsBoolean());
    lblNumber->setText(text("Id"));
    const QDateTime modified = visitor->FieldByName(QStringLiteral("DateModified")).AsDateTime();
    lblUpdate->setText(modified.isValid() ? modified.toString(QStringLiteral("dd-MM-yyyy HH:mm")) : QString());
    // A new visitor keeps the form's defaults: "Vrouw" and a date of birth thirty years back.
    if (!newVisitor)
        DateTimeDateOfBirth->SetValue(visitor->FieldByName(QStringLiteral("DateOfBirth")).AsDateTime().date());
}

// Writes the controls back into the visitor row. It does nothing when there is no data module,
// when the table is inactive, or when the table is empty and not being inserted or edited, because
// there is then no row to write into.
void TFrameVisitor::ControlsToRow()
{
    if (!dmMain)
        return;
    MemTable* visitor = dmMain->TableVisitor;
    if (!visitor->Active() || (visitor->RecordCount() == 0 && !Editing(visitor)))
        return;
    for (const TTextBinding& b : kTextBindings)
        SetField(visitor, b.Field, (this->*b.Edit)->text());
    SetField(visitor, "Notes", Memo1->toPlainText());
    SetField(visitor, "OnMailingList", SwitchEmail->isChecked());
    SetField(visitor, "Gender", CheckBoxGender->isChecked());
    const QDate birth = DateTimeDateOfBirth->Value();
    // The date is stored as a QDateTime at midnight. An empty date picker gives a null QVariant,
    // so the field is cleared.
    SetField(visitor, "DateOfBirth", birth.isValid() ? QVariant(QDateTime(birth, QTime(0, 0))) : QVariant());
}

// Copies the controls into the row, posts a pending edit, and then checks each control in
// fRequiredFields. A control counts only if it is a QLineEdit (whitespace alone is empty) or a
// TVisitorDateEdit; any other widget is skipped. Each empty control adds " - " plus its tagText
// property and a newline. For example, two empty edits give the heading followed by two lines, and
// the result is false.
bool TFrameVisitor::VisitorValidatedOK(QString& message)
{
    message.clear();
    ControlsToRow();
    MemTable* visitor = dmMain ? dmMain->TableVisitor : nullptr;
    // Only dsEdit is posted here. A row in dsInsert stays open until VisitorUpdate posts it.
    if (visitor && visitor->State() == TDataSetState::dsEdit)
        visitor->Post();
    for (QWidget* control : fRequiredFields) {
        bool empty = false;
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            empty = edit->text().trimmed().isEmpty();
        else if (auto* date = qobject_cast<TVisitorDateEdit*>(control))
            empty = date->IsEmpty();
        else
            continue;
        if (empty)
            message += QStringLiteral(" - ") + control->property("tagText").toString() + QStringLiteral("\n");
    }
    if (message.isEmpty())
        return true;
    message = QStringLiteral("Verplicht(e) veld(en): \n") + message;
    return false;
}

// Ignored while a save is running. A failed validation shows its message in rectValidationError
// and stops. Otherwise the busy mask goes up and VisitorUpdate runs. The QPointer makes the
// callback do nothing if the frame has been destroyed before the answer arrives.
void TFrameVisitor::btnSaveClick()
{
    if (fSaving)
        return;
    rectValidationError->hide();
    QString message;
    if (!VisitorValidatedOK(message)) {
        lblValidationError->setText(message);
        rectValidationError->show();
        LayoutFrame();
        return;
    }
    // The frame is laid out again after the error rectangle has been hidden, so the space it took
    // is given back.
    LayoutFrame();
    ShowBusyMask(false, QString());
    QPointer<TFrameVisitor> self(this);
    VisitorUpdate([self](bool hasError) {
        if (!self)
            return;
        self->HideBusyMask();
        // Only a visitor the answer named is loaded.
        if (!hasError && self->fSavedVisitorId > 0 && self->VisitorUpdated)
            self->VisitorUpdated(self->fSavedVisitorId);
    });
}

// Fills the parameters of ReqUpdateVisitor from the visitor row, not from the controls. So
// ControlsToRow and Post must come first, as VisitorUpdate does. OnMailingList and Gender are sent
// as "True" or "False". IsLightUser is "True" only when the quick tab is active.
void TFrameVisitor::SetRequestHeaders()
{
    MemTable* v = dmMain->TableVisitor;
    const auto text = [v](const char* field) { return v->FieldByName(QString::fromLatin1(field)).AsString(); };
    const auto flag = [v](const char* field) {
        return v->FieldByName(QString::fromLatin1(field)).AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    };
    MemTable* genders = dmMain->tableGenders;
    QString gender2;
    // The combo's index is used as a record number in tableGenders when it lies within the record
    // count. Otherwise the table's current record is used. With neither, gender2 stays empty.
    if (genders->Active() && cmbGender->currentIndex() >= 0 && cmbGender->currentIndex() < genders->RecordCount())
        gender2 = genders->Record(cmbGender->currentIndex()).AsString(QStringLiteral("id"));
    else if (HasRow(genders))
        gender2 = genders->Current().AsString(QStringLiteral("id"));
    // A picker hidden by the form sends the visitor's stored list as it is.
    const auto selection = [&](QWidget* picker, const QString& shown, const char* field) {
        // While the picker is visible, what it shows is sent. When it is hidden, the ids stored in
        // the row are sent again, joined with commas (ids 3 and 7 give "3,7").
        if (!picker->isHidden())
            return shown;
        QStringList ids;
        for (int id : StoredIds(text(field)))
            ids << QString::number(id);
        return ids.join(u',');
    };
    // Pairs of a parameter name and a value. ParameterByName is used to assign each one, so every
    // name here must be a parameter of ReqUpdateVisitor.
    const QString values[][2] = {
        {QStringLiteral("id"), text("Id")},
        {QStringLiteral("organisation"), text("Organisation")},
        {QStringLiteral("firstname"), text("Firstname")},
        {QStringLiteral("email"), text("Email")},
        {QStringLiteral("zipcode"), text("Zipcode")},
        {QStringLiteral("street"), text("Street")},
        {QStringLiteral("housenumber"), text("Housenumber")},
        {QStringLiteral("city"), text("City")},
        {QStringLiteral("onMailingList"), flag("OnMailingList")},
        {QStringLiteral("gender"), flag("Gender")},
        {QStringLiteral("gender2"), gender2},
        {QStringLiteral("initials"), text("Initials")},
        {QStringLiteral("infix"), text("Infix")},
        {QStringLiteral("inNameOf"), text("InNameOf")},
        {QStringLiteral("phonenumber1"), text("Phonenumber1")},
        {QStringLiteral("dateOfBirth"), IsoUtc(v->FieldByName(QStringLiteral("DateOfBirth")).AsDateTime())},
        {QStringLiteral("password"), text("Password")},
        {QStringLiteral("bankAccount"), text("BankAccount")},
        {QStringLiteral("notes"), text("Notes")},
        {QStringLiteral("countryId"), text("CountryId")},
        {QStringLiteral("IsLightUser"), ActiveTab() == TabItemQuick ? QStringLiteral("True") : QStringLiteral("False")},
        {QStringLiteral("characteristics"),
         selection(fFrmCharacteristics, fFrmCharacteristics->SelectedValueListAsString(), "Characteristics")},
        {QStringLiteral("interests"), selection(fFrmGenres, fFrmGenres->SelectedValueListAsString(), "Interests")},
        {QStringLiteral("phoneMobile"), text("PhoneMobile")},
        {QStringLiteral("lastname"), text("Lastname")},
    };
    auto& params = ReqUpdateVisitor->RestRequestParams();
    for (const auto& [name, value] : values)
        params.ParameterByName(name).Value = value;
}

// Runs one save of the visitor. First ControlsToRow, Post and SetRequestHeaders. Then the guard's
// look-up for a lost earlier save, then FindBefore, then SendVisitor. A missing or empty row ends
// with OnDone(false), because there is nothing to save. fSaving stays true until
// VisitorSaveAnswered, VisitorSaveNotSent or a failed FindBefore clears it.
void TFrameVisitor::VisitorUpdate(std::function<void(bool hasError)> OnDone)
{
    MemTable* visitor = dmMain ? dmMain->TableVisitor : nullptr;
    if (!visitor || ((!visitor->Active() || visitor->RecordCount() == 0) && !Editing(visitor))) {
        if (OnDone)
            OnDone(false);
        return;
    }
    if (fSaving) {
        // A save of this form is still under way; a second one beside it could store the visitor twice.
        ShowSaveProblem(TGuardedRequest::NotSentText(TNotSent::Busy));
        if (OnDone)
            OnDone(true);
        return;
    }
    ControlsToRow();
    if (Editing(visitor))
        visitor->Post();
    SetRequestHeaders();
    // Cleared so that a save that fails cannot hand an earlier visitor's id to btnSaveClick's
    // callback.
    fSavedVisitorId = 0;
    fSaving = true;
    // SentVisitor reads the request parameters back, so it must come after SetRequestHeaders.
    const VisitorSave::TSent sent = SentVisitor();
    // A new visitor corrected in the same form after a lost save (a typo in the e-mail or postcode) is the
    // same person: it goes under the lost save's subject, so that save is looked up first and the
    // correction edits the visitor it stored. Another person typed over the form is a new visitor: the
    // visitor the lost save may have stored is never edited with that person's data.
    TDoubtSubject subject = VisitorSave::Subject(sent);
    // The subject is taken over only for a new visitor (Id 0). It also needs an earlier subject
    // that the guard still holds in doubt, and SamePerson must judge the two the same.
    if (sent.Id == 0 && !fSentSubject.isEmpty() && fSaveGuard->InDoubt(TDoubtSubject::Of(fSentSubject))
        && VisitorSave::SamePerson(TDoubtSubject::Of(fSentSubject), subject))
        subject = TDoubtSubject::Of(fSentSubject);
    // Kept so that SaveInDoubt and the next save can find this save if its answer is lost.
    fSentSubject = subject.Keys;
    // Captured so that VisitorSaveAnswered can tell whether the form moved on to another visitor
    // while the request ran.
    const QString entry = fEntry;
    QPointer<TFrameVisitor> self(this);
    // A lost save of this visitor is looked up first. Then a new visitor's save lists the visitors that
    // match it already, before it goes out: should its answer be lost, its look-up takes none of them.
    fSaveGuard->LookUp(subject, [self, subject, sent, entry, OnDone](const TLookUpFind& find) {
        if (!self)
            return;
        // Any outcome other than NotDone ends this save without sending it. VisitorSaveNotSent
        // then decides between adopting the visitor that was found and reporting the problem.
        if (find.Found != TLookUpFound::NotDone) {
            // The id is read strictly from the answer. Anything non-positive or above INT_MAX (for
            // example 5000000000) becomes 0, so VisitorSaveNotSent will not adopt it.
            const qint64 found = StrictWholeNumber(find.What, u"visitorId").value_or(0);
            self->fFoundVisitorId = found > 0 && found <= std::numeric_limits<int>::max() ? int(found) : 0;
            // A look-up that names a visitor it cannot judge says what to check; else the general text.
            self->VisitorSaveNotSent(find.Found == TLookUpFound::Done ? TNotSent::FoundDone : TNotSent::NotKnown, OnDone,
                                     find.Named.isEmpty() ? QString() : find.Message);
            return;
        }
        VisitorSave::FindBefore(self->ReqVisitorsBeforeSave, sent, [self, subject, sent, entry, OnDone](std::optional<QJsonObject> before) {
            if (!self)
                return;
            // Without the list of matching visitors the save is not sent. fSaving is cleared here,
            // because no later step will clear it.
            if (!before) {
                self->fSaving = false;
                self->ShowSaveProblem(QString::fromUtf8(kMatchesNotKnownMessage));
                if (OnDone)
                    OnDone(true);
                return;
            }
            self->SendVisitor(subject, sent, *before, entry, OnDone);
        });
    });
}

// Hands the subject, the carried fields and the list of earlier matches to the guard. A request
// that goes out is finished by VisitorSaveAnswered. One the guard holds back records any visitor
// id its look-up found and goes to VisitorSaveNotSent. Only for NotWritten is the message built
// from the look-up's find.
void TFrameVisitor::SendVisitor(const TDoubtSubject& subject, const VisitorSave::TSent& sent, const QJsonObject& before,
                                const QString& entry, std::function<void(bool hasError)> OnDone)
{
    QPointer<TFrameVisitor> self(this);
    fSaveGuard->Send(
        {subject, VisitorSave::Carried(sent), before},
        [self, entry, OnDone](const TServerResult&) {
            if (self)
                self->VisitorSaveAnswered(entry, OnDone);
        },
        [self, OnDone](TNotSent why, const TLookUpFind& find) {
            if (!self)
                return;
            const qint64 found = StrictWholeNumber(find.What, u"visitorId").value_or(0);
            self->fFoundVisitorId = found > 0 && found <= std::numeric_limits<int>::max() ? int(found) : 0;
            self->VisitorSaveNotSent(why, OnDone, why == TNotSent::NotWritten ? TGuardedRequest::NotSentText(why, find) : QString());
        });
}

// False before any save. After that it is true while the guard still holds the last sent subject
// in doubt.
bool TFrameVisitor::SaveInDoubt() const
{
    return !fSentSubject.isEmpty() && fSaveGuard->InDoubt(TDoubtSubject::Of(fSentSubject));
}

// The identity as it was sent, read back from the request parameters. An empty or non-numeric id
// gives 0 through toInt, which VisitorUpdate treats as a new visitor.
VisitorSave::TSent TFrameVisitor::SentVisitor() const
{
    auto& params = ReqUpdateVisitor->RestRequestParams();
    const auto sent = [&params](const char* name) { return params.ParameterByName(QString::fromLatin1(name)).Value; };
    return {sent("id").toInt(), sent("firstname"), sent("infix"), sent("lastname"), sent("email"), sent("zipcode")};
}

// fSaving is cleared first, so a new save can start even while a photo upload is still running. On
// Confirmed, the saved id is taken from the raw answer.
void TFrameVisitor::VisitorSaveAnswered(const QString& entry, std::function<void(bool hasError)> OnDone)
{
    fSaving = false;
    const auto done = [&OnDone](bool hasError) {
        if (OnDone)
            OnDone(hasError);
    };
    switch (ReqUpdateVisitor->ExchangeOutcome()) {
    case TExchangeOutcome::Confirmed: {
        const int id = VisitorSave::SavedId(ReqUpdateVisitor->RestResponse().RawBytes);
        // The form may show another visitor by now; the id is that save's, not this visitor's.
        if (entry != fEntry) {
            done(true);
            return;
        }
        // Makes the saved id the form's own, so later saves edit that visitor and the callback can
        // load it.
        KeepSavedVisitor(id);
        if (fPhoto.isNull()) {
            done(false);
            return;
        }
        QPointer<TFrameVisitor> self(this);
        // The visitor is stored by this point. A failed photo only adds a message and reports
        // hasError to OnDone.
        UploadPhoto(id, [self, OnDone](bool hasError) {
            if (hasError && self)
                self->ShowSaveProblem(QString::fromUtf8(kPhotoNotSavedMessage));
            if (OnDone)
                OnDone(hasError);
        });
        return;
    }
    case TExchangeOutcome::Unknown:
        // The visitor may have been stored: the book of doubts keeps it, and it is looked up before the
        // next save of the same visitor.
        WriteToLog().Log(QStringLiteral("Bezoeker opslaan: het antwoord bevestigt niets; voor het volgende opslaan wordt de "
                                        "bezoeker eerst gezocht."),
                         TLogType::Warning, QString());
        ShowSaveProblem(QString::fromUtf8(kSaveNotConfirmedMessage));
        done(true);
        return;
    case TExchangeOutcome::Refused:
    case TExchangeOutcome::NotSent:
        // Nothing was stored; the central result handling shows why.
        done(true);
        return;
    }
}

// When the look-up shows that the lost save stored the visitor, and its id is valid, that id is
// written into the row and VisitorUpdate runs again. This time it sends a non-zero id, so the save
// becomes an edit. fFoundVisitorId is zeroed first, so the retry cannot reuse it. In every other
// case the problem is shown and OnDone gets true.
void TFrameVisitor::VisitorSaveNotSent(TNotSent why, std::function<void(bool hasError)> OnDone, const QString& said)
{
    fSaving = false;
    if ((why == TNotSent::FoundDone || why == TNotSent::FoundOther) && fFoundVisitorId > 0) {
        // The lost save stored the visitor: this save edits that visitor, with what the form holds now.
        KeepSavedVisitor(fFoundVisitorId);
        fFoundVisitorId = 0;
        VisitorUpdate(std::move(OnDone));
        return;
    }
    // What the look-up said of the visitor it named, where it did; else why nothing went.
    ShowSaveProblem(said.isEmpty() ? TGuardedRequest::NotSentText(why) : said);
    if (OnDone)
        OnDone(true);
}

// Records the id and sets fEntry to "visitor-" plus the id. The Id field is written and posted
// only when an active row exists and still holds a different id. Without such a row, only the
// members change.
void TFrameVisitor::KeepSavedVisitor(int visitorId)
{
    fSavedVisitorId = visitorId;
    fEntry = QStringLiteral("visitor-%1").arg(visitorId);
    MemTable* visitor = dmMain ? dmMain->TableVisitor : nullptr;
    if (!visitor || !visitor->Active() || visitor->RecordCount() == 0
        || visitor->FieldByName(QStringLiteral("Id")).AsInteger() == visitorId)
        return;
    if (!Editing(visitor))
        visitor->Edit();
    visitor->FieldByName(QStringLiteral("Id")).SetAsInteger(visitorId);
    visitor->Post();
    lblNumber->setText(QString::number(visitorId));
}

// The same error rectangle that validation uses. LayoutFrame makes room for its text.
void TFrameVisitor::ShowSaveProblem(const QString& problem)
{
    lblValidationError->setText(problem);
    rectValidationError->show();
    LayoutFrame();
}

// ---------------------------------------------------------------- address look-up

void TFrameVisitor::tbHousnrExit()
{
    CheckForAndDoAddressLookup();
}

// Runs only when the member's row has HasPostalCodeLookup set, both postal code and house number
// are filled, and city and street are both empty, so an address the user typed is never
// overwritten. ControlsToRow comes first so the typed postal code reaches the row. A changed value
// also puts the row into edit state, which the callback requires.
void TFrameVisitor::CheckForAndDoAddressLookup()
{
    if (!dmMain || !HasRow(dmMain->TableMember)
        || !dmMain->TableMember->Current().AsBoolean(QStringLiteral("HasPostalCodeLookup")))
        return;
    const QString postalCode = tbZipcode->text().trimmed();
    const QString houseNumber = tbHousnr->text().trimmed();
    if (postalCode.isEmpty() || houseNumber.isEmpty() || !tbCity->text().trimmed().isEmpty()
        || !tbStreet->text().trimmed().isEmpty())
        return;
    ControlsToRow();
    auto& params = TableAddressLookup->RestRequestParams();
    params.ParameterByName(QStringLiteral("postalcode")).Value = postalCode;
    params.ParameterByName(QStringLiteral("houseNumber")).Value = houseNumber;
    params.ParameterByName(QStringLiteral("countryId")).Value = QStringLiteral("nl");
    QPointer<TFrameVisitor> self(this);
    TableAddressLookup->RestRequestExecuteAsync([self](const TServerResult& result) {
        // An error or an empty answer leaves the fields as they are.
        if (!self || result.HasError() || !HasRow(self->TableAddressLookup))
            return;
        MemTable* visitor = dmMain->TableVisitor;
        // If the row was posted or cancelled while the request ran, the answer is dropped. Neither
        // the row nor the edits change.
        if (!Editing(visitor))
            return;
        const TRecordView address = self->TableAddressLookup->Current();
        visitor->FieldByName(QStringLiteral("City")).SetAsString(address.AsString(QStringLiteral("city")));
        visitor->FieldByName(QStringLiteral("Street")).SetAsString(address.AsString(QStringLiteral("street")));
        self->tbCity->setText(address.AsString(QStringLiteral("city")));
        self->tbStreet->setText(address.AsString(QStringLiteral("street")));
    });
}
