// The login form: member step (automatic with stored credentials), user step with its focus, blank,
// wrong and no-rights answers, success, quitting, "Niet deze member?", and the server dialog.
#include "tests/shell/E2eShots.h"
#include "tests/shell/LoginFixture.h"

#include "shell/uFormServerConnection.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QTextEdit>

#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

namespace {

using LoginForm = TLoginFixture;

// Expected strip text when the back end refuses the member credentials; the no-answer test also
// uses it as the member step's text for its two refusal cases.
const QString kMemberWrong = QStringLiteral(
    "Member login gegevens niet correct. Let op! Dit zijn niet de gebruikers login gegevens maar de organisatie login "
    "gegevens.");

// Roles of an account that may neither sell nor reserve.
TFakeAnswer AccountWithoutRights()
{
    // An account whose two roles include neither selling nor reserving, so the user step ends in
    // the message dialog and not in a login.
    return TFakeAnswer::Json(
        R"({"account": {"id": 8, "name": "Kijker", "roles": [{"Rol": "VisitorManagement"}, {"Rol": "Terugboeken"}]}})");
}

} // namespace

// Complete stored member credentials make the form send the member login as soon as it opens, so
// exactly one /Loginmember request goes out without any click.
TEST_F(LoginForm, StoredMemberLogsInWithoutAClickAndLandsOnTheUserStep)
{
    // UserTillora names the desk that the user step should preselect, matched against the desk
    // names the member login returns.
    SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}, {"UserTillora", "Kassa Foyer"}});
    OpenLogin();
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    EXPECT_EQ(CountRequests("/Loginmember"), 1);
    EXPECT_TRUE(login->TabControlLogin->isVisible());
    EXPECT_FALSE(login->LayoutError->isVisible());
    EXPECT_EQ(login->lblLoggedInAsMember->text(), QStringLiteral("demo"));
    // The stored sales desk is chosen, and the request goes out under it.
    EXPECT_EQ(login->cmbTillora->currentText(), QStringLiteral("Kassa Foyer"));
    // The data module's current desk record follows the combo box, so the later account request
    // goes out under the desk that is shown.
    EXPECT_EQ(dm->TableTilloras->Current().AsString(QStringLiteral("name")), QStringLiteral("Kassa Foyer"));
    // No user name stored: the focus waits in the user name box.
    EXPECT_EQ(QApplication::focusWidget(), login->tbUserName);
}

TEST_F(LoginForm, AMissingMemberFieldShowsNothingUntilTheButtonIsPressed)
{
    // One incomplete pair of stored member fields, and whether the form puts the focus on the
    // password box, which happens only when the name is filled.
    struct TCase
    {
        const char* Name;
        const char* Password;
        bool FocusOnPassword;
    };
    // Each case opens a new form over the same owner and deletes it at the end, so the cases
    // cannot see each other's form.
    for (const TCase c : {TCase{"demo", "", true}, TCase{"", "geheim", false}, TCase{"", "", false}}) {
        SCOPED_TRACE(std::string(c.Name) + "/" + c.Password);
        // The settings are rewritten each round, so the form reads only this case's stored fields.
        SetSettings({{"MemberName", c.Name}, {"MemberPassword", c.Password}});
        // Counting starts fresh here, so the zero-request check below covers only this case.
        backend.ClearRequests();
        OpenLogin();
        // With an incomplete pair no request goes out, so this wait ends with the member page
        // still showing and nothing busy.
        ASSERT_TRUE(WaitForMemberStep());
        EXPECT_TRUE(login->MemberPageActive());
        EXPECT_TRUE(login->TabControlLogin->isVisible());
        EXPECT_FALSE(login->LayoutError->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), c.FocusOnPassword ? login->tbMemberPw : login->tbMemberLoginName);
        // A click with a field empty must fill the strip at once, without any request to the back
        // end.
        QTest::mouseClick(login->btnMemberLogin, Qt::LeftButton);
        EXPECT_TRUE(login->LayoutError->isVisible());
        EXPECT_EQ(login->lblError->text(), QStringLiteral("Member gegevens niet compleet ingevuld."));
        EXPECT_EQ(CountRequests("/Loginmember"), 0);
        // The terminator is removed around the delete so that this close is not counted as a quit,
        // and it is put back for the next case.
        TformLogin::ApplicationTerminator = nullptr;   // this close is not under test
        delete login.data();
        TformLogin::ApplicationTerminator = [this] { ++terminated; };
    }
}

// Wrong stored member credentials fail the automatic login; the form must stay on the member step
// with the organisation text in the strip.
TEST_F(LoginForm, AWrongMemberShowsTheOrganisationTextAndKeepsTheMemberStep)
{
    SetSettings({{"MemberName", "onbekend"}, {"MemberPassword", "fout"}});
    OpenLogin();
    // The automatic login starts on open, so the test waits only for its failure to reach the
    // strip.
    ASSERT_TRUE(WaitFor([this] { return login->LayoutError->isVisible(); }));
    EXPECT_EQ(login->lblError->text(), kMemberWrong);
    EXPECT_TRUE(login->MemberPageActive());
    EXPECT_TRUE(login->TabControlLogin->isVisible());
    EXPECT_FALSE(login->BusyMaskVisible());
    EXPECT_EQ(QApplication::focusWidget(), login->tbMemberPw);

    // Typing the right member and Enter in the password box logs in.
    login->tbMemberLoginName->clear();
    QTest::keyClicks(login->tbMemberLoginName, QStringLiteral("demo"));
    // Return in the name box only moves the focus on; the count stays at 1, which is the automatic
    // request from opening.
    QTest::keyClick(login->tbMemberLoginName, Qt::Key_Return);   // moves on, does not log in
    EXPECT_EQ(QApplication::focusWidget(), login->tbMemberPw);
    EXPECT_EQ(CountRequests("/Loginmember"), 1);
    login->tbMemberPw->clear();
    QTest::keyClicks(login->tbMemberPw, QStringLiteral("geheim"));
    QTest::keyClick(login->tbMemberPw, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    EXPECT_FALSE(login->LayoutError->isVisible());
    // The successful member login writes the typed name into the in-memory settings table, read
    // here without reloading the file.
    EXPECT_EQ(helper->TableSettings.FieldByName(QStringLiteral("MemberName")).AsString(), QStringLiteral("demo"));
}

// One form runs through the whole user step: the focus from the stored name, a blank password, a
// wrong user, and an account without rights.
TEST_F(LoginForm, UserStepFocusBlankFieldsWrongUserAndMissingRights)
{
    // With UserName stored, the user step opens with the name filled in and the password box
    // focused.
    SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}, {"UserName", "kassa"}});
    OpenLogin();
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    // A stored user name: the focus goes to the password.
    EXPECT_EQ(QApplication::focusWidget(), login->tbUserPw);

    // Blank password (blanks only count as empty).
    login->tbUserPw->setText(QStringLiteral("   "));
    // A password of only spaces is treated as empty, so the click shows the strip and sends no
    // /LoginAccount request.
    QTest::mouseClick(login->btnLoginUser, Qt::LeftButton);
    // This is the form's own text for an incomplete user step, distinct from the back end's text
    // for a wrong user.
    EXPECT_EQ(login->lblError->text(), QStringLiteral("De gebruiker logingegevens zijn niet compleet ingevuld."));
    EXPECT_TRUE(login->LayoutError->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), login->tbUserPw);
    EXPECT_EQ(CountRequests("/LoginAccount"), 0);

    // Wrong user: the back end's message in the strip, the focus on the password.
    login->tbUserName->selectAll();
    // selectAll beforehand makes the typed name replace the stored "kassa" rather than append to
    // it.
    QTest::keyClicks(login->tbUserName, QStringLiteral("niemand"));
    login->tbUserPw->clear();
    QTest::keyClicks(login->tbUserPw, QStringLiteral("x"));
    QTest::mouseClick(login->btnLoginUser, Qt::LeftButton);
    // The strip is already visible from the blank-password step, so the wait keys on the request
    // count and the busy mask rather than on the strip.
    ASSERT_TRUE(WaitFor([this] { return CountRequests("/LoginAccount") == 1 && !login->BusyMaskVisible(); }));
    EXPECT_EQ(login->lblError->text(), QStringLiteral("De gebruikers gegevens zijn niet correct."));
    EXPECT_EQ(QApplication::focusWidget(), login->tbUserPw);
    EXPECT_EQ(loginMessages, 0);

    // A user without selling or reserving rights: the message dialog, the form stays.
    backend.On("GET", "/LoginAccount", AccountWithoutRights());
    // Same name and password as before, but the account route now returns roles without selling or
    // reserving.
    QTest::mouseClick(login->btnLoginUser, Qt::LeftButton);
    // The refusal arrives as a message dialog over the form; MessageDialog finds it through the
    // form's open child dialog.
    ASSERT_TRUE(WaitFor([this] { return MessageDialog() != nullptr; }));
    EXPECT_EQ(MessageDialog()->MemoText->toPlainText(), QStringLiteral("De gebruiker heeft geen verkoop of reserverings rechten"));
    EXPECT_TRUE(MessageDialog()->ErrorFrame());
    EXPECT_TRUE(login);
    // No login happened, so closing the form at this point would still quit the application.
    EXPECT_TRUE(login->TerminateOnClose());
    EXPECT_EQ(loginMessages, 0);
}

// Four no-answer causes and two refusals meet both steps, so the test checks that only real
// refusals read as wrong credentials.
TEST_F(LoginForm, NoAnswerFromTheServerIsNamedAsSuchAtBothSteps)
{
    struct TCase
    {
        // The case name is passed only to SCOPED_TRACE.
        const char* Name;
        TFakeAnswer Answer;
        const char* Cause;   // what the strip names; empty: the back end refused the data
        // The exact user-step text expected for a refusal; the no-answer cases leave it empty.
        const char* UserText;
    };
    // 5000 ms is more than the 2000 ms ReadTimeout set for each case below, so the client gives up
    // first; this is the time-out case.
    TFakeAnswer slow = TFakeAnswer::Json("{}");
    slow.Delay = std::chrono::milliseconds(5000);
    // A 401 that carries a JSON message; on the user step the strip must show that message word
    // for word.
    const TFakeAnswer refusal =
        TFakeAnswer::Json(R"({"notification":5,"message":"De gebruikers gegevens zijn niet correct."})", 401);
    // Causes that are not empty expect the no-answer prefix, and empty ones expect the exact
    // refusal text: kMemberWrong on the member step and UserText on the user step.
    const std::vector<TCase> cases = {
        {"dropped", TFakeAnswer::Dropped(), "verbinding verbroken", ""},
        {"time-out", slow, "Time-out", ""},
        {"gateway page 502", TFakeAnswer::Text("<html><body><h1>502 Bad Gateway</h1></body></html>", 502, "text/html"),
         "HTTP 502", ""},
        {"gateway 503", TFakeAnswer::Text("<html>Service Unavailable</html>", 503, "text/html"), "HTTP 503", ""},
        {"refused by the back end", refusal, "", "De gebruikers gegevens zijn niet correct."},
        {"refused with a bare 401", TFakeAnswer::Text("", 401), "", "De gebruikers gegevens zijn niet correct."},
    };
    // The demo venue's own handlers are saved so each case can restore a working back end after
    // the failure.
    const TFakeHandler memberRoute = backend.RouteFor("GET", "/Loginmember");
    const TFakeHandler accountRoute = backend.RouteFor("GET", "/LoginAccount");
    // Chooses its check by whether the case names a cause: a no-answer text with the cause in it,
    // or the exact refusal text.
    const auto expectNamed = [](const QString& shown, const TCase& c, const QString& refusedText) {
        if (*c.Cause) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Geen antwoord van de server: de login gegevens zijn niet gecontroleerd.")))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.Cause))) << shown.toStdString();
            // A missing answer must not read as a refusal of the credentials.
            EXPECT_FALSE(shown.contains(QStringLiteral("niet correct"))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, refusedText);
        }
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}, {"UserName", "kassa"}});
        // The stored credentials are complete, so opening the form sends the member login, which
        // meets this case's answer.
        backend.On("GET", "/Loginmember", c.Answer);
        // The delayed answer needs a read timeout below its 5000 ms; the value is set back to
        // 30000 at the end of the case.
        dm->RESTClientMain->ReadTimeout = 2000;
        OpenLogin();

        // Member step: the strip names what happened, the form stays where it was.
        ASSERT_TRUE(WaitFor([this] { return login->LayoutError->isVisible() && !login->BusyMaskVisible(); }));
        // On the member step, a refusal of any kind shows the organisation text.
        expectNamed(login->lblError->text(), c, kMemberWrong);
        EXPECT_TRUE(login->MemberPageActive());
        EXPECT_TRUE(login->TabControlLogin->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), login->tbMemberPw);

        // The back end answers again; the member logs in, and the user step meets the same answer.
        backend.On("GET", "/Loginmember", memberRoute);
        // The fields still hold the stored credentials, so the retry logs the member in against
        // the restored route.
        QTest::mouseClick(login->btnMemberLogin, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] { return login->UserPageActive() && !login->BusyMaskVisible(); }));
        // Only now does /LoginAccount get the case's answer, so the member step above stays
        // unaffected.
        backend.On("GET", "/LoginAccount", c.Answer);
        // The stored user name is already in its box, so only the password is typed.
        QTest::keyClicks(login->tbUserPw, QStringLiteral("kassa123"));
        QTest::mouseClick(login->btnLoginUser, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] { return login->LayoutError->isVisible() && !login->BusyMaskVisible(); }));
        expectNamed(login->lblError->text(), c, QString::fromUtf8(c.UserText));
        EXPECT_TRUE(login->UserPageActive());
        EXPECT_EQ(QApplication::focusWidget(), login->tbUserPw);
        // No failing answer on either step may send the login message.
        EXPECT_EQ(loginMessages, 0);

        // The account route is restored before the next case, whose member retry also depends on
        // the demo venue answering.
        backend.On("GET", "/LoginAccount", accountRoute);
        TformLogin::ApplicationTerminator = nullptr;   // this close is not under test
        delete login.data();
        TformLogin::ApplicationTerminator = [this] { ++terminated; };
        // Restores the longer timeout so that the next case's retries are not cut off early.
        dm->RESTClientMain->ReadTimeout = 30000;
    }
}

// A member login answer whose desk list is empty leaves the desk combo with nothing chosen.
TEST_F(LoginForm, NoSalesDeskFocusesTheDeskList)
{
    // A member without desks leaves nothing chosen.
    backend.On("GET", "/Loginmember", [](const TFakeRequest&) {
        // The token is needed for a member login answer the form accepts; the empty tilloras array
        // is the point of this case.
        return TFakeAnswer::Json(R"({"clientMemberEnt": {"Name": "Leeg", "Token": "t0k3n"}, "tilloras": []})");
    });
    SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}, {"UserName", "kassa"}});
    OpenLogin();
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    // An index of -1 means no desk is chosen, even though a user name is stored.
    EXPECT_EQ(login->cmbTillora->currentIndex(), -1);
    // The focus goes to the missing desk and not to the password box that a stored user name would
    // otherwise get.
    EXPECT_EQ(QApplication::focusWidget(), login->cmbTillora);
}

// A full login by keyboard sends one login message, deletes the form, and calls no terminator.
TEST_F(LoginForm, SuccessSendsTheLoginMessageClosesAndDoesNotQuit)
{
    SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}});
    OpenLogin();
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    // Index 1 is the desk that the checks below expect: TilloraId 2 and the name "Kassa Foyer".
    login->cmbTillora->setCurrentIndex(1);
    QTest::keyClicks(login->tbUserName, QStringLiteral("kassa"));
    QTest::keyClicks(login->tbUserPw, QStringLiteral("kassa123"));
    QTest::keyClick(login->tbUserPw, Qt::Key_Return);
    // The message arrives before the form goes away; the QPointer becomes null when the form is
    // deleted.
    ASSERT_TRUE(WaitFor([this] { return loginMessages == 1; }));
    ASSERT_TRUE(WaitFor([this] { return !login; }));
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(loginMessages, 1);
    // The last request is the account login, which carries the chosen desk's id in its header.
    EXPECT_EQ(backend.LastRequest().Header("TilloraId"), "2");
    // The owner's mask over the main window is hidden once the login has succeeded.
    EXPECT_TRUE(owner->Mask->isHidden());
    // The user name and the desk are stored for the next start.
    EXPECT_EQ(StoredSetting(QStringLiteral("UserName")), QStringLiteral("kassa"));
    EXPECT_EQ(StoredSetting(QStringLiteral("UserTillora")), QStringLiteral("Kassa Foyer"));
}

// Three ways of closing before a login must each reach the terminator.
TEST_F(LoginForm, ClosingBeforeTheLoginQuitsTheApplication)
{
    // way 0 is the close button, way 1 is Escape, and way 2 is Alt+F4.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        terminated = 0;
        OpenLogin();
        ASSERT_TRUE(WaitForMemberStep());
        if (way == 0)
            QTest::mouseClick(login->btnClose, Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(login, Qt::Key_Escape);
        else
            QTest::keyClick(login, Qt::Key_F4, Qt::AltModifier);
        // The check asks only for at least one terminator call, since the counter is reset at the
        // start of each round.
        EXPECT_GE(terminated, 1);
        // The terminator only counts, so the form still exists and is deleted here before the next
        // round.
        delete login.data();
    }
}

// Deleting a form that never left the member step must also remove its unshown user page, desk
// list and error strip.
TEST_F(LoginForm, AFormThatGoesOnTheMemberStepTakesItsUserStepAndErrorStripAlong)
{
    // Counted before the form exists, so an equal count after the delete means no widget of the
    // form is left over.
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    OpenLogin();
    ASSERT_TRUE(WaitForMemberStep());
    ASSERT_FALSE(login->UserPageActive());
    // These QPointers become null when their widgets are destroyed, which shows that each one was
    // owned by the form.
    const QPointer<QWidget> userPage = login->TabItemUserLogin;
    const QPointer<QLineEdit> userName = login->tbUserName;
    const QPointer<QComboBox> desks = login->cmbTillora;
    const QPointer<QFrame> errorStrip = login->LayoutError;
    delete login.data();
    EXPECT_TRUE(userPage.isNull());
    EXPECT_TRUE(userName.isNull());
    EXPECT_TRUE(desks.isNull());
    EXPECT_TRUE(errorStrip.isNull());
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
    // The settings and the desk list change afterwards; nothing of the form that went is called.
    SetSettings({{"UserName", "kassa"}, {"MemberName", "demo"}});
    dm->TableTilloras->Close();
    dm->TableTilloras->Open();
    // This final check shows only that the save went through after the form was gone.
    EXPECT_EQ(helper->TableSettings.FieldByName(QStringLiteral("UserName")).AsString(), QStringLiteral("kassa"));
}

// "Niet deze member?" asks first, and only after Yes does it clear the member name, member
// password, user name and desk.
TEST_F(LoginForm, NotThisMemberClearsTheFourStoredFieldsAfterOk)
{
    SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}, {"UserName", "kassa"}, {"UserTillora", "Kassa Hal"}});
    OpenLogin();
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    QTest::mouseClick(login->btnNotThisMember, Qt::LeftButton);
    // The question dialog opens during the click itself, so it is looked up without any wait.
    TSimpleTextDialog* question = MessageDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->MemoText->toPlainText(), QStringLiteral("Heeft u de login gegevens van de andere member bij de hand?"));
    // Nothing is forgotten before the OK.
    EXPECT_EQ(StoredSetting(QStringLiteral("MemberName")), QStringLiteral("demo"));
    // Yes is the OK; the four stored fields are cleared only after it.
    QTest::mouseClick(question->btnYes, Qt::LeftButton);
    // Each field is reread from the file and must be empty.
    for (const char* field : {"MemberName", "MemberPassword", "UserName", "UserTillora"})
        EXPECT_EQ(StoredSetting(QString::fromLatin1(field)), QString()) << field;
    EXPECT_TRUE(login->MemberPageActive());
    EXPECT_TRUE(login->tbMemberLoginName->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), login->tbMemberLoginName);
    // The desk table is closed, because its desks belonged to the member that was just forgotten.
    EXPECT_FALSE(dm->TableTilloras->Active());
}

// TUpdateMessage's flag shows or hides the notice and its text fills it; the checks follow each
// Send directly, with no event processing in between.
TEST_F(LoginForm, TheUpdateNoticeFollowsTheUpdateMessage)
{
    OpenLogin();
    EXPECT_FALSE(login->lblNewVersion->isVisible());
    TMsg::Send(TUpdateMessage{true, QStringLiteral("Controleren voor een nieuwe update")});
    EXPECT_TRUE(login->lblNewVersion->isVisible());
    EXPECT_EQ(login->lblNewVersion->text(), QStringLiteral("Controleren voor een nieuwe update"));
    TMsg::Send(TUpdateMessage{false, QString()});
    EXPECT_FALSE(login->lblNewVersion->isVisible());
}

// The failure text is long, so its label must fit inside the form, beside the server link, and
// show the text without cutting it off.
TEST_F(LoginForm, AFailedUpdateCheckReadsWholeBesideTheServerLink)
{
    OpenLogin();
    TMsg::Send(TUpdateMessage{true, QStringLiteral("Controleren op een nieuwe update is mislukt.")});
    // Lets the layout react to the newly shown notice before any geometry is read.
    QCoreApplication::processEvents();
    QLabel* notice = login->lblNewVersion;
    ASSERT_TRUE(notice->isVisible());
    // Inside the form, beside the link, and on as many lines as its text needs.
    const QRect inForm(notice->mapTo(login, QPoint(0, 0)), notice->size());
    EXPECT_TRUE(login->rect().contains(inForm));
    EXPECT_FALSE(notice->geometry().intersects(login->lblChangeServerConnection->geometry()));
    // With word wrap, this is the height the text needs at the label's width; without it, the
    // width of the text on one line.
    const int needed = notice->wordWrap() ? notice->heightForWidth(notice->width())
                                          : notice->fontMetrics().horizontalAdvance(notice->text());
    // The needed size is compared with the label's height or with its content width, whichever
    // matches the case above.
    EXPECT_LE(needed, notice->wordWrap() ? notice->height() : notice->contentsRect().width()) << notice->width();
    // Applies each style book to the whole application and takes a shot in each theme.
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        QCoreApplication::processEvents();
        E2eShot(QStringLiteral("login-update-failed"), login);
    }
}

// ---------------------------------------------------------------------------------- server dialog

TEST_F(LoginForm, ServerDialogWithoutLocalServersOffersNoChoice)
{
    // With UseLAN off, the dialog shows its no-connection page, and there is no OK button to
    // confirm a choice.
    SetSettings({{"UseLAN", false}});
    auto* dialog = TFormBase::ChildForm<TfrmServerConnection>(owner);
    dialog->show();
    EXPECT_EQ(dialog->TabControlMain->currentWidget(), dialog->TabItemHasNoConnection);
    EXPECT_FALSE(dialog->btnYes->isVisible());
    dialog->Close();
}

// Blank server slots are skipped, the current entry is found by address, and OK writes the chosen
// slot's address.
TEST_F(LoginForm, ServerDialogListsTheSlotsAndSavesTheChosenOne)
{
    // Slot 2 is blank: the entries are slots 1 and 3, and choosing the second means slot 3.
    SetSettings({{"UseLAN", true}, {"LAN_SERVER_SELECTED", " 10.0.0.3 "}, {"LAN_SERVER_NAME_1", "Server Hal"},
                 {"LAN_SERVER_ADDRESS_1", "127.0.0.1:8443"}, {"LAN_SERVER_NAME_3", "Server Kantoor"},
                 {"LAN_SERVER_ADDRESS_3", "10.0.0.3"}});
    auto* dialog = TFormBase::ChildForm<TfrmServerConnection>(owner);
    dialog->show();
    EXPECT_EQ(dialog->TabControlMain->currentWidget(), dialog->TabItemHasConnection);
    EXPECT_TRUE(dialog->btnYes->isVisible());
    // Slot 2 is blank and left out, so there are two entries.
    ASSERT_EQ(dialog->cmbLanSelection->count(), 2);
    EXPECT_EQ(dialog->cmbLanSelection->itemText(0), QStringLiteral("Server Hal (127.0.0.1:8443)"));
    EXPECT_EQ(dialog->cmbLanSelection->itemText(1), QStringLiteral("Server Kantoor (10.0.0.3)"));
    EXPECT_EQ(dialog->cmbLanSelection->currentIndex(), 1);
    EXPECT_FALSE(dialog->SwitchInternetIsOn->isChecked());
    EXPECT_TRUE(dialog->cmbLanSelection->isEnabled());
    // Turning on the Internet switch disables the LAN list, and turning it off enables the list
    // again.
    dialog->SwitchInternetIsOn->setChecked(true);
    EXPECT_FALSE(dialog->cmbLanSelection->isEnabled());
    dialog->SwitchInternetIsOn->setChecked(false);

    // Index 0 maps back to slot 1, so its address is what gets saved.
    dialog->cmbLanSelection->setCurrentIndex(0);
    QTest::mouseClick(dialog->btnYes, Qt::LeftButton);
    EXPECT_EQ(StoredSetting(QStringLiteral("LAN_SERVER_SELECTED")), QStringLiteral("127.0.0.1:8443"));
    EXPECT_TRUE(helper->TableSettings.FieldByName(QStringLiteral("UseLAN")).AsBoolean());
}

// Choosing another server and pressing OK points the REST client at it, saves the choice, and logs
// the member in there.
TEST_F(LoginForm, ServerDialogOkSwitchesTheServerAndLogsInAgain)
{
    // A second fake back end with the same demo venue on its own port.
    TFakeBackend other;
    InstallDemoVenue(other);
    ASSERT_TRUE(other.Start());
    // The fixture already selected the first back end, which is slot 1, so the list opens at index
    // 0.
    SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}, {"LAN_SERVER_NAME_1", "Zaal A"},
                 {"LAN_SERVER_ADDRESS_1", LanAddress(backend)}, {"LAN_SERVER_NAME_2", "Zaal B"},
                 {"LAN_SERVER_ADDRESS_2", LanAddress(other)}});
    OpenLogin();
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    EXPECT_EQ(CountRequests("/Loginmember"), 1);

    // Calls the link's click handler directly rather than clicking the label.
    login->lblChangeServerConnectionClick();
    auto* dialog = login->findChild<TfrmServerConnection*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->cmbLanSelection->count(), 2);
    EXPECT_EQ(dialog->cmbLanSelection->currentIndex(), 0);
    dialog->cmbLanSelection->setCurrentIndex(1);
    QTest::mouseClick(dialog->btnYes, Qt::LeftButton);

    // The new login must reach the other back end and bring the form back to the user step.
    ASSERT_TRUE(WaitFor([&] { return other.RequestCount() >= 1 && login->UserPageActive() && !login->BusyMaskVisible(); }));
    EXPECT_EQ(other.Requests().front().Path, "/Loginmember");
    // The first back end still has only the request from opening, so the new login went to the
    // other back end alone.
    EXPECT_EQ(CountRequests("/Loginmember"), 1);
    EXPECT_EQ(dm->RESTClientMain->BaseURL, QStringLiteral("https://") + LanAddress(other));
    EXPECT_EQ(StoredSetting(QStringLiteral("LAN_SERVER_SELECTED")), LanAddress(other));
}

// ---------------------------------------------------------------------------------- screenshots

TEST_F(LoginForm, ScreenshotsOfBothStepsInBothThemes)
{
    // Screenshots go to TILLORA_SCREENSHOT_DIR, or to a folder next to the executable when the
    // variable is not set.
    const QString dir = qEnvironmentVariable("TILLORA_SCREENSHOT_DIR",
                                             QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    QDir().mkpath(dir);
    // Keeps the user-step image of each theme so the two can be compared at the end.
    QImage shots[2];
    int i = 0;
    // Dark first and light second; i counts the shots taken.
    for (const QString book : {QStringLiteral("sbDarkWaikawa"), QStringLiteral("sbLightWaikawa")}) {
        SCOPED_TRACE(book.toStdString());
        // The provider and the UserChosenTheme setting both name this round's style book.
        TStyles::ChosenThemeProvider = [book] { return book; };
        // An empty member password keeps the form on the member step without a request, and the
        // click below then fills the strip.
        SetSettings({{"UserChosenTheme", book}, {"MemberName", "demo"}, {"MemberPassword", ""},
                     {"LAN_SERVER_NAME_1", "Server Hal"}, {"LAN_SERVER_ADDRESS_1", LanAddress(backend)},
                     {"LAN_SERVER_NAME_2", "Server Kantoor"}, {"LAN_SERVER_ADDRESS_2", "192.168.10.20"}});
        OpenLogin();
        ASSERT_TRUE(WaitForMemberStep());
        QTest::qWait(50);
        EXPECT_TRUE(owner->grab().save(dir + QStringLiteral("/login-member-%1.png").arg(book)));
        // The click fails because the password is empty, which puts the error strip in the second
        // shot.
        QTest::mouseClick(login->btnMemberLogin, Qt::LeftButton);   // the error strip
        QTest::qWait(20);
        EXPECT_TRUE(owner->grab().save(dir + QStringLiteral("/login-member-error-%1.png").arg(book)));
        QTest::keyClicks(login->tbMemberPw, QStringLiteral("geheim"));
        QTest::keyClick(login->tbMemberPw, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
        login->tbUserName->selectAll();
        QTest::keyClicks(login->tbUserName, QStringLiteral("kassa"));
        QTest::qWait(50);
        // Only the user-step image is kept; i moves on after it is saved.
        shots[i] = owner->grab().toImage();
        EXPECT_TRUE(shots[i++].save(dir + QStringLiteral("/login-user-%1.png").arg(book)));
        login->lblChangeServerConnectionClick();
        QTest::qWait(50);
        EXPECT_TRUE(owner->grab().save(dir + QStringLiteral("/server-connection-%1.png").arg(book)));
        TformLogin::ApplicationTerminator = nullptr;
        delete login.data();
        TformLogin::ApplicationTerminator = [this] { ++terminated; };
    }
    // Both theme hooks are reset so that later tests start from the default style.
    TStyles::ChosenThemeProvider = nullptr;
    TStyles::Instance().ApplyStyleBook(QString());
    // The same point in the two 1000x700 user-step images must differ between the dark and the
    // light theme.
    EXPECT_NE(shots[0].pixelColor(20, 300), shots[1].pixelColor(20, 300));
}

// ---------------------------------------------------------------------------------- super user

TEST_F(LoginForm, SuperUserPicksAnotherMemberFromTheList)
{
    // The test starts from a logged-in member and then forgets it, so that the member page is
    // empty for the super user gesture.
    SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}});
    OpenLogin();
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    // "Niet deze member?" followed by Yes returns to an empty member page, with the member list
    // still hidden.
    QTest::mouseClick(login->btnNotThisMember, Qt::LeftButton);
    ASSERT_NE(MessageDialog(), nullptr);
    QTest::mouseClick(MessageDialog()->btnYes, Qt::LeftButton);
    ASSERT_TRUE(login->MemberPageActive());
    EXPECT_FALSE(login->cmbMembers2->isVisible());

    // Double-clicking the member name asks for the members this account may act for.
    QTest::mouseDClick(login->tbMemberLoginName, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return login->cmbMembers2->isVisible(); }));
    // The fixture sets this flag back to false in SetUp and TearDown.
    EXPECT_TRUE(uCommon::UserisSuper);
    EXPECT_EQ(CountRequests("/members"), 1);
    // The list holds two entries; the member to pick is at index 1.
    ASSERT_EQ(login->cmbMembers2->count(), 2);
    EXPECT_EQ(login->cmbMembers2->itemText(1), QStringLiteral("Filmhuis De Lantaarn"));
    EXPECT_TRUE(login->tbMemberLoginName->isEnabled());

    // setCurrentIndex does not emit activated, so the signal is emitted by hand after the popup is
    // closed.
    login->cmbMembers2->hidePopup();
    login->cmbMembers2->setCurrentIndex(1);
    emit login->cmbMembers2->activated(1);
    // Picking a member writes its name into the settings table and the name box, empties the
    // password, and sends no new member login.
    EXPECT_EQ(helper->TableSettings.FieldByName(QStringLiteral("MemberName")).AsString(), QStringLiteral("Filmhuis De Lantaarn"));
    EXPECT_EQ(login->tbMemberLoginName->text(), QStringLiteral("Filmhuis De Lantaarn"));
    EXPECT_TRUE(login->tbMemberPw->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), login->tbMemberPw);
    EXPECT_EQ(CountRequests("/Loginmember"), 1);
}

// A super user's user step comes filled with a fixed user name and the configured password.
TEST_F(LoginForm, SuperUserGetsTheConfiguredPasswordOnTheUserStep)
{
    struct TCase
    {
        const char* Env;
        const char* Expected;
    };
    // The default ships in the program's default configuration file; an installation may change it.
    for (const TCase c : {TCase{"", "4629157083"}, TCase{"7777", "7777"}}) {
        SCOPED_TRACE(c.Expected);
        // Reload rereads the configuration after the variable changes.
        qputenv("TILLORA_SUPERUSER_PASSWORD", c.Env);
        TAppConfig::Reload();
        // Set before opening so that the user step is filled in the super user way.
        uCommon::UserisSuper = true;
        SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}, {"UserName", "kassa"}});
        OpenLogin();
        ASSERT_TRUE(WaitFor([this] { return login->UserPageActive() && !login->BusyMaskVisible(); }));
        // Closes the desk list's popup in case it is open, before the fields are read.
        login->cmbTillora->hidePopup();
        EXPECT_EQ(login->tbUserName->text(), QStringLiteral("Zelkora"));
        EXPECT_EQ(login->tbUserPw->text(), QString::fromLatin1(c.Expected));
        EXPECT_FALSE(login->cmbMembers2->isVisible());
        TformLogin::ApplicationTerminator = nullptr;
        delete login.data();
        TformLogin::ApplicationTerminator = [this] { ++terminated; };
    }
    // Removes the override and rereads the configuration, so that later tests see the default.
    qunsetenv("TILLORA_SUPERUSER_PASSWORD");
    TAppConfig::Reload();
}
