// The visitor work areas the main window docks: the visitor editor and the visitor summary. Their
// classes live in the visitors library, below the shell and the orders; the adapters here implement
// the main window's interfaces, and the order history reaches them through the opener handed over
// here.
#include "shell/workareas/StandIns.h"

#include "orders/history/uFormVisitorOrderHisitory.h"
#include "ui/uFormBase.h"
#include "visitors/VisitorOrderHistoryLink.h"
#include "visitors/uFrameVisitor.h"
#include "visitors/uFrameVisitorSummary.h"

namespace {

// The editor; the main window sets VisitorUpdated on the interface after docking it.
class TVisitorArea : public QObject, public IFrameVisitor
{
public:
    explicit TVisitorArea(TFrameVisitor* frame) : QObject(frame), fFrame(frame)
    {
        frame->VisitorUpdated = [this](int visitorId) {
            if (VisitorUpdated)
                VisitorUpdated(visitorId);
        };
    }
    QWidget* Widget() override { return fFrame; }
    void Bind() override { fFrame->Bind(); }
    void SetActiveTabToFirst() override { fFrame->SetActiveTabToFirst(); }
    void InitMember() override { fFrame->InitMember(); }
    void CloseCamera(bool flag) override { fFrame->CloseCamera(flag); }
    void VisitorUpdate() override { fFrame->VisitorUpdate(nullptr); }

private:
    TFrameVisitor* fFrame;
};

// The summary; the main window sets the owner form and the callbacks on the interface.
class TVisitorSummaryArea : public QObject, public IfrmVisitorSummary
{
public:
    explicit TVisitorSummaryArea(TfrmVisitorSummary* frame) : QObject(frame), fFrame(frame)
    {
        frame->OnRemoveVisitor = [this] {
            if (OnRemoveVisitor)
                OnRemoveVisitor();
        };
        frame->OnDockVisitor = [this] {
            if (OnDockVisitor)
                OnDockVisitor();
        };
        frame->OnUndockVisitor = [this] {
            if (OnUndockVisitor)
                OnUndockVisitor();
        };
    }
    QWidget* Widget() override { return fFrame; }
    void SetVisitorSummaryModus(TVisitorSummaryModus mode) override
    {
        fFrame->OwnerForm = OwnerForm;
        fFrame->SetVisitorSummaryModus(mode);
    }

private:
    TfrmVisitorSummary* fFrame;
};

} // namespace

void InstallRealVisitorAreas(TWorkAreaFactory& f)
{
    ShowVisitorOrderHistoryProc = [](TframeBase* openingFrame) { ShowVisitorOrderHistory(openingFrame); };
    f.FrameVisitor = [](TFormBase* owner, QWidget* parent) -> IFrameVisitor* {
        return new TVisitorArea(new TFrameVisitor(owner, parent));
    };
    f.FrmVisitorSummary = [](TFormBase* owner, QWidget* parent) -> IfrmVisitorSummary* {
        return new TVisitorSummaryArea(new TfrmVisitorSummary(owner, parent));
    };
}
