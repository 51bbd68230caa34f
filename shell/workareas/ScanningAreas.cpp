// Door scanning and the pick-up frame as the main window uses them. They have no stand-ins: the
// stand-in factory and the real one both get these.
#include "shell/workareas/StandIns.h"

#include "ui/uFormBase.h"
#include "visitors/collecting/uFrameCollecting.h"
#include "visitors/scanning/uFormScanning.h"

namespace {

class TCollectingArea : public QObject, public IframeCollecting
{
public:
    explicit TCollectingArea(TframeCollecting* frame) : QObject(frame), fFrame(frame)
    {
        frame->OnOrderSelected = [this](int orderId) {
            if (OnOrderSelected)
                OnOrderSelected(orderId);
        };
        frame->OnOrderDropped = [this] {
            if (OnOrderDropped)
                OnOrderDropped();
        };
    }
    QWidget* Widget() override { return fFrame; }
    void DoSecurityInits() override { fFrame->DoSecurityInits(); }
    void GetOrderDetailsForShow() override { fFrame->GetOrderDetailsForShow(); }

private:
    TframeCollecting* fFrame;
};

class TScanningArea : public TfrmScanning, public IfrmScanning
{
public:
    TDialogBase* Dialog() override { return this; }
};

} // namespace

void InstallScanningAndPickUp(TWorkAreaFactory& f)
{
    f.FrameCollecting = [](TFormBase* owner, QWidget* parent) -> IframeCollecting* {
        auto* frame = new TframeCollecting(owner, parent);
        frameCollecting = frame;
        QObject::connect(frame, &QObject::destroyed, [frame] {
            if (frameCollecting == frame)
                frameCollecting = nullptr;
        });
        return new TCollectingArea(frame);
    };
    f.FrmScanning = [](TFormBase* owner) -> IfrmScanning* { return TFormBase::ChildForm<TScanningArea>(owner); };
}
