// Outside text is data: a name, title, message or card field that holds markup shows as typed in every
// label, and no label reads a file that an "<img src=…>" in it names, not even to measure itself.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/LoginFixture.h"
#include "tests/support/MemoryCap.h"
#include "tests/support/ToolTips.h"

#include "core/uCommon.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "orders/uFormPaymentTypes.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/uFrameProgramListClassic.h"
#include "ui/ElidedLabel.h"
#include "ui/OutsideCaption.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "visitors/uFrameVisitorSummary.h"

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTabBar>
#include <QToolTip>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <tuple>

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

QJsonValue Marked(const QJsonValue& value, const QString& key, const QString& mark = kMark)
{
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = Marked(it.value(), it.key(), mark);
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (auto it = a.begin(); it != a.end(); ++it)
            *it = Marked(*it, key, mark);
        return a;
    }
    if (value.isString() && OutsideMember(key) && !value.toString().trimmed().isEmpty())
        return value.toString() + mark;
    return value;
}

// A picture of the window with the tooltip that shows over it (a window of its own), drawn below the
// pointer at `mouse` (window coordinates) as on a desk's screen: the test's screen is smaller than the
// window, so Qt moves the tooltip itself aside to keep it on that screen.
QString ShotWithToolTip(const QString& area, QWidget* window, QPoint mouse)
{
    const QString file = E2eShot(area, window);
    QImage picture(file);
    if (QLabel* tip = ShownTip(); tip && !picture.isNull()) {
        QPainter p(&picture);
        const qreal scale = picture.width() / qreal(window->width());
        p.scale(scale, scale);
        const QPoint at(qMin(mouse.x() + 2, window->width() - tip->width()), mouse.y() + 16);
        p.drawPixmap(at, tip->grab());
        p.end();
        picture.save(file, "PNG");
    }
    return file;
}

// Pictures of the widget in both themes at the two window sizes (the dark theme stays on).
void Shots(const QString& area, QWidget* widget)
{
    E2eShotsAtEverySize(widget->window(), area, widget);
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
                                                                     "/GetGiftCardInfo"},
                        const QString& mark = kMark)
    {
        for (const char* path : paths) {
            const TFakeHandler demo = backend.RouteFor("GET", path);
            backend.On("GET", path, [demo, mark](const TFakeRequest& request) {
                TFakeAnswer answer = demo(request);
                const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body));
                if (doc.isObject())
                    answer.Body = QJsonDocument(Marked(doc.object(), {}, mark).toObject()).toJson(QJsonDocument::Compact).toStdString();
                else if (doc.isArray())
                    answer.Body = QJsonDocument(Marked(doc.array(), {}, mark).toArray()).toJson(QJsonDocument::Compact).toStdString();
                return answer;
            });
        }
    }
    // Rows the session already holds get the same treatment.
    static void MarkTable(MemTable* table, const QString& mark = kMark)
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
                        field.SetAsString(field.AsString() + mark);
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
        AskTheTooltips();
    }

    // Every shown control that has a tooltip, asked for it as Qt does when the mouse rests on it, and
    // the cells, tabs and cut labels whose tooltip holds outside markup: each tooltip shows its text
    // as typed, as plain text, and none reads the image it names.
    void AskTheTooltips()
    {
        auto ask = [this](QWidget* target, QPoint pos, const QString& text, const QString& what) {
            QToolTip::hideText();
            {
                TMemoryCap tighter(512);
                Hover(target, pos);
                if (QLabel* tip = ShownTip()) {
                    tip->sizeHint();
                    tip->grab();
                }
            }
            if (HoldsMarkup(text))
                tooltips << what;
            QLabel* tip = ShownTip();
            ASSERT_TRUE(tip) << what.toStdString() << ": " << text.toStdString();
            EXPECT_EQ(QToolTip::text().toStdString(), text.toStdString()) << what.toStdString();
            EXPECT_EQ(tip->textFormat(), Qt::PlainText) << what.toStdString() << ": " << text.toStdString();
        };
        QList<QWidget*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowType() != Qt::ToolTip)
                for (QWidget* c : top->findChildren<QWidget*>())
                    if (c->isVisible() && !c->rect().isEmpty())
                        shown << c;
        for (QWidget* c : shown) {
            const QString name = c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName();
            if (!c->toolTip().isEmpty())
                ask(c, c->rect().center(), c->toolTip(), name);
            else if (auto* label = qobject_cast<TElidedLabel*>(c); label && label->IsElided() && HoldsMarkup(label->text()))
                ask(label, label->rect().center(), label->text(), name);
            else if (auto* key = qobject_cast<TTQButton*>(c); key && key->IsElided())
                ask(key, key->rect().center(), key->Caption(), name);   // a cut key shows its whole caption
            else if (const QString whole = CutWhole(c); !whole.isEmpty() && HoldsMarkup(whole))
                ask(c, c->rect().center(), whole, name);   // a fitted caption or a tile's title, cut
            if (auto* bar = qobject_cast<QTabBar*>(c))
                for (int i = 0; i < bar->count(); ++i)
                    if (!bar->tabToolTip(i).isEmpty() && bar->isTabVisible(i) && bar->tabAt(bar->tabRect(i).center()) == i)
                        ask(bar, bar->tabRect(i).center(), bar->tabToolTip(i), name + QStringLiteral(" tab %1").arg(i));
            auto* view = qobject_cast<QAbstractItemView*>(c);
            if (!view || !view->model() || qobject_cast<QHeaderView*>(view))
                continue;
            const QAbstractItemModel* m = view->model();
            for (int r = 0; r < qMin(m->rowCount(), 40); ++r)
                for (int col = 0; col < m->columnCount(); ++col) {
                    const QModelIndex index = m->index(r, col);
                    const QString tip = index.data(Qt::ToolTipRole).toString();
                    const QRect cell = view->visualRect(index);
                    if (HoldsMarkup(tip) && view->viewport()->rect().contains(cell.center()))
                        ask(view->viewport(), cell.center(), tip, name + QStringLiteral(" cell"));
                }
        }
        QToolTip::hideText();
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
        if (auto r = TheSeatedShowChosen(); !r)
            return r;
        Key(Qt::Key_F5);
        return Step("F5 shows the room map", [&] {
            return w->ActiveLeftTab() == w->TabItemRoommap && Map() && SeatWithABuyer() && Idle();
        });
    }

    // The seated show found through the list's search box and chosen, with its ticket types.
    ::testing::AssertionResult TheSeatedShowChosen()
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
        return Step("the show's ticket types", [&] {
            return uCommon::CurrentShowTitle.startsWith(QLatin1String("Open repetitie"))
                   && !::FrameTicketTypes->TicketTypeRows().empty() && Idle();
        });
    }

    QStringList labels;
    QStringList tooltips;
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
    // Tooltips with outside markup asked for on the way: the rank key, cut cells, the wallets.
    tooltips.removeDuplicates();
    for (const char* name : {"btnRanks", "GridShowList cell", "GridVisitors cell", "btnWallet0"})
        EXPECT_TRUE(tooltips.contains(QLatin1String(name))) << name << " not seen; seen: " << tooltips.join(u'|').toStdString();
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

// The rank key above the ticket types names the chosen rank; a name too long for the key ends in "…"
// and shows whole as the key's tooltip when the mouse rests on it. A rank named with markup showed
// that tooltip as a page that read "/dev/zero": the till froze and grew to gigabytes.
TEST_F(EndToEndOutsideMarkup, TheRankKeysTooltipShowsALongRankNameAsTyped)
{
    // The key is as wide as its caption where the bar has room: a name longer than any bar is cut.
    const QString tail = QStringLiteral(" Eersterangszitplaatsen in parterre en loges met vrij zicht op podium en orkestbak");
    MarkTheAnswers({"/ShowStatus"}, kMark + tail + tail);
    ASSERT_TRUE(TheSeatedShowChosen());
    TTQButton* key = ::FrameTicketTypes->btnRanks;
    ASSERT_TRUE(Step("the rank key", [&] { return key->isVisible() && Idle(); }));
    const QString name = dmMain->TableRanks->Current().AsString(QStringLiteral("Name"));
    ASSERT_TRUE(name.contains(kMark)) << name.toStdString();
    EXPECT_TRUE(key->ShownText().endsWith(QStringLiteral("…"))) << key->ShownText().toStdString();
    ASSERT_EQ(key->Caption(), name);

    for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
        w->resize(size);
        QTest::qWait(200);
        for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
            SCOPED_TRACE(book);
            TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
            QCoreApplication::processEvents();
            QToolTip::hideText();
            {
                TMemoryCap tighter(512);
                Hover(key, key->rect().center());
                if (QLabel* tip = ShownTip())
                    tip->grab();
            }
            QLabel* tip = ShownTip();
            ASSERT_TRUE(tip);
            EXPECT_EQ(QToolTip::text(), name);
            EXPECT_EQ(tip->textFormat(), Qt::PlainText);
            ShotWithToolTip(QStringLiteral("outside-markup-rank-tooltip-%1x%2").arg(size.width()).arg(size.height()), w,
                            key->mapTo(w, key->rect().center()));
        }
    }
    QToolTip::hideText();
}

// A name with "&" on a key shows as typed and makes no Alt key of the letter after it: the rank key
// and the rank list, the payment quick keys and the payment selection's keys.
TEST_F(EndToEndOutsideMarkup, AnAmpersandInANameShowsAsTypedOnEveryKey)
{
    const QString amp = QStringLiteral(" Bar&Buffet & co");
    MarkTheAnswers({"/ShowStatus"}, amp);
    MarkTable(dmMain->TablePaymentTypes, amp);
    ASSERT_TRUE(TheSeatedShowChosen());
    ASSERT_TRUE(Step("the rank key", [&] { return ::FrameTicketTypes->btnRanks->isVisible() && Idle(); }));
    QTest::mouseClick(::FrameTicketTypes->btnRanks, Qt::LeftButton);   // the rank list
    QTest::qWait(200);
    w->BindPaymentType();
    QTest::qWait(100);
    E2eShot(QStringLiteral("outside-ampersand-ranks"), w);
    FakeOrder({Currency::FromCents(4000)});
    w->BindOrderDetailView(-1);
    QTest::mouseClick(w->btnPaymentMore, Qt::LeftButton);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection", [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy(); }));
    QTest::qWait(200);

    // Every key, choice and check box whose caption holds a marked name, in every window.
    QStringList seen;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
            if (!b->text().contains(QLatin1String("Buffet")))
                continue;
            const QString shown = OutsideCaption::Shown(b->text());
            const QString name = b->objectName().isEmpty() ? b->parentWidget()->objectName() : b->objectName();
            seen << name;
            SCOPED_TRACE(name.toStdString() + ": " + b->text().toStdString());
            EXPECT_TRUE(shown.endsWith(amp) || (shown.endsWith(QStringLiteral("…")) && shown.contains(QLatin1String("Bar&B"))))
                << shown.toStdString();
            EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty());
        }
    const auto seenLike = [&](const char* prefix) {
        return std::any_of(seen.begin(), seen.end(), [&](const QString& n) { return n.startsWith(QLatin1String(prefix)); });
    };
    for (const char* place : {"btnRanks", "btnPaymentType", "btnPayment"})
        EXPECT_TRUE(seenLike(place)) << place << " not seen; seen: " << seen.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const QString& n) { return !n.startsWith(QLatin1String("btn")); }))
        << "the rank list; seen: " << seen.join(u'|').toStdString();

    Shots(QStringLiteral("outside-ampersand"), w);
    payment->DoCancel();
    ASSERT_TRUE(Step("payment selection closes", [&] { return payment.isNull() && Idle(); }));
}
