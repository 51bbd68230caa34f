// The event information dialog: the request for the current show and the twenty caption and value
// pairs with the long text, against the fake back end.
#include "core/uCommon.h"
#include "programme/uFormEventInfo.h"
#include "tests/core/SessionFixture.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"

#include <QLabel>
#include <QTest>

namespace {

// Each test gets a fresh, shown host form on top of the session fixture, whose fake back end
// answers the dialog's request.
class EventInfoTest : public TSessionFixture
{
protected:
    void SetUp() override
    {
        TSessionFixture::SetUp();
        host = std::make_unique<TFormBase>();
        host->resize(1000, 900);
        host->show();
        // The host is waited for until it is exposed, so dialogs opened as its children appear in
        // a mapped window.
        QTest::qWaitForWindowExposed(host.get());
    }
    void TearDown() override
    {
        host.reset();
        // The dialog reads CurrentShowId when it asks for the event, and the value is shared, so
        // it goes back to 0 before the next test.
        uCommon::CurrentShowId = 0;
        TSessionFixture::TearDown();
    }
    int Requests() const
    {
        int n = 0;
        // Only /GetEvent requests in the fake back end's log are counted; each match adds 1
        // through the bool-to-int conversion.
        for (const TFakeRequest& r : backend.Requests())
            n += r.Path == "/GetEvent";
        return n;
    }
    // Opens the dialog as the main window does and waits for its answer.
    TFrmEventInfo* Open()
    {
        const int before = Requests();
        auto* dialog = TFormBase::ChildForm<TFrmEventInfo>(host.get());
        dialog->show();
        // Open is done only when exactly one new /GetEvent was sent and the table has its controls
        // enabled again, within 15 seconds. The short wait after it lets queued events run before
        // the labels are read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Requests() == before + 1 && !dialog->TableEventInfo->ControlsDisabled(); }, 15000));
        QTest::qWait(20);
        return dialog;
    }
    std::unique_ptr<TFormBase> host;
};

TEST_F(EventInfoTest, ShowsTheTwentyPairsAndTheLongTextOfTheCurrentShow)
{
    uCommon::CurrentShowId = 4711;
    backend.On("GET", "/GetEvent", TFakeAnswer::Json(R"({"showEvent":{"id":"4711","title":"Hamlet","subTitle":"Een tragedie",
        "genrename":"Toneel","locationname":"Grote zaal","text":"Een lang verhaal <b>zonder</b> opmaak.","performer":"Het Gezelschap",
        "duration":"150","countryOfOrigin":"Engeland","director":"A. Regisseur","lengthPreShow":"10","pause":"20",
        "lengthAfterShow":"5","spokenLanguage":"Nederlands","subtitleLanguage":"Engels","subGenres":"Klassiek",
        "watchAdvice":"12","tijdstart":"2026-03-05T20:00:00","tijdEind":"2026-03-05T22:30:00",
        "tijdDeurOpen":"2026-03-05T19:30:00","TijdDeurGesloten":"2026-03-05T20:05:00",
        "datumOpvoering":"2026-03-05T20:00:00","datumVoorverkoop":"2025-12-01T10:00:00"}})"));
    TFrmEventInfo* dialog = Open();
    EXPECT_EQ(backend.LastRequest().Header("showId"), "4711");
    EXPECT_EQ(dialog->windowTitle(), "Algemene informatie");
    EXPECT_TRUE(dialog->btnNo->isHidden());
    // Dates come out as day-month-year and times as hours:minutes. V/P/N joins lengthPreShow,
    // pause and lengthAfterShow with " / ", so 10, 20 and 5 give "10 / 20 / 5".
    const std::vector<std::pair<QString, QString>> expected = {
        {"Titel:", "Hamlet"}, {"Subtitel:", "Een tragedie"}, {"Datum:", "05-03-2026"}, {"Datum voorverkoop:", "01-12-2025"},
        {"Start:", "20:00"}, {"Eind:", "22:30"}, {"Open:", "19:30"}, {"Gesloten:", "20:05"}, {"Locatie:", "Grote zaal"},
        {"V/P/N:", "10 / 20 / 5"}, {"Kijkwijzer:", "12"}, {"Genre:", "Toneel"}, {"SubGenres:", "Klassiek"},
        {"Regisseur:", "A. Regisseur"}, {"Uitvoerder:", "Het Gezelschap"}, {"Duur:", "150"},
        {"Land herkomst:", "Engeland"}, {"Pauze:", "20"}, {"Gesproken:", "Nederlands"}, {"Ondertitels:", "Engels"}};
    for (const auto& [caption, value] : expected) {
        QLabel* label = dialog->ValueFor(caption);
        // ValueFor gives null for a caption it does not know; the assert stops the loop before any
        // text is read from a null label.
        ASSERT_NE(label, nullptr) << caption.toStdString();
        EXPECT_EQ(label->text().toStdString(), value.toStdString()) << caption.toStdString();
    }
    EXPECT_EQ(dialog->lblText->text(), "Een lang verhaal <b>zonder</b> opmaak.");
    // The markup in the long text stays literal because the label uses plain text format, not rich
    // text.
    EXPECT_EQ(dialog->lblText->textFormat(), Qt::PlainText);
    dialog->btnYesClick();
    // Yes closes the dialog; the wait passes once no TFrmEventInfo is left among the host's
    // children.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->findChildren<TFrmEventInfo*>().isEmpty(); }, 5000));
}

TEST_F(EventInfoTest, NoCurrentShowSendsZeroAndEmptyLengthsKeepTheSeparators)
{
    uCommon::CurrentShowId = 0;
    backend.On("GET", "/GetEvent", TFakeAnswer::Json(R"({"showEvent":{"id":"0","title":""}})"));
    TFrmEventInfo* dialog = Open();
    EXPECT_EQ(backend.LastRequest().Header("showId"), "0");
    // An answer without the three lengths still joins three empty values, so only the separators "
    // /  / " remain.
    EXPECT_EQ(dialog->ValueFor("V/P/N:")->text(), " /  / ");
    EXPECT_EQ(dialog->ValueFor("Open:")->text(), "");
    dialog->close();

    // An error answer leaves every value empty.
    backend.On("GET", "/GetEvent", TFakeAnswer::Json(R"({"notification":2,"message":"Onbekend event"})", 404));
    dialog = Open();
    EXPECT_EQ(dialog->ValueFor("Titel:")->text(), "");
    // Unlike the empty answer above, V/P/N has no separators here either.
    EXPECT_EQ(dialog->ValueFor("V/P/N:")->text(), "");
}

TEST_F(EventInfoTest, TheDemoVenueDescribesItsShows)
{
    ASSERT_EQ(LoginMember(), std::optional<bool>(true));
    // The id follows today's date: the day count from the fixed start date to today, times ten,
    // plus two. A count of 100 gives 1002.
    uCommon::CurrentShowId = static_cast<int>(QDate(2020, 1, 1).daysTo(QDate::currentDate())) * 10 + 2;
    TFrmEventInfo* dialog = Open();
    EXPECT_EQ(dialog->ValueFor("Titel:")->text(), "Het Zwanenmeer");
    EXPECT_EQ(dialog->ValueFor("Locatie:")->text(), "Grote Zaal");
    EXPECT_EQ(dialog->ValueFor("Start:")->text(), "20:00");
    EXPECT_EQ(dialog->ValueFor("Open:")->text(), "19:30");
    EXPECT_EQ(dialog->ValueFor("V/P/N:")->text(), "10 / 20 / 5");
}

} // namespace
