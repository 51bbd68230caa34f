// Outside text is data: a name, title, message or card field that holds markup shows as typed in every
// label, and no label reads a file that an "<img src=…>" in it names, not even to measure itself.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/LoginFixture.h"

#include "core/uCommon.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "orders/uFormPaymentTypes.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/uFrameProgramListClassic.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "visitors/uFrameVisitorSummary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <tuple>

#include <sys/resource.h>

namespace {

// What a web shop's customer or a back-end editor may type: an image of endless size and bold text.
const QString kMark = QStringLiteral(R"( <img src="/dev/zero"><b>vet</b>)");

bool HoldsMarkup(const QString& text)
{
    return text.contains(QLatin1String("<img")) || text.contains(QLatin1String("<b>"));
}

// The members of an answer that carry outside text: names, titles, messages and free fields.
bool OutsideMember(const QString& key)
{
    const QString k = key.toLower();
    return k.endsWith(QLatin1String("name")) || k.endsWith(QLatin1String("title")) || k == QLatin1String("organisation")
           || k == QLatin1String("message") || k == QLatin1String("extrainfo") || k == QLatin1String("infix")
           || k == QLatin1String("city") || k == QLatin1String("description");
}

QJsonValue Marked(const QJsonValue& value, const QString& key)
{
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = Marked(it.value(), it.key());
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (auto it = a.begin(); it != a.end(); ++it)
            *it = Marked(*it, key);
        return a;
    }
    if (value.isString() && OutsideMember(key) && !value.toString().trimmed().isEmpty())
        return value.toString() + kMark;
    return value;
}

// A number the kernel keeps for this process: "/proc/self/status" sizes in kB, "/proc/self/io" in bytes.
qint64 ProcNumber(const char* file, const QByteArray& key)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
qint64 PeakResidentMb() { return ProcNumber("/proc/self/status", "VmHWM") / 1024; }
// Bytes read so far, files and sockets alike.
qint64 ReadMb() { return ProcNumber("/proc/self/io", "rchar") / (1024 * 1024); }

// While it lives, the process may take only `extraMb` more address space: a label that reads
// "/dev/zero" (Qt opens a local file an "<img src=…>" names before anything else is asked) then fails
// with std::bad_alloc in the test instead of eating the machine's memory.
class TMemoryCap
{
public:
    explicit TMemoryCap(qint64 extraMb)
    {
        getrlimit(RLIMIT_AS, &fOld);
        const qint64 sizeKb = ProcNumber("/proc/self/status", "VmSize");
        rlimit cap = fOld;
        cap.rlim_cur = rlim_t(sizeKb + extraMb * 1024) * 1024;
        if (sizeKb > 0 && (fOld.rlim_max == RLIM_INFINITY || cap.rlim_cur < fOld.rlim_max))
            setrlimit(RLIMIT_AS, &cap);
    }
    ~TMemoryCap() { setrlimit(RLIMIT_AS, &fOld); }
    TMemoryCap(const TMemoryCap&) = delete;
    TMemoryCap& operator=(const TMemoryCap&) = delete;

private:
    rlimit fOld{};
};

// Pictures of the widget in both themes at the two window sizes (the dark theme stays on).
void Shots(const QString& area, QWidget* widget)
{
    QWidget* top = widget->window();
    const QSize before = top->size();
    for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
        top->resize(size);
        QTest::qWait(200);
        for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
            TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
            QCoreApplication::processEvents();
            E2eShot(QStringLiteral("%1-%2x%3").arg(area).arg(size.width()).arg(size.height()), widget);
        }
    }
    top->resize(before);
}

// The labels that still hold markup are emptied before the window closes: a run of the unmended
// program then reads nothing while it is torn down.
void EmptyMarkupLabels()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QLabel* l : top->findChildren<QLabel*>())
            if (HoldsMarkup(l->text()))
                l->clear();
}

class EndToEndOutsideMarkup : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    bool OpenSession() override
    {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
        return StartSession();
    }
    void SetUp() override
    {
        TEndToEndFixture::SetUp();
        cap = std::make_unique<TMemoryCap>(1536);
    }
    void TearDown() override
    {
        EmptyMarkupLabels();
        if (HasFailure())
            E2eShot(QStringLiteral("outside-markup-failure"), w);
        TSaleFixture::TearDown();
        cap.reset();
    }

    // From now on the back end's answers carry markup in their outside text.
    void MarkTheAnswers(std::initializer_list<const char*> paths = {"/shows", "/TicketTypes", "/ShowStatus", "/GetSeats",
                                                                     "/GetEvent", "/GetOrderDetails", "/GetVisitor",
                                                                     "/GetVisitorsAndOpenOrders", "/GetOrderHistory",
                                                                     "/GetGiftCardInfo"})
    {
        for (const char* path : paths) {
            const TFakeHandler demo = backend.RouteFor("GET", path);
            backend.On("GET", path, [demo](const TFakeRequest& request) {
                TFakeAnswer answer = demo(request);
                const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body));
                if (doc.isObject())
                    answer.Body = QJsonDocument(Marked(doc.object(), {}).toObject()).toJson(QJsonDocument::Compact).toStdString();
                else if (doc.isArray())
                    answer.Body = QJsonDocument(Marked(doc.array(), {}).toArray()).toJson(QJsonDocument::Compact).toStdString();
                return answer;
            });
        }
    }
    // Rows the session already holds get the same treatment.
    static void MarkTable(MemTable* table)
    {
        if (!table || !table->Active())
            return;
        for (int r = 0; r < table->RecordCount(); ++r) {
            table->SetRecNo(r);
            table->Edit();
            for (int f = 0; f < table->FieldCount(); ++f)
                if (OutsideMember(table->FieldDef(f).Name)) {
                    TField field = table->Field(f);
                    if (!field.AsString().trimmed().isEmpty())
                        field.SetAsString(field.AsString() + kMark);
                }
            table->Post();
        }
        table->First();
    }

    // Every label of every window that holds markup, measured as a layout would: it must be plain text
    // and hold the markup as typed. Returns nothing; the names go to `labels`.
    void Walk(const char* where)
    {
        SCOPED_TRACE(where);
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QLabel* l : top->findChildren<QLabel*>()) {
                if (!HoldsMarkup(l->text()))
                    continue;
                l->sizeHint();
                l->minimumSizeHint();
                labels << (l->objectName().isEmpty() ? l->text() : l->objectName());
                EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString() << ": " << l->text().toStdString();
                EXPECT_TRUE(l->text().contains(kMark.trimmed())) << l->objectName().toStdString() << ": " << l->text().toStdString();
            }
        if (w->isVisible())
            w->grab();   // painted too
    }

    TFrameRoommap* Map() const { return w->frameRoommap ? dynamic_cast<TFrameRoommap*>(w->frameRoommap->Widget()) : nullptr; }
    // A sold seat on the room map with a buyer's name, or null.
    TSeat* SeatWithABuyer() const
    {
        for (const auto& s : Map()->SeatMap()->Seats)
            if (s->OrderId > 0)
                return s.get();
        return nullptr;
    }

    // F4, the seated show found through the list's search box and chosen, then F5: its room map.
    ::testing::AssertionResult TheSeatedShowOnTheRoomMap()
    {
        QTest::qWait(200);
        TFrameProgramListClassic* list = nullptr;
        if (auto r = TypeInTheListSearch(QStringLiteral("repetitie"), list); !r)
            return r;
        TTQGrid* grid = list->GridShowList;
        int row = -1;
        if (auto r = Step("the list shows the show", [&] {
                row = -1;
                for (int i = 0; i < grid->Model()->rowCount() && row < 0; ++i)
                    if (grid->Model()->index(i, 4).data().toString().contains(QLatin1String("Open repetitie")))
                        row = i;
                return row >= 0 && Idle();
            });
            !r)
            return r;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->Model()->index(row, 4)).center());
        if (auto r = Step("the show's ticket types", [&] {
                return uCommon::CurrentShowTitle.startsWith(QLatin1String("Open repetitie"))
                       && !::FrameTicketTypes->TicketTypeRows().empty() && Idle();
            });
            !r)
            return r;
        Key(Qt::Key_F5);
        return Step("F5 shows the room map", [&] {
            return w->ActiveLeftTab() == w->TabItemRoommap && Map() && SeatWithABuyer() && Idle();
        });
    }

    QStringList labels;
    std::unique_ptr<TMemoryCap> cap;
};

class OutsideMarkupLogin : public TLoginFixture
{
protected:
    void SetUp() override
    {
        TLoginFixture::SetUp();
        cap = std::make_unique<TMemoryCap>(1536);
    }
    void TearDown() override
    {
        EmptyMarkupLabels();
        TLoginFixture::TearDown();
        cap.reset();
    }
    std::unique_ptr<TMemoryCap> cap;
};

} // namespace

// A ticket type's name sizes its row: the name is laid out as text, never as a page that loads the
// image it names.
TEST(OutsideMarkup, ATicketTypeNamedWithAnImageIsSizedWithoutReadingIt)
{
    TFrameTicketType row;
    const QString name = QStringLiteral(R"(<img src="/dev/zero">)");
    row.lblTitle->setText(name);   // as the ticket types' list fills its rows
    {
        TMemoryCap cap(512);
        row.adjustSize();
        row.lblTitle->sizeHint();
        row.grab();
    }
    EXPECT_EQ(row.lblTitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.lblTitle->text(), name);
}

// The labels the program itself makes are plain text by default; its own markup asks for rich text.
TEST(OutsideMarkup, LabelsArePlainTextUnlessTheyAskForMarkup)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* plain = new QLabel(QStringLiteral("<b>Jansen</b>"), &host);
    auto* elided = new TElidedLabel(QStringLiteral("<i>Jansen</i>"), &host);
    auto* own = new QLabel(&host);
    own->setTextFormat(Qt::RichText);
    own->setText(QStringLiteral("<a href=\"#\">Verander</a>"));
    for (QLabel* l : {plain, static_cast<QLabel*>(elided), own})
        layout->addWidget(l);
    host.sizeHint();   // a layout asks the sizes before anything shows
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(elided->textFormat(), Qt::PlainText);
    EXPECT_EQ(own->textFormat(), Qt::RichText);
}

// A buyer's last name from a web shop shows in the room map's line for the seat under the pointer.
TEST_F(EndToEndOutsideMarkup, ABuyersNameOnTheRoomMapIsSizedWithoutReadingIt)
{
    MarkTheAnswers({"/GetSeats"});
    ASSERT_TRUE(TheSeatedShowOnTheRoomMap());
    TSeat* seat = SeatWithABuyer();
    Map()->DoMouseMove(QPointF(seat->X + 5, seat->Y + 5), false);
    QLabel* line = Map()->lblOrderInfo;
    ASSERT_TRUE(line->text().contains(kMark)) << line->text().toStdString();
    {
        TMemoryCap tighter(512);
        line->sizeHint();
        Map()->grab();
    }
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
}

// Names, titles, messages, card and visitor data with markup, through the areas of the window: every
// label that shows them shows them as typed, none reads the image they name, and the run stays small.
TEST_F(EndToEndOutsideMarkup, EveryLabelShowsOutsideMarkupAsTyped)
{
    const qint64 peakBefore = PeakResidentMb();
    const qint64 readBefore = ReadMb();
    MarkTheAnswers();
    MarkTable(dmMain->TableTimeSlots);
    MarkTable(dmMain->TableLocation);

    // ---- the message strip
    TMsg::Send(TNotificationItem{QStringLiteral("Melding van de server:") + kMark, TNotificationType::Information});
    QTest::qWait(100);
    Walk("the message strip");

    // ---- the programme: list, matrix, schedule
    for (const auto& [key, tab, name] : {std::tuple{Qt::Key_F4, w->TabItemList, "list"},
                                         std::tuple{Qt::Key_F3, w->TabItemMatrix, "matrix"},
                                         std::tuple{Qt::Key_F10, w->TabItemSchedule, "schedule"}}) {
        Key(key);
        ASSERT_TRUE(Step(name, [&] { return w->ActiveLeftTab() == tab && Idle(); }));
        QTest::qWait(200);
        Walk(name);
    }

    // ---- a seated show: its title, ticket types, room map and a buyer's name under the pointer
    ASSERT_TRUE(TheSeatedShowOnTheRoomMap());
    TSeat* seat = SeatWithABuyer();
    Map()->DoMouseMove(QPointF(seat->X + 5, seat->Y + 5), false);
    QTest::qWait(100);
    Walk("the room map");

    // ---- a paid order on two tables, with a card payment
    uCommon::LoadOrder(4001);
    ASSERT_TRUE(Step("the paid order", [&] { return dmMain->TableOrderId() == 4001 && Idle(); }));
    QTest::qWait(200);
    Walk("the order");
    dmMain->ResetTillora(false, false, false);
    w->BindOrderDetailView(-1);

    // ---- payment selection with a card whose remarks hold markup, and a refusal from the back end
    FakeOrder({Currency::FromCents(4000)});
    MemTable* pay = dmMain->TableOrderPaymentTypes;
    if (!pay->Active())
        pay->Open();
    pay->AppendRecord({{QStringLiteral("PaymentTypeId"), 12}, {QStringLiteral("Amount"), QVariant::fromValue(Currency::FromCents(4000))},
                       {QStringLiteral("ExternalTypeId"), 2}, {QStringLiteral("ExternalRef1"), QStringLiteral("6280001234567890")},
                       {QStringLiteral("ExtraInfo"), QStringLiteral("Cadeau") + kMark}, {QStringLiteral("CardIsActivated"), true},
                       {QStringLiteral("ExternalIsOK"), true}});
    w->BindOrderDetailView(-1);
    QTest::mouseClick(w->btnPaymentMore, Qt::LeftButton);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection with the card", [&] {
        return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && payment->LayoutCardTotals->isVisible();
    }));
    ASSERT_TRUE(dmMain->OnOrderPaymentAddedError);
    dmMain->OnOrderPaymentAddedError(QStringLiteral("Kaart geweigerd:") + kMark);
    QTest::qWait(300);
    Walk("payment selection");
    payment->DoCancel();
    ASSERT_TRUE(Step("payment selection closes", [&] { return payment.isNull() && Idle(); }));
    dmMain->ResetTillora(false, false, false);
    w->BindOrderDetailView(-1);

    // ---- a visitor found and shown whole
    QPointer<TfrmSearchVisitorsAndOpenOrders> found;
    ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
    ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
    Walk("the search");
    QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                      found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
    ASSERT_TRUE(Step("the visitor", [&] { return dmMain->GetCurrentVisitorId() > 0 && Idle(); }));
    auto summary = [&] { return w->frmVisitorSummary->Widget()->findChild<TfrmVisitorSummary*>(); };
    ASSERT_TRUE(Step("the summary", [&] { return summary() && !w->PanelVisitorSummary->isHidden(); }));
    if (summary()->VisitorSummaryModus() != TVisitorSummaryModus::vsmFull)
        QTest::mouseClick(summary()->btnOpenMode, Qt::LeftButton);
    ASSERT_TRUE(Step("the summary opens", [&] { return summary()->VisitorSummaryModus() == TVisitorSummaryModus::vsmFull && Idle(); }));
    QTest::qWait(300);
    Walk("the visitor");
    Shots(QStringLiteral("outside-markup-visitor"), w);
    Walk("the visitor at both sizes, in both themes");

    // The places that showed markup as HTML before, among the labels seen.
    labels.removeDuplicates();
    for (const char* name : {"lblNotifyTitle", "lblCurrentShow", "lblTitle", "lblOrderInfo", "lblTableName", "lblMessage",
                             "lblExtraInfo"})
        EXPECT_TRUE(labels.contains(QLatin1String(name))) << name << " not seen; seen: " << labels.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QString& l) {
        return l.endsWith(kMark) && (l.startsWith(QLatin1String("Middag")) || l.contains(QLatin1String("vond")));
    }))
        << "the matrix's time slots; seen: " << labels.join(u'|').toStdString();
    EXPECT_LT(ReadMb() - readBefore, 200);
    EXPECT_LT(PeakResidentMb() - peakBefore, 400);
}

// The back end's refusal of a login shows in the login's error strip as typed.
TEST_F(OutsideMarkupLogin, TheLoginsErrorStripShowsTheBackEndsMessageAsTyped)
{
    const QString message = QStringLiteral("Account geblokkeerd:") + kMark;
    backend.On("GET", "/LoginAccount",
               TFakeAnswer::Json(QJsonDocument(QJsonObject{{"notification", 5}, {"message", message}}).toJson().toStdString(), 400));
    SetSettings({{"MemberName", "demo"}, {"MemberPassword", "geheim"}, {"UserName", "kassa"}});
    OpenLogin();
    ASSERT_TRUE(WaitFor([this] { return login->UserPageActive(); }));
    QTest::keyClicks(login->tbUserPw, QStringLiteral("x"));
    QTest::mouseClick(login->btnLoginUser, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return CountRequests("/LoginAccount") == 1 && !login->BusyMaskVisible(); }));
    QTest::qWait(100);
    login->grab();
    ASSERT_TRUE(login->LayoutError->isVisible());
    Shots(QStringLiteral("outside-markup-login"), login);
    EXPECT_EQ(login->lblError->text(), message);
    EXPECT_EQ(login->lblError->textFormat(), Qt::PlainText);
    // The program's own link beside it stays a link.
    EXPECT_EQ(login->lblChangeServerConnection->textFormat(), Qt::RichText);
}
