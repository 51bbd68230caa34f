#pragma once
// The order histories and the visitor search against the fake back end on 127.0.0.1: a main data
// module on it, a window form for the dialogs to open over, and helpers to read what was sent.
#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "tests/core/OrderFixture.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFrameControlDateRange.h"
#include "ui/uFormBase.h"

#include <QApplication>
#include <QTest>
#include <QUrl>

#include <memory>

class THistoryFixture : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        owner = std::make_unique<TFormBase>();
        owner->resize(1280, 800);
    }
    void TearDown() override
    {
        owner.reset();
        TOrderFixture::TearDown();
    }

    void ShowOwner()
    {
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
        QApplication::setActiveWindow(owner.get());
    }

    // The requests sent to one resource.
    std::vector<TFakeRequest> History() const { return Sent("/GetOrderHistory"); }

    // A header as the back end reads it (encoded headers decoded).
    static QString Decoded(const TFakeRequest& r, const char* name)
    {
        return QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header(name)));
    }
    static QString Raw(const TFakeRequest& r, const char* name) { return QString::fromStdString(r.Header(name)); }

    // The texts of one grid column, data rows only.
    static QStringList ColumnTexts(const TTQGrid* grid, int column)
    {
        QStringList out;
        for (int row = 1; row < grid->RowCount(); ++row)
            out << grid->Cells(column, row);
        return out;
    }

    template <typename T>
    std::shared_ptr<std::vector<T>> Collect()
    {
        auto seen = std::make_shared<std::vector<T>>();
        const int id = TMsg::Subscribe<T>([seen](const T& m) { seen->push_back(m); });
        fUnsubscribeMessages.push_back([id] { TMsg::UnSubscribe<T>(id); });
        return seen;
    }

    std::unique_ptr<TFormBase> owner;

private:
    struct TUnsubscribeAll
    {
        std::vector<std::function<void()>> Items;
        ~TUnsubscribeAll()
        {
            for (auto& f : Items)
                f();
        }
        void push_back(std::function<void()> f) { Items.push_back(std::move(f)); }
    };
    TUnsubscribeAll fUnsubscribeMessages;
};
