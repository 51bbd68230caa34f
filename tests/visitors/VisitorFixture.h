#pragma once
// The visitor frames against the demo venue: the main data module logged in, the card module with the
// wallet's card types, a window form that owns the frames, and helpers to load a visitor and collect
// what the frames send on the bus.
#include "core/MessageBus.h"
#include "tests/core/DemoSaleFixture.h"
#include "ui/uFormBase.h"
#include "visitors/VisitorSave.h"
#include "visitors/uDmCards.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

class TVisitorFixture : public TDemoSaleFixture
{
protected:
    static constexpr int kBram = 1004;   // two passes, four wallet cards
    static constexpr int kAnna = 1001;   // one pass, one card

    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        // The venue's context as the session start loads it: genres, characteristics, genders.
        std::optional<TServerResult> preload;
        dm->PreLoad([&](const TServerResult& r) { preload = r; });
        ASSERT_TRUE(WaitFor([&] { return preload.has_value(); }) && !preload->HasError());
        cards = std::make_unique<TdmCards>();
        std::optional<TServerResult> types;
        cards->GetGiftCardTypes(TGiftCardKind::ZelkopayAsWallet, [&](const TServerResult& r) { types = r; });
        ASSERT_TRUE(WaitFor([&] { return types.has_value(); }));
        owner = std::make_unique<TFormBase>();
        owner->resize(1280, 800);
        // The program declares the visitor's save at start, beside the data module; here the frames are
        // made without the program around them.
        VisitorSave::DeclareSave(dm->Doubts(), dm->RESTClientMain);
    }
    void TearDown() override
    {
        for (auto& unsubscribe : fUnsubscribeBus)
            unsubscribe();
        owner.reset();
        cards.reset();
        TDemoSaleFixture::TearDown();
    }

    bool LoadVisitor(int id)
    {
        std::optional<TServerResult> result;
        dm->VisitorLoad(id, [&](const TServerResult& r) { result = r; });
        return WaitFor([&] { return result.has_value(); }) && !result->HasError();
    }

    void ShowOwner()
    {
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
        QApplication::setActiveWindow(owner.get());
    }

    template <typename T>
    std::shared_ptr<std::vector<T>> Collect()
    {
        auto seen = std::make_shared<std::vector<T>>();
        const int id = TMsg::Subscribe<T>([seen](const T& m) { seen->push_back(m); });
        fUnsubscribeBus.push_back([id] { TMsg::UnSubscribe<T>(id); });
        return seen;
    }

    // The texts of a widget's direct labels, in child order.
    static QStringList LabelTexts(const QWidget* w)
    {
        QStringList out;
        for (const QLabel* l : w->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            out << l->text();
        return out;
    }

    std::unique_ptr<TdmCards> cards;
    std::unique_ptr<TFormBase> owner;

private:
    std::vector<std::function<void()>> fUnsubscribeBus;
};
