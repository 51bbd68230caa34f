// The visitor editor against the demo venue: the input modes of the venue's setting, the form contexts
// (rows shown, closed up and mandatory), validation, saving with the headers of UpdateVisitor, the
// address look-up and the pickers of the loaded visitor.
#include "tests/visitors/VisitorFixture.h"

#include "core/Clock.h"
#include "ui/TQComponents.h"
#include "visitors/VisitorDateEdit.h"
#include "visitors/uFrameAssociation.h"
#include "visitors/uFrameHierarchy.h"
#include "visitors/uFrameVisitor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>

#include <algorithm>

namespace {

// Each test gets a fresh TFrameVisitor on the owner form with no visitor loaded. The ids the frame
// reports through VisitorUpdated are gathered in updated, in the order they come.
class VisitorEditor : public TVisitorFixture
{
protected:
    void SetUp() override
    {
        TVisitorFixture::SetUp();
        // Closing the visitor table before InitMember means Bind shows the new-visitor form,
        // unless the test first calls LoadVisitor; the tests that expect a new visitor rely on
        // this.
        dm->TableVisitor->Close();
        frame = new TFrameVisitor(owner.get(), owner.get());
        frame->resize(1200, 760);
        frame->InitMember();
        // Tests compare updated against exact lists, so a second call or a missing call both show
        // up as a failure.
        frame->VisitorUpdated = [this](int id) { updated << id; };
    }
    // Edits and posts the member row, so the value is in the table before the test calls
    // InitMember or Bind again; the frame picks up the setting only on such a later call.
    void SetMemberField(const char* field, const QVariant& value)
    {
        dm->TableMember->Edit();
        dm->TableMember->FieldByName(QString::fromLatin1(field)).SetValue(value);
        dm->TableMember->Post();
    }
    // One context row for every mode: every key "1" unless given.
    void SetContexts(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // The same row goes into all three mode tables, so what a test sees does not depend on
        // which tab is active.
        for (MemTable* t : {frame->tableVisitorQuick, frame->tableVisitorNormal, frame->tableVisitorPass}) {
            // Close then Open empties the table, so after Append it holds exactly one context row.
            t->Close();
            t->Open();
            t->Append();
            for (int i = 0; i < t->FieldCount(); ++i)
                t->Field(i).SetAsString(QStringLiteral("1"));
            for (const auto& [key, value] : values)
                t->FieldByName(QString::fromLatin1(key)).SetAsString(QString::fromLatin1(value));
            t->Post();
        }
    }
    // Scans the frame's rows in order and returns the first one whose ContextKey matches; it
    // returns nullptr when none matches.
    QWidget* Row(const char* key) const
    {
        for (const auto& r : frame->Rows())
            if (r.ContextKey == QLatin1String(key))
                return r.Row;
        return nullptr;
    }
    // Header values travel percent-encoded. For example, "1234%20AB" decodes to "1234 AB", and the
    // UTF-8 bytes of "Chloé" decode back to "Chloé".
    static QString Decoded(const TFakeRequest& r, const char* name)
    {
        return QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header(name)));
    }
    // Returns nullopt when no UpdateVisitor request is seen before WaitFor gives up, for instance
    // when validation refuses the save.
    std::optional<TFakeRequest> SaveAndWait()
    {
        // Clearing the log first means front() is this save's request, not one left over from
        // earlier in the test.
        backend.ClearRequests();
        const int before = int(updated.size());
        frame->btnSave->click();
        // The wait also requires the busy mask to be gone, so the answer has been handled before
        // the test checks updated or the form.
        if (!WaitFor([&] { return !Sent("/UpdateVisitor").empty() && !owner->BusyMaskVisible(); }))
            return std::nullopt;
        // This short wait lets queued events that follow the answer run before the test reads
        // state.
        QTest::qWait(20);
        Q_UNUSED(before);
        return Sent("/UpdateVisitor").front();
    }

    TFrameVisitor* frame = nullptr;   // owned by the owner form
    // Holds the ids VisitorUpdated received, oldest first.
    QList<int> updated;
};

// Setting is the VisitorTabs text. Quick, Normal and Passes are the tab visibilities the test
// expects, and Selected is the expected current index; -1 means InitMember must change nothing.
struct TModeCase
{
    const char* Setting;
    bool Quick, Normal, Passes;
    int Selected;
};

} // namespace

TEST_F(VisitorEditor, TheVenueSettingChoosesTheInputModes)
{
    // These settings mix separators (";", ","), letter case and spaces. "foo" names no mode, so no
    // tab is expected to be visible, yet the passes tab is expected to be current.
    const TModeCase cases[] = {
        {"Normaal; PAS", false, true, true, TFrameVisitor::TabItemNormal},
        {"foo", false, false, false, TFrameVisitor::TabItemPasses},
        {"snel,normaal", true, true, false, TFrameVisitor::TabItemQuick},
        {"  ", false, false, false, -1},   // blank: the tabs stay as the case before left them
    };
    // The cases run in order and share one frame. The blank case therefore checks against the tabs
    // left by "snel,normaal".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        SetMemberField("VisitorTabs", QString::fromLatin1(c.Setting));
        // The index and visibility are captured before InitMember so the blank case can show that
        // InitMember left them untouched.
        const int before = frame->TabControlVisitor->currentIndex();
        QList<bool> visibleBefore;
        for (int i = 0; i < 3; ++i)
            visibleBefore << frame->TabControlVisitor->isTabVisible(i);
        frame->InitMember();
        if (c.Selected < 0) {
            EXPECT_EQ(frame->TabControlVisitor->currentIndex(), before);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(frame->TabControlVisitor->isTabVisible(i), visibleBefore[i]);
            continue;
        }
        EXPECT_EQ(frame->TabControlVisitor->isTabVisible(TFrameVisitor::TabItemQuick), c.Quick);
        EXPECT_EQ(frame->TabControlVisitor->isTabVisible(TFrameVisitor::TabItemNormal), c.Normal);
        EXPECT_EQ(frame->TabControlVisitor->isTabVisible(TFrameVisitor::TabItemPasses), c.Passes);
        EXPECT_EQ(frame->TabControlVisitor->currentIndex(), c.Selected);
    }
}

TEST_F(VisitorEditor, TheContextHidesRowsClosesUpAndMakesEditsMandatory)
{
    // Each key not named here stays "1". Of the keys set to "3", only firstName is expected among
    // RequiredFields.
    SetContexts({{"email", "0"}, {"initials", "0"}, {"firstName", "3"}, {"password", "3"}, {"notes", "3"},
                 {"newsletter", "3"}, {"gender", "3"}, {"interests", "0"}});
    // Bind is what applies the context rows to the form.
    frame->Bind();
    EXPECT_TRUE(Row("email")->isHidden());
    EXPECT_TRUE(Row("initials")->isHidden());
    EXPECT_FALSE(Row("password")->isHidden());
    EXPECT_EQ(frame->RequiredFields(), QList<QWidget*>{frame->tbFirstname});
    EXPECT_EQ(frame->tbFirstname->property("tagText").toString(), "Voornaam");
    EXPECT_TRUE(frame->FrmGenres()->isHidden());
    EXPECT_FALSE(frame->FrmCharacteristics()->isHidden());

    // The visible rows in table order, the first at 5 for a new visitor, no gaps.
    int expectedTop = 5;
    // Hidden rows take no space. With 30-pixel rows the tops run 5, 40, 75, and so on.
    for (const auto& r : frame->Rows()) {
        if (r.Row->isHidden())
            continue;
        EXPECT_EQ(r.Row->y(), expectedTop) << r.ContextKey.toStdString();
        expectedTop += r.Row->height() + 5;
    }
    EXPECT_TRUE(frame->RowNumber->isHidden());

    // An existing visitor starts under "Nummer" (5) and "Geupdate" (40).
    ASSERT_TRUE(LoadVisitor(kAnna));
    frame->Bind();
    EXPECT_FALSE(frame->RowNumber->isHidden());
    EXPECT_EQ(frame->RowUpdate->y(), 40);
    EXPECT_EQ(Row("newsletter")->y(), 75);
    EXPECT_EQ(frame->lblNumber->text(), "1001");
    EXPECT_EQ(frame->tbLastname->text(), "Vries");
    EXPECT_EQ(frame->tbPassword->echoMode(), QLineEdit::Password);
}

TEST_F(VisitorEditor, ANewVisitorIsBornThirtyYearsBackAndAClearedMandatoryDateIsRefused)
{
    // dateOfBirth "3" is the setting under which a cleared date must be refused.
    SetContexts({{"dateOfBirth", "3"}});
    frame->Bind();
    // 360 months is exactly 30 years back, so the day and month of today are kept.
    EXPECT_EQ(frame->DateTimeDateOfBirth->Value(), TClock::Now().date().addMonths(-360));
    EXPECT_TRUE(frame->sbFemale->isChecked());
    frame->tbLastname->setText("Bakker");
    // The clear key empties the date, so the mandatory check has a null value to refuse.
    frame->DateTimeDateOfBirth->ClearButton->click();
    backend.ClearRequests();
    frame->btnSave->click();
    EXPECT_FALSE(frame->rectValidationError->isHidden());
    EXPECT_EQ(frame->lblValidationError->text(), "Verplicht(e) veld(en): \n - Geboortedatum\n");
    // The wait gives a wrongly sent request time to reach the fake back end before the log is
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(Sent("/UpdateVisitor").empty());
    // Clearing the search edit also hides the validation bar.
    frame->btnClearShowSearchEdit->click();
    EXPECT_TRUE(frame->rectValidationError->isHidden());
}

TEST_F(VisitorEditor, ANewVisitorIsSavedWithTheHeadersInOrderAndLoadedByItsId)
{
    // "snel" comes first, so the quick tab is the one made active.
    SetMemberField("VisitorTabs", "snel;normaal");
    frame->InitMember();
    frame->Bind();
    ASSERT_EQ(frame->ActiveTab(), TFrameVisitor::TabItemQuick);
    frame->tbFirstname->setText(QStringLiteral("Chloé"));
    frame->tbLastname->setText("Bakker");
    frame->tbEmail->setText("chloe@example.org");
    const auto sent = SaveAndWait();
    ASSERT_TRUE(sent.has_value());
    std::vector<std::string> names;
    for (const std::string& n : sent->HeaderNames())
        names.push_back(n);
    const std::vector<std::string> expected = {
        "id", "organisation", "firstname", "email", "zipcode", "street", "housenumber", "city", "onMailingList",
        "gender", "gender2", "initials", "infix", "inNameOf", "phonenumber1", "dateOfBirth", "password",
        "bankAccount", "notes", "countryId", "IsLightUser", "characteristics", "interests", "phoneMobile", "lastname"};
    // Only UpdateVisitor's own headers are kept, in the order they were sent; any other header the
    // client adds does not affect the order check.
    std::vector<std::string> own;
    for (const std::string& n : names)
        if (std::find(expected.begin(), expected.end(), n) != expected.end())
            own.push_back(n);
    EXPECT_EQ(own, expected);
    // A new visitor is sent with an empty id.
    EXPECT_EQ(sent->Header("id"), "");
    EXPECT_EQ(sent->Header("IsLightUser"), "True");
    EXPECT_EQ(Decoded(*sent, "firstname"), QStringLiteral("Chloé"));
    EXPECT_EQ(sent->Header("gender"), "False");
    const QString birth = QString::fromStdString(sent->Header("dateOfBirth"));
    // The date goes out as midnight UTC in ISO form, with milliseconds.
    EXPECT_EQ(birth, TClock::Now().date().addMonths(-360).toString("yyyy-MM-dd") + "T00:00:00.000Z");
    ASSERT_EQ(updated.size(), 1);
    // The id taken from the demo back end's answer is the one handed on.
    EXPECT_EQ(updated[0], 2001);
}

TEST_F(VisitorEditor, StoredInterestsAreTickedAndSentUntouched)
{
    SetMemberField("VisitorTabs", "normaal");
    frame->InitMember();
    // The boxes follow the genres' order by name.
    Fill(dm->TableGenres, R"([{"id":1,"name":"Dans"},{"id":5,"name":"Toneel"},{"id":2,"name":"Muziek"}])");
    ASSERT_TRUE(LoadVisitor(kBram));
    frame->Bind();
    EXPECT_EQ(frame->FrmGenres()->CheckBoxes().size(), 3);
    // These are Bram's stored interests, listed by id.
    EXPECT_EQ(frame->FrmGenres()->SelectedValueListAsString(), "2,5");
    const auto sent = SaveAndWait();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Header("id"), "1004");
    EXPECT_EQ(sent->Header("interests"), "2,5");
    EXPECT_EQ(sent->Header("characteristics"), "11");
    EXPECT_EQ(sent->Header("IsLightUser"), "False");
    EXPECT_EQ(sent->Header("gender"), "True");
    EXPECT_EQ(sent->Header("dateOfBirth"), "1978-09-23T00:00:00.000Z");
}

TEST_F(VisitorEditor, AHiddenPickerSendsTheVisitorsStoredList)
{
    ASSERT_TRUE(LoadVisitor(kBram));
    // The visitor is loaded before the contexts hide both pickers, so the stored lists have to
    // come from the visitor and not from the boxes.
    SetContexts({{"interests", "0"}, {"characteristics", "0"}});
    frame->Bind();
    const auto sent = SaveAndWait();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->Header("interests"), "2,5");
    EXPECT_EQ(sent->Header("characteristics"), "11");
}

TEST_F(VisitorEditor, ANullDateOfBirthOfAnExistingVisitorIsSentAsDateTimeZero)
{
    ASSERT_TRUE(LoadVisitor(kBram));
    frame->Bind();
    // Clear leaves the date null, not a date value.
    frame->DateTimeDateOfBirth->Clear();
    const auto sent = SaveAndWait();
    ASSERT_TRUE(sent.has_value());
    // A null date is sent as day zero of the TDateTime scale, 1899-12-30.
    EXPECT_EQ(sent->Header("dateOfBirth"), "1899-12-30T00:00:00.000Z");
}

TEST_F(VisitorEditor, SuccessHandsOnTheRepliedIdAndAnErrorKeepsTheForm)
{
    // backend.On replaces the route, so this save's answer names 123 and not a demo id.
    backend.On("POST", "/UpdateVisitor", TFakeAnswer::Json(R"({"visitorId":123})"));
    frame->Bind();
    frame->tbLastname->setText("Bakker");
    frame->tbEmail->setText("bakker@example.org");
    ASSERT_TRUE(SaveAndWait().has_value());
    EXPECT_EQ(updated, QList<int>{123});

    // The 500 answer with a notification must neither call VisitorUpdated nor reset the fields the
    // cashier typed.
    backend.On("POST", "/UpdateVisitor", TFakeAnswer::Json(R"({"notification":2,"message":"Opslaan mislukt"})", 500));
    updated.clear();
    frame->tbFirstname->setText("Chris");
    ASSERT_TRUE(SaveAndWait().has_value());
    EXPECT_TRUE(updated.isEmpty());
    // The busy mask has to come down on an error as well, or the form would stay blocked.
    EXPECT_FALSE(owner->BusyMaskVisible());
    EXPECT_EQ(frame->tbFirstname->text(), "Chris");
    EXPECT_EQ(frame->tbLastname->text(), "Bakker");
}

// Switch is the venue's HasPostalCodeLookup setting, and Asks says whether an AddressLookUp
// request is expected.
struct TLookupCase
{
    const char* Name;
    bool Switch;
    const char* Zip;
    const char* Number;
    const char* City;
    bool Asks;
};

TEST_F(VisitorEditor, TheAddressIsLookedUpOnlyWhenItCanFillTheEmptyCityAndStreet)
{
    const TLookupCase cases[] = {
        {"complete", true, "1234 AB", "1", "", true},
        {"no look-up at this venue", false, "1234 AB", "1", "", false},
        {"no house number", true, "1234 AB", " ", "", false},
        {"city known", true, "1234 AB", "1", "Utrecht", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetMemberField("HasPostalCodeLookup", c.Switch);
        // Each case starts from a new visitor, so the city and street left by the case before do
        // not count.
        dm->TableVisitor->Close();
        frame->Bind();
        frame->tbZipcode->setText(QString::fromLatin1(c.Zip));
        frame->tbHousnr->setText(QString::fromLatin1(c.Number));
        frame->tbCity->setText(QString::fromLatin1(c.City));
        backend.ClearRequests();
        // The house number's exit handler is what decides whether to look the address up.
        frame->tbHousnrExit();
        if (!c.Asks) {
            QTest::qWait(50);
            EXPECT_TRUE(Sent("/AddressLookUp").empty());
            continue;
        }
        // The street comes from the demo look-up's answer; waiting on it waits for the answer to
        // be applied.
        ASSERT_TRUE(WaitFor([&] { return frame->tbStreet->text() == "Schouwburgplein"; }));
        const auto sent = Sent("/AddressLookUp");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Decoded(sent[0], "postalcode"), "1234 AB");
        EXPECT_EQ(sent[0].Header("houseNumber"), "1");
        EXPECT_EQ(sent[0].Header("countryId"), "nl");
        EXPECT_EQ(frame->tbCity->text(), "Demodorp");
        // The city goes into the visitor table as well as the edit, so a later save carries it.
        EXPECT_EQ(dm->TableVisitor->FieldByName("City").AsString(), "Demodorp");
    }
}

TEST_F(VisitorEditor, TheCharacteristicsPickerFollowsTheRoleAndTheVisitor)
{
    SetMemberField("VisitorTabs", "pas");
    frame->InitMember();
    ASSERT_TRUE(LoadVisitor(kBram));
    frame->Bind();
    EXPECT_EQ(frame->FrmCharacteristics()->SelectedValueListAsString(), "11");
    EXPECT_TRUE(frame->FrmCharacteristics()->TreeView->isEnabled());
    // With only the Sale role the tree is disabled, yet it still lists every characteristic.
    SetRoles({"Sale"});
    frame->Bind();
    EXPECT_FALSE(frame->FrmCharacteristics()->TreeView->isEnabled());
    // Every group's characteristics, none of the groups.
    EXPECT_EQ(frame->FrmCharacteristics()->treeList.size(), 5);
}

// A visitor with a long last name and e-mail address, with passes and cards of long names beside:
// in a form as wide as the work area at 1920 x 1080 the passes' column gives way; in one as narrow as
// at 1200 x 760 it goes under the fields and the captions over theirs. In every mode the values and
// captions show whole and nothing lies over another.
TEST_F(VisitorEditor, ALongNameShowsWholeInEveryModeWhateverTheFormsWidth)
{
    ShowOwner();   // the rows' layouts size their fields once shown
    ASSERT_TRUE(LoadVisitor(kBram));
    MemTable* visitor = dm->TableVisitor;
    visitor->Edit();
    visitor->FieldByName(QStringLiteral("Lastname")).SetAsString(QStringLiteral("Visser-Hoogeveenvanderlinden van den Bosch tot Nijburg"));
    visitor->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("bram.visser-hoogeveen@vriendenvanhettheater.example.org"));
    visitor->Post();
    const struct
    {
        QSize Size;
        bool Beside;
    } cases[] = {{QSize(860, 996), true}, {QSize(500, 674), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size.width());
        frame->resize(c.Size);
        frame->TabControlVisitor->setCurrentIndex(TFrameVisitor::TabItemQuick);
        frame->Bind();
        // Quick comes back last to check that the layout recovers after a switch from Normal.
        for (const int tab : {TFrameVisitor::TabItemQuick, TFrameVisitor::TabItemNormal, TFrameVisitor::TabItemQuick}) {
            SCOPED_TRACE(tab);
            frame->TabControlVisitor->setCurrentIndex(tab);
            // Pending layout requests run here, so the geometries read next are settled.
            QCoreApplication::processEvents();
            const QRect fields = frame->VertScrollBoxVisitor->geometry();
            const QRect right = frame->LayoutRight->geometry();
            EXPECT_FALSE(fields.intersects(right));
            EXPECT_EQ(right.left() > fields.right(), c.Beside);
            // When stacked below the fields, the right-hand column takes the whole form width.
            EXPECT_GE(right.width(), c.Beside ? 150 : c.Size.width());
            QList<QWidget*> rows;
            for (QWidget* row : frame->LayoutFields->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (!row->isHidden())
                    rows << row;
            // Sorting by top means each row is compared only with the one just above it, which is
            // enough to rule out overlap.
            std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
            ASSERT_GE(rows.size(), 4);
            for (int i = 1; i < rows.size(); ++i)
                EXPECT_GE(rows[i]->y(), rows[i - 1]->y() + rows[i - 1]->height()) << rows[i]->objectName().toStdString();
            for (QWidget* row : rows) {
                SCOPED_TRACE(row->objectName().toStdString());
                // Each row fits inside the viewport, so nothing sticks out past the right edge.
                EXPECT_LE(row->x() + row->width(), frame->VertScrollBoxVisitor->viewport()->width());
                for (const QLineEdit* edit : row->findChildren<QLineEdit*>())
                    if (edit->echoMode() == QLineEdit::Normal)
                        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width() - 8) << edit->text().toStdString();
                // Only labels whose object name ends in "Caption" are checked.
                for (const QLabel* caption : row->findChildren<QLabel*>(QRegularExpression(QStringLiteral("Caption$"))))
                    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width()) << caption->text().toStdString();
            }
        }
        // The long name is still whole in the edit after both resizes and all the tab switches.
        EXPECT_EQ(frame->tbLastname->text(), QStringLiteral("Visser-Hoogeveenvanderlinden van den Bosch tot Nijburg"));
    }
}
