#pragma once
// The cash book against a fake back end on 127.0.0.1: settings in a temporary folder, the main data
// module with two tills (the second one logged in), the logged-in account and the venue's payment
// types, roles chosen per test, and a plain window the dialogs open over.
#include "core/AppConfig.h"
#include "core/Clock.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "tests/fakes/FakeBackend.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormBase.h"
#include "ui/uFormSimpleTextDialog.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <atomic>
#include <memory>
#include <set>

// The notifications the cashier is shown while it lives.
struct TToldCashier
{
    QStringList Texts;
    const int Id = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Texts << n.msg; });
    TToldCashier() = default;
    TToldCashier(const TToldCashier&) = delete;
    TToldCashier& operator=(const TToldCashier&) = delete;
    ~TToldCashier() { TMsg::UnSubscribe<TNotificationItem>(Id); }
};

class TCashBookFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        TRestExchangeQueue::ResetForTests();
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        TAppConfig::Reload();
        helper = std::make_unique<TdmHelper>();
        dm = std::make_unique<TdmMain>();
        ASSERT_TRUE(backend.Start());
        dm->RESTClientMain->BaseURL = backend.BaseUrl();
        Fill(dm->TableTilloras, R"([{"id":1,"name":"Kassa Hal","sortOrder":"1"},{"id":2,"name":"Kassa Foyer","sortOrder":"2"}])");
        dm->TableTilloras->Locate("id", 2);
        Fill(dm->TableAccount, R"([{"id":8,"name":"Petra de Vries"}])");
        // Cash and PIN at this till, a voucher that needs a visitor, the pseudo types, and an invoice type
        // of another till.
        Fill(dm->TablePaymentTypes, R"([
            {"id":1,"name":"Contant","isInCurrentKassa":true,"sortOrder":1},
            {"id":2,"name":"PIN","isInCurrentKassa":true,"sortOrder":2},
            {"id":4,"name":"Cadeaukaart","isInCurrentKassa":true,"sortOrder":3},
            {"id":7,"name":"Reservering","isInCurrentKassa":true,"sortOrder":4},
            {"id":10,"name":"Wachtlijst","isInCurrentKassa":true,"sortOrder":5},
            {"id":0,"name":"Onbekend","isInCurrentKassa":true,"sortOrder":6},
            {"id":12,"name":"Bon","isInCurrentKassa":true,"sortOrder":7},
            {"id":15,"name":"Factuur","isInCurrentKassa":false,"sortOrder":8}])");
        dm->TablePaymentTypes->SetFiltered(true);
        TFormBase::RoleCheck = [this](TRolls role) { return roles.count(role) > 0; };
        SetUpRoutes();
        owner = std::make_unique<TFormBase>();
        owner->resize(1300, 850);
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }

    void SetUpRoutes()
    {
        // No books yet in any period.
        backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(R"({"cashBooks":[]})"));
        backend.On("GET", "/GetAccounts",
                   TFakeAnswer::Json(R"({"accountEnts":[{"id":7,"name":"Demo Kassamedewerker"},{"id":8,"name":"Petra de Vries"},)"
                                     R"({"id":9,"name":"Jan Bakker"}]})"));
        // PIN booked 50,00; nothing booked on the voucher.
        backend.On("GET", "/OrderedPaymentTypes",
                   TFakeAnswer::Json(R"({"orderPayments":[{"paymentTypeId":2,"amount":50.0,"extraInfo":"","externalTypeId":0,)"
                                     R"("externalRef1":"","externalRef2":""}]})"));
    }

    void TearDown() override
    {
        owner.reset();
        TFormBase::RoleCheck = nullptr;
        TfrmCashBook::PrinterChooser = nullptr;
        dm.reset();
        helper.reset();
        backend.Stop();
        TClock::Reset();
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
        TAppConfig::Reload();
    }

    static void Fill(MemTable* table, const char* json)
    {
        QString error;
        ASSERT_TRUE(table->LoadFromJson(QByteArray(json), {}, &error)) << error.toStdString();
        table->First();
    }

    TfrmCashBook* OpenEditor(int id)
    {
        auto* editor = TFormBase::ChildForm<TfrmCashBook>(owner.get());
        editor->CustomShow(id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->LoadDataBusy(); }, 15000));
        return editor;
    }

    // Another till chosen on `editor`, and its booked revenue read.
    static ::testing::AssertionResult ChooseTill(TfrmCashBook* editor, const QString& name)
    {
        editor->_cmbTilloras->setCurrentIndex(editor->_cmbTilloras->findText(name));
        if (!QTest::qWaitFor([&] { return editor->FiguresTilloraId() == editor->ChosenTilloraId(); }, 15000))
            return ::testing::AssertionFailure() << "the revenue of " << name.toStdString() << " is not read";
        return ::testing::AssertionSuccess();
    }

    TfrmCashBooks* OpenList()
    {
        auto* list = TFormBase::ChildForm<TfrmCashBooks>(owner.get());
        list->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->LoadDataBusy(); }, 15000));
        return list;
    }

    // The requests of one resource, in arrival order.
    std::vector<TFakeRequest> RequestsTo(const std::string& path) const
    {
        std::vector<TFakeRequest> out;
        for (const TFakeRequest& r : backend.Requests())
            if (r.Path == path)
                out.push_back(r);
        return out;
    }

    // The message dialog shown over `form`, if any.
    static TSimpleTextDialog* MessageOver(QWidget* form)
    {
        for (TSimpleTextDialog* d : form->findChildren<TSimpleTextDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // OK pressed on `editor` and the save's answer lost: the cashier is told so, and the save is in doubt.
    static void SaveAndLoseTheAnswer(TfrmCashBook* editor)
    {
        QTest::mouseClick(editor->btnYes, Qt::LeftButton);
        TSimpleTextDialog* message = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
        EXPECT_TRUE(message->MemoText->toPlainText().startsWith("Het antwoord op het bewaren is niet aangekomen"))
            << message->MemoText->toPlainText().toStdString();
        EXPECT_TRUE(editor->SaveOutcomeUnknown());
        message->close();
    }

    // The back end lists book 77 of Kassa Foyer (for the period a new book of Wednesday takes) once `made`
    // is set, and no book before: what a new book's save stores.
    void ListBook77Once(const std::shared_ptr<std::atomic<bool>>& made)
    {
        backend.On("GET", "/GetCashbooks", [made](const TFakeRequest&) {
            return TFakeAnswer::Json(*made ? R"({"cashBooks":[{"id":77,"tilloraName":"Kassa Foyer",
                "datumVan":"2026-12-09T03:00:00.000Z","datumTot":"2026-12-10T03:00:00.000Z","kasBegin":70.0,"kasEind":0.0}]})"
                                           : R"({"cashBooks":[]})");
        });
    }
    // "Annuleren" on `editor` with its save in doubt: it closes, and the cashier is told the doubt is kept.
    void CancelWithTheSaveInDoubt(QPointer<TfrmCashBook>& editor, bool newBook)
    {
        QTest::mouseClick(editor->btnNo, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 5000));
        TSimpleTextDialog* message = MessageOver(owner.get());
        ASSERT_NE(message, nullptr) << "closing with the save in doubt is said";
        EXPECT_EQ(message->MemoText->toPlainText(), TfrmCashBook::DoubtKeptText(newBook));
        message->close();
    }

    // The text of a cell of the editor's payment-type grid, by payment type and column header.
    static QString PaymentCell(TfrmCashBook* editor, int paymentTypeId, const QString& header)
    {
        TTQGrid* grid = editor->gridPaymentTypes;
        int column = -1;
        for (int c = 0; c < grid->ColumnCount(); ++c)
            if (grid->ColumnHeader(c) == header)
                column = c;
        for (int row = 1; row < grid->RowCount(); ++row) {
            const int source = grid->Model()->SourceRow(row - 1);
            if (source >= 0 && editor->TablePaymentTypes->Record(source).AsInteger("id") == paymentTypeId)
                return grid->Cells(column, row);
        }
        return QStringLiteral("<none>");
    }

    static int GridRowOf(TfrmCashBook* editor, int paymentTypeId)
    {
        TTQGrid* grid = editor->gridPaymentTypes;
        for (int row = 1; row < grid->RowCount(); ++row) {
            const int source = grid->Model()->SourceRow(row - 1);
            if (source >= 0 && editor->TablePaymentTypes->Record(source).AsInteger("id") == paymentTypeId)
                return row;
        }
        return -1;
    }

    static QList<int> PaymentTypeIds(TfrmCashBook* editor)
    {
        QList<int> ids;
        for (int i = 0; i < editor->TablePaymentTypes->RecordCount(); ++i)
            ids << editor->TablePaymentTypes->Record(i).AsInteger("id");
        return ids;
    }

    QTemporaryDir fDir;
    QByteArray fOldDir;
    TFakeBackend backend;
    std::unique_ptr<TdmHelper> helper;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TFormBase> owner;
    std::set<TRolls> roles;
};
