// What the cashier sees of notifications and request results, the error lines that are mailed, and
// pictures of the main window after a session start in both style books.
#include "tests/shell/MainWindowFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/ErrorMail.h"
#include "core/Messages.h"
#include "core/uTranslatorHelp.h"
#include "ui/Styles.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

using MainWindowNotify = TMainWindowFixture;

// Colours as 32-bit ARGB values, the form in which NotifyTextColor and NotifyBackColor return them
// and the form the cases compare against.
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;
constexpr quint32 kRed = 0xFFFF0000;
constexpr quint32 kOrange = 0xFFFFA500;

// The style book is process-wide through the TStyles singleton. For that reason, every test here
// that switches books ends by applying sbDarkWaikawa again.
void UseStyleBook(const char* name)
{
    TStyles::Instance().ApplyStyleBook(QLatin1String(name));
}

} // namespace

TEST_F(MainWindowNotify, EachTypeShowsAsPopupOrInTheStripInItsColours)
{
    struct Case
    {
        const char* Name;
        TNotificationType Type;
        const char* Book;
        bool Popup;
        bool ErrorFrame;
        quint32 Text;
        quint32 Back;
    };
    using T = TNotificationType;
    const Case cases[] = {
        {"information, dark", T::Information, "sbDarkWaikawa", false, false, kWhite, 0},
        {"information, light", T::Information, "sbLightWaikawa", false, false, kBlack, 0},
        {"warning", T::Warning, "sbLightWaikawa", false, false, kOrange, 0},
        {"error", T::Error, "sbDarkWaikawa", false, false, kWhite, kRed},
        {"severe", T::Severe, "sbDarkWaikawa", false, false, kWhite, 0},
        {"confirmation", T::Confirmation, "sbDarkWaikawa", false, false, kWhite, 0},
        {"error popup", T::ErrorPopup, "sbDarkWaikawa", true, true, 0, 0},
        {"critical", T::Critical, "sbDarkWaikawa", true, true, 0, 0},
        {"information popup", T::InformationPopUp, "sbDarkWaikawa", true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UseStyleBook(c.Book);
        // Each case starts with the strip hidden and the label empty. That lets a popup case prove
        // the strip was left alone, and a strip case prove that it showed.
        w->RectNotifyTitleContainer->hide();
        w->lblNotifyTitle->clear();
        Helpers::PushStandardNotification(QStringLiteral("Stoelen vrijgegeven"), c.Type);
        const QList<TSimpleTextDialog*> popups = Messages();
        // Popup types open one message dialog carrying the text, with an error frame only for
        // ErrorPopup and Critical. The dialog is closed before the next case, so Messages() starts
        // from zero again.
        if (c.Popup) {
            ASSERT_EQ(popups.size(), 1);
            EXPECT_EQ(popups[0]->MemoText->toPlainText(), QStringLiteral("Stoelen vrijgegeven"));
            EXPECT_EQ(popups[0]->ErrorFrame(), c.ErrorFrame);
            EXPECT_TRUE(w->lblNotifyTitle->text().isEmpty());
            CloseMessages();
            continue;
        }
        EXPECT_TRUE(popups.isEmpty());
        EXPECT_FALSE(w->LayoutNotifyContainer->isHidden());
        EXPECT_FALSE(w->RectNotifyTitleContainer->isHidden());
        // Strip texts gain a closing full stop: "Stoelen vrijgegeven" shows as "Stoelen
        // vrijgegeven.".
        EXPECT_EQ(w->lblNotifyTitle->text(), QStringLiteral("Stoelen vrijgegeven."));
        // The text colour follows the type and the book. Information is white in the dark book and
        // black in the light one, warning is orange, and error is white on a red back.
        EXPECT_EQ(w->NotifyTextColor(), c.Text);
        EXPECT_EQ(w->NotifyBackColor(), c.Back);
    }
    UseStyleBook("sbDarkWaikawa");
}

TEST_F(MainWindowNotify, TheStripShowsOneLineReplacesTheShownItemAndSlidesOutAfterItsDelay)
{
    // The line break is replaced by a single space and the trailing blanks are trimmed before the
    // full stop is added. The result reads "Eerste regel tweede regel.".
    TNotificationItem two{QStringLiteral("Eerste regel\r\ntweede regel  "), TNotificationType::Warning, kOrange, 0};
    TMsg::Send(two);
    EXPECT_EQ(w->lblNotifyTitle->text(), QStringLiteral("Eerste regel tweede regel."));
    EXPECT_TRUE(w->TimerNotify->isActive());
    // The hide timer is armed with the shortened NotifyHideMs that SetUp placed in MainTimings.
    EXPECT_EQ(w->TimerNotify->interval(), TfrmMain::MainTimings.NotifyHideMs);

    // A second item while the first slides in takes its place; the strip stays until the timer fires.
    QTest::qWait(10);
    TMsg::Send(TNotificationItem{QStringLiteral("Klaar."), TNotificationType::Error, kWhite, kRed});
    EXPECT_EQ(w->lblNotifyTitle->text(), QStringLiteral("Klaar."));
    EXPECT_EQ(w->NotifyBackColor(), kRed);
    // This waits past the slide plus a margin. The strip must still be up, because only the hide
    // timer takes it away.
    QTest::qWait(TfrmMain::MainTimings.NotifySlideMs + 60);
    EXPECT_FALSE(w->RectNotifyTitleContainer->isHidden());
    EXPECT_GE(w->NotifyLabelMargin(), 0);   // at rest inside the strip

    // The timer then slides the label out and hides the container. A negative margin means the
    // label has left the strip.
    ASSERT_TRUE(FakeWaitUntil([&] { return w->RectNotifyTitleContainer->isHidden(); }, std::chrono::seconds(3)));
    EXPECT_LT(w->NotifyLabelMargin(), 0);
    EXPECT_FALSE(w->TimerNotify->isActive());
}

TEST_F(MainWindowNotify, ANotificationWithoutTextShowsNoStrip)
{
    struct Case
    {
        const char* Name;
        std::function<void()> Send;
    };
    const Case cases[] = {
        // The standard routine cuts the full stop off a text that is nothing else; only an error still shows.
        {"a lone full stop", [] { Helpers::PushStandardNotification(QStringLiteral("."), TNotificationType::Information); }},
        {"an empty error", [] { TMsg::Send(TNotificationItem{QString(), TNotificationType::Error, kWhite, kRed}); }},
        {"line breaks and blanks", [] {
             // Blanks and a line break trim down to nothing, so even an error of this text shows
             // no strip.
             TMsg::Send(TNotificationItem{QStringLiteral(" \r\n "), TNotificationType::Error, kWhite, kRed});
         }},
        {"dots", [] { TMsg::Send(TNotificationItem{QStringLiteral(" .. "), TNotificationType::Information, kWhite, 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The container, label and timer are reset before each send, so that every expectation
        // proves nothing was shown or started.
        w->LayoutNotifyContainer->hide();
        w->lblNotifyTitle->clear();
        w->TimerNotify->stop();
        c.Send();
        EXPECT_TRUE(w->LayoutNotifyContainer->isHidden());
        EXPECT_TRUE(w->lblNotifyTitle->text().isEmpty()) << w->lblNotifyTitle->text().toStdString();
        EXPECT_FALSE(w->TimerNotify->isActive());
    }
    // A text still shows.
    Helpers::PushStandardNotification(QStringLiteral("Klaar."), TNotificationType::Error);
    EXPECT_FALSE(w->LayoutNotifyContainer->isHidden());
    EXPECT_EQ(w->lblNotifyTitle->text(), QStringLiteral("Klaar."));
    // An error of a lone full stop says that something went wrong.
    Helpers::PushStandardNotification(QStringLiteral("."), TNotificationType::Error);
    // An error whose text is only a full stop is replaced by the generic error sentence instead of
    // being dropped.
    EXPECT_EQ(w->lblNotifyTitle->text(), QStringLiteral("Er heeft een fout plaatsgevonden. Controleer de bestelling."));
}

TEST_F(MainWindowNotify, OverALanServerGiftCardServiceComplaintsAreLeftOut)
{
    for (const bool lan : {true, false}) {
        SCOPED_TRACE(lan ? "LAN" : "internet");
        // UseLAN is written through the settings table's edit–post cycle, the same way the other
        // tests change settings.
        dmHelper->TableSettings.Edit();
        dmHelper->TableSettings.FieldByName(QStringLiteral("UseLAN")).SetAsBoolean(lan);
        dmHelper->TableSettings.Post();
        w->lblNotifyTitle->clear();
        Helpers::PushStandardNotification(QStringLiteral("Fout in SharedLogic.GiftCards: geen verbinding"),
                                          TNotificationType::Warning);
        // The gift-card warning is dropped only when UseLAN is set; over the internet it reaches
        // the strip.
        EXPECT_EQ(w->lblNotifyTitle->text().isEmpty(), lan);
    }
}

TEST_F(MainWindowNotify, EveryResultIsShownCentrally)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    struct Case
    {
        const char* Name;
        int Status;
        const char* Message;
        const char* Confirmation;
        TNotificationType Type;
        QStringList Shown;   // texts of the notifications, in order
    };
    using T = TNotificationType;
    const Case cases[] = {
        {"401 with the back end's text", 401, "Unauthorized", "", T::ErrorPopup,
         {QStringLiteral("De login gegevens zijn niet correct")}},
        {"cancelled or unreadable", -1, "Operation canceled", "", T::Critical,
         {QStringLiteral("Een algemene verbindingsprobleem heeft zich voorgedaan. Response code: -1")}},
        {"plain success", 200, "", "", T::Information, {}},
        {"error without text", 500, "", "", T::Error,
         {QStringLiteral("Er heeft een fout plaatsgevonden. Controleer de bestelling")}},
        {"success with confirmation", 200, "Opgeslagen", "Bestelling 12 is bevestigd", T::Information,
         {QStringLiteral("Opgeslagen"), QStringLiteral("Bestelling 12 is bevestigd")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList shown;
        QList<TNotificationType> types;
        // Records every notification the result handler pushes. The subscription is removed right
        // after Send, so the checks rely on Send delivering before it returns.
        const int id = TMsg::Subscribe<TNotificationItem>([&](const TNotificationItem& item) {
            shown << item.msg;
            types << item.NotificationType;
        });
        TServerResult result;
        result.StatusCode = c.Status;
        result.Message = QString::fromUtf8(c.Message);
        result.ConfirmationMessage = QString::fromUtf8(c.Confirmation);
        result.SetNotificationType(c.Type);
        TMsg::Send(result);
        TMsg::UnSubscribe<TNotificationItem>(id);
        // Traced per case: a 401 becomes the login-details text; -1 becomes the general connection
        // text with its response code; a bare 200 pushes nothing; a 500 without text gets the
        // generic error; and a confirmation adds a second item.
        EXPECT_EQ(shown, c.Shown);
        if (!c.Shown.isEmpty())
            EXPECT_EQ(types.first(), c.Type);
        if (c.Shown.size() == 2)
            EXPECT_EQ(types[1], T::InformationPopUp);
        // Popup types leave a dialog open, which would spoil the next case's count and the 401
        // check below.
        CloseMessages();
    }
    // The 401 text reaches the cashier as the error pop-up.
    TServerResult denied;
    denied.StatusCode = 401;
    denied.Message = QStringLiteral("Unauthorized");
    denied.SetNotificationType(T::ErrorPopup);
    TMsg::Send(denied);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0]->MemoText->toPlainText(), QStringLiteral("De login gegevens zijn niet correct"));
    EXPECT_TRUE(Messages()[0]->ErrorFrame());
    CloseMessages();

    // A refused login while the login form asks: the form says so in its own strip, no box besides.
    w->Login();
    ASSERT_FALSE(w->LoginMask->isHidden());
    CloseDialogs();
    TMsg::Send(denied);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(MainWindowNotify, AnErrorLineOfTheRequestLogIsMailedOnceWithoutSecretsAndTheCashierIsTold)
{
    ASSERT_TRUE(StartSession());
    // Mails queued by the session start are allowed to drain first, so that after ClearRequests
    // the only SendMail request is this test's.
    FakeWaitUntil([] { return TErrorMail::PendingCount() == 0; }, std::chrono::seconds(5));
    CloseMessages();
    backend.ClearRequests();

    // Only this log carries true. The mail must contain its failure text without the pw value, and
    // must not include the second, false-flagged log at all.
    TMsg::Send(TRestLog{QStringLiteral("Request: GetOrderDetails failed, status 500; pw: Geheim123"), true});
    TMsg::Send(TRestLog{QStringLiteral("Request: PreLoad ok"), false});
    ASSERT_TRUE(FakeWaitUntil([&] { return !Messages().isEmpty(); }, std::chrono::seconds(5)));
    // Gives the mail request time to reach the fake back end after the message has already shown.
    QTest::qWait(100);

    std::vector<TFakeRequest> mails;
    for (const TFakeRequest& r : backend.Requests())
        if (r.Path == "/SendMail")
            mails.push_back(r);
    ASSERT_EQ(mails.size(), 1u);
    // The mail text is searched in the body and the msgBody header together, so a match in either
    // counts.
    const std::string mail = mails[0].Body + mails[0].Header("msgBody");
    EXPECT_NE(mail.find("GetOrderDetails failed"), std::string::npos);
    EXPECT_EQ(mail.find("Geheim123"), std::string::npos);
    EXPECT_EQ(mail.find("PreLoad ok"), std::string::npos);
    // The cashier gets exactly one message, the translated exception-reporting text, and not the
    // log line itself.
    EXPECT_EQ(MessageTexts(), QStringList{TLangHelper::DoGetText(TLangRes::ExceptionreportingUserMessage)});
    CloseMessages();

    // A refusal because a request was busy is mailed, but the cashier is not bothered with it.
    backend.ClearRequests();
    TMsg::Send(TMailAlert{QStringLiteral("Cannot request because request is busy.")});
    // The alert must produce one request at the back end, while no message is opened.
    ASSERT_TRUE(backend.WaitForRequests(1, std::chrono::milliseconds(5000)));
    FakeWaitUntil([] { return TErrorMail::PendingCount() == 0; }, std::chrono::seconds(5));
    QTest::qWait(50);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(MainWindowNotify, ScreenshotsAfterASessionStartInBothStyleBooks)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    for (const char* book : {"sbDarkWaikawa", "sbLightWaikawa"}) {
        SCOPED_TRACE(book);
        dmHelper->TableSettings.Edit();
        // The chosen theme is stored in the settings table, and LoadStyleBook applies whatever
        // that setting holds.
        dmHelper->TableSettings.FieldByName(QStringLiteral("UserChosenTheme")).SetAsString(QLatin1String(book));
        dmHelper->TableSettings.Post();
        w->LoadStyleBook();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Only the first pass starts a session; the second finds the user still logged on.
        if (!dmMain->UserIsLoggedOn)
            ASSERT_TRUE(StartSession());
        CloseDialogs();
        w->TimerNotify->setInterval(60000);   // the strip stays for the picture
        Helpers::PushStandardNotification(QStringLiteral("Welkom bij de kassa"), TNotificationType::Information);
        // The push re-arms the timer with NotifyHideMs. Calling setInterval on a running QTimer
        // restarts it, so this second call is what keeps the strip up for the picture.
        w->TimerNotify->setInterval(60000);
        QTest::qWait(TfrmMain::MainTimings.NotifySlideMs + 80);
        const QImage start = w->grab().toImage();
        ASSERT_FALSE(start.isNull());
        EXPECT_TRUE(start.save(dir + QStringLiteral("/mainwindow-%1.png").arg(QLatin1String(book))));
        // A second picture shows the sale side. The start tab is restored afterwards, so the next
        // book's first picture shows the same view.
        w->ShowRightTicketTab();
        QTest::qWait(30);
        EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/mainwindow-sale-%1.png").arg(QLatin1String(book))));
        w->ShowRightStartTab();
    }
    UseStyleBook("sbDarkWaikawa");
}

// The notices that name a book or say what to do read whole at the window's least size, with the last
// order's number beside the strip: in the strip where it can show them whole, else in a message.
TEST_F(MainWindowNotify, ANoticeReadsWholeAtTheLeastSize)
{
    ASSERT_TRUE(StartSession());
    w->resize(1024, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // An order number beside the strip narrows the room the notices have. It is cleared to 0 at
    // the end of the test.
    w->SetLastOrderLabel(5024);
    QTest::qWait(50);
    struct Case { const char* text; TNotificationType type; };
    const Case cases[] = {
        {"Het kasboek was al bewaard: kasboek 810. Er is niets opnieuw verstuurd.", TNotificationType::Information},
        {"Het vorige kasboek was al bewaard: kasboek 810. Dit kasboek wordt als nieuw kasboek bewaard.",
         TNotificationType::Information},
        {"De bestelling is eerst opnieuw geladen zoals de server haar heeft; er is niets verstuurd. Staat de "
         "seriekorting er nog niet bij, kies dan opnieuw \"Voeg korting toe\".",
         TNotificationType::Warning},
        {"Bestelling 5024 is afgerond zonder deze kaartbetaling: kaart ***7890 is met € 15,00 afgewaardeerd, maar die "
         "betaling staat niet bij de bestelling. Verreken het bedrag in Zelkora en sluit de afwaardering daarna af bij "
         "de betaalwijzen.",
         TNotificationType::Warning},
        {"Stoelen vrijgegeven.", TNotificationType::Information},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        CloseMessages();
        w->TimerNotify->stop();
        w->RectNotifyTitleContainer->hide();
        w->lblNotifyTitle->clear();
        Helpers::PushStandardNotification(text, c.type);
        QTest::qWait(TfrmMain::MainTimings.NotifySlideMs + 60);
        const QList<TSimpleTextDialog*> popups = Messages();
        // A notice that cannot show whole in the strip opens as one message lying entirely inside
        // the window, with the strip label left empty.
        if (!popups.isEmpty()) {
            ASSERT_EQ(popups.size(), 1);
            EXPECT_EQ(popups[0]->MemoText->toPlainText(), text);
            EXPECT_TRUE(w->rect().contains(QRect(popups[0]->mapTo(w, QPoint(0, 0)), popups[0]->size())));
            EXPECT_TRUE(w->lblNotifyTitle->text().isEmpty());
            continue;
        }
        QLabel* label = w->lblNotifyTitle;
        EXPECT_EQ(label->text(), text);
        // No tooltip is needed, because the full text is in the label itself.
        EXPECT_TRUE(w->RectNotifyTitleContainer->toolTip().isEmpty());
        EXPECT_TRUE(w->RectNotifyTitleContainer->rect().contains(label->geometry()));
        // A wrapping label must fit its text height at its width, with one pixel of slack. A
        // single-line label must fit the text's advance in its width.
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height() + 1);
        else
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
    CloseMessages();

    // What the cashier sees at that size, in both themes: a long notice in its message, and a question
    // whose keys carry the words it names.
    Helpers::PushStandardNotification(QString::fromUtf8(cases[3].text), cases[3].type);
    QTest::qWait(TfrmMain::MainTimings.NotifySlideMs + 60);
    E2eShotsInBothThemes(QStringLiteral("notice-whole-1024x600"), w);
    CloseMessages();
    // The question's two keys carry "Wijzigen" and "Niets versturen", the words the question text
    // itself names.
    w->ShowQuestion(QStringLiteral("De vorige boeking is al vastgelegd: bestelling 61022 op Tafel 1.\n\nWat nu is ingevuld "
                                   "wijkt daarvan af. Wilt u die boeking wijzigen naar wat nu is ingevuld?\n\nBij \"Niets "
                                   "versturen\" blijft de vastgelegde boeking zoals ze is."),
                    QString(), [] {}, [] {}, QStringLiteral("Wijzigen"), QStringLiteral("Niets versturen"));
    QTest::qWait(50);
    E2eShotsInBothThemes(QStringLiteral("question-keys-1024x600"), w);
    CloseMessages();
    UseStyleBook("sbDarkWaikawa");
    // Clears the order number, so the label does not remain for later use of this window.
    w->SetLastOrderLabel(0);
}
