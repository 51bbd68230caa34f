// Door scanning and the pick-up frame as the main window uses them.
#include "shell/workareas/WorkAreaFactory.h"

#include "shell/workareas/LazyArea.h"

#include "ui/uFormBase.h"
#include "visitors/collecting/uFrameCollecting.h"
#include "visitors/scanning/uFormScanning.h"

namespace {

// The pick-up frame, built the first time its tab shows or the window needs it. The security set-up
// asked for before it is built is done when it is built.
class TCollectingArea : public TLazyArea<TframeCollecting>, public IframeCollecting
{
public:
    TCollectingArea(TFormBase* owner, QWidget* parent)
        : TLazyArea(parent, QStringLiteral("frameCollecting"), [owner](QWidget* host) {
              auto* frame = new TframeCollecting(owner, host);
              frameCollecting = frame;
              QObject::connect(frame, &QObject::destroyed, [frame] {
                  if (frameCollecting == frame)
                      frameCollecting = nullptr;
              });
              return frame;
          })
    {
    }
    QWidget* Widget() override { return Host(); }
    void DoSecurityInits() override
    {
        if (Built())
            Frame()->DoSecurityInits();
        else
            fSecurityInitsWhenBuilt = true;
    }
    void GetOrderDetailsForShow() override { Frame()->GetOrderDetailsForShow(); }

protected:
    void Wire(TframeCollecting* frame) override
    {
        frame->OnOrderSelected = [this](int orderId) {
            if (OnOrderSelected)
                OnOrderSelected(orderId);
        };
        frame->OnOrderDropped = [this] {
            if (OnOrderDropped)
                OnOrderDropped();
        };
        if (fSecurityInitsWhenBuilt)
            frame->DoSecurityInits();
    }

private:
    bool fSecurityInitsWhenBuilt = false;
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
        return new TCollectingArea(owner, parent);
    };
    f.FrmScanning = [](TFormBase* owner) -> IfrmScanning* { return TFormBase::ChildForm<TScanningArea>(owner); };
}
