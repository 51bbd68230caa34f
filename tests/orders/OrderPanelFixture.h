#pragma once
// The current-order panel in a plain form, over the main data module logged in at the demo venue.
#include "orders/uFrameOrderItemProductDetail.h"
#include "orders/uFrameOrderItemTicket.h"
#include "orders/uFrameOrderItemTicketDetail.h"
#include "orders/uFrameOrderItems.h"
#include "tests/core/DemoSaleFixture.h"
#include "ui/uFormBase.h"

#include <QPointer>

class TOrderPanelFixture : public TDemoSaleFixture
{
protected:
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        ASSERT_TRUE(dm->DSAdapterTillora->UpdateDataSet());
        fTimings = OrderPanelTimings;
        // Long enough that a test sees every fade that was started.
        OrderPanelTimings.FadeDelayMs = 5000;
        TFormBase::RoleCheck = [](TRolls role) { return dmMain && dmMain->IsInRole(role); };
        form = new TFormBase();
        form->resize(460, 900);
        panel = new TFrameOrderItems(form, form->pnlBase);
        panel->setGeometry(0, 0, 440, 860);
        form->show();
    }
    void TearDown() override
    {
        delete form;
        TFormBase::RoleCheck = nullptr;
        OrderPanelTimings = fTimings;
        TDemoSaleFixture::TearDown();
    }

    // Loads a demo order and rebuilds the panel as the main window does after a load.
    void Load(int orderId, int bindArgument = 0)
    {
        std::optional<TServerResult> result;
        dm->OrderLoad(orderId, [&](const TServerResult& r) { result = r; });
        ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
        ASSERT_FALSE(result->HasError()) << result->Message.toStdString();
        panel->Bind(bindArgument);
    }

    // The panel over one ticket line (order 1, line 5, show 2) of the given name and price, with the
    // extra fields given as JSON members ("Barcode":"1234",...).
    TFrameOrderItemTicketDetail* BindOneTicketLine(const QString& name, double price, const char* fields)
    {
        const QString json = QStringLiteral(R"([{"OrderId":1,"OrderItemId":5,"ShowId":2,"TicketTypeName":"%1","SalePrice":%2,"Count":1,%3}])")
                                 .arg(name).arg(price).arg(QString::fromLatin1(fields));
        Fill(dm->TableOrderDetails, json.toUtf8().constData());
        SetOrder(1, 3);
        panel->Bind(-1);
        return Ticket(5);
    }

    static TFrameOrderItemTicketDetail* Ticket(int orderItemId)
    {
        for (auto* line : OrderItemDetailTickets)
            if (line->OrderItemId == orderItemId)
                return line;
        ADD_FAILURE() << "no ticket line " << orderItemId;
        return nullptr;
    }
    static TFrameOrderItemProductDetail* Product(const QString& name, int nth = 0)
    {
        for (auto* line : OrderItemDetailProducts)
            if (line->lblProductName->text() == name && nth-- == 0)
                return line;
        ADD_FAILURE() << "no product line " << name.toStdString();
        return nullptr;
    }
    // Shown as far as the panel decides (the form is on screen).
    static bool Shown(const QWidget* w) { return w && w->isVisibleTo(w->window()); }

    TFormBase* form = nullptr;
    TFrameOrderItems* panel = nullptr;

private:
    TOrderPanelTimings fTimings;
};

// Records every message of one type while it lives.
template <typename T>
class TCollect
{
public:
    TCollect() { fId = TMsg::Subscribe<T>([this](const T& m) { Got.push_back(m); }); }
    ~TCollect() { TMsg::UnSubscribe<T>(fId); }
    std::vector<T> Got;

private:
    int fId;
};
