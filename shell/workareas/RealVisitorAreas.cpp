// The visitor work areas the main window docks and opens: the visitor editor, the visitor summary, the
// pass editor and the pass printing. Their classes live in the visitors library, below the shell and
// the orders; the adapters here implement the main window's interfaces, the order history reaches them
// through the opener handed over here, and the editor's camera comes from the camera module, loaded
// from beside the program the first time the editor asks for it.
#include "shell/workareas/WorkAreaFactory.h"

#include "shell/workareas/LazyArea.h"

#include "camera/CameraModule.h"
#include "core/Logging.h"
#include "orders/history/uFormVisitorOrderHisitory.h"
#include "ui/uFormBase.h"
#include "visitors/VisitorOrderHistoryLink.h"
#include "visitors/uFormPassPrinting.h"
#include "visitors/uFormUpdatePass.h"
#include "visitors/uFrameVisitor.h"
#include "visitors/uFrameVisitorSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

// The editor, built the first time its tab shows or the window needs it; the main window sets
// VisitorUpdated on the interface after docking it. A member's switches given before it is built are
// applied when it is built; a camera it never opened needs no closing.
class TVisitorArea : public TLazyArea<TFrameVisitor>, public IFrameVisitor
{
public:
    TVisitorArea(TFormBase* owner, QWidget* parent)
        : TLazyArea(parent, QStringLiteral("FrameVisitor"),
                    [owner](QWidget* host) { return new TFrameVisitor(owner, host); })
    {
    }
    QWidget* Widget() override { return Host(); }
    void Bind() override { Frame()->Bind(); }
    void SetActiveTabToFirst() override { Frame()->SetActiveTabToFirst(); }
    void InitMember() override
    {
        if (Built())
            Frame()->InitMember();
        else
            fInitMemberWhenBuilt = true;
    }
    void CloseCamera(bool flag) override
    {
        if (Built())
            Frame()->CloseCamera(flag);
    }
    void VisitorUpdate() override { Frame()->VisitorUpdate(nullptr); }

protected:
    void Wire(TFrameVisitor* frame) override
    {
        frame->VisitorUpdated = [this](int visitorId) {
            if (VisitorUpdated)
                VisitorUpdated(visitorId);
        };
        if (fInitMemberWhenBuilt)
            frame->InitMember();
    }

private:
    bool fInitMemberWhenBuilt = false;
};

// The summary; the main window sets the owner form and the callbacks on the interface. It is built
// when it first has a visitor to show: without one it shows nothing, like the empty place it leaves
// until then.
class TVisitorSummaryArea : public TLazyArea<TfrmVisitorSummary>, public IfrmVisitorSummary
{
public:
    TVisitorSummaryArea(TFormBase* owner, QWidget* parent)
        : TLazyArea(parent, QStringLiteral("frmVisitorSummary"),
                    [owner](QWidget* host) { return new TfrmVisitorSummary(owner, host); })
    {
        BuildOnlyWhenAsked();
    }
    QWidget* Widget() override { return Host(); }
    void SetVisitorSummaryModus(TVisitorSummaryModus mode) override
    {
        if (!Built() && mode == TVisitorSummaryModus::vsmNone)
            return;
        TfrmVisitorSummary* frame = Frame();
        frame->OwnerForm = OwnerForm;
        frame->SetVisitorSummaryModus(mode);
    }

protected:
    void Wire(TfrmVisitorSummary* frame) override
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
};

class TUpdatePassArea : public TfrmUpdatePass, public IfrmUpdatePass
{
public:
    TDialogBase* Dialog() override
    {
        TfrmUpdatePass::PassId = IfrmUpdatePass::PassId;
        return this;
    }
};

class TPassPrintingArea : public TPassPrinting, public IPassPrinting
{
public:
    TDialogBase* Dialog() override
    {
        TPassPrinting::TempPassId = IPassPrinting::TempPassId;
        return this;
    }
};

// The camera module beside the program, loaded once; no camera when it is missing or of another build.
ICameraSource* OpenCameraModule()
{
    static TCameraOpenFn open = [] () -> TCameraOpenFn {
        QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TILLORA_CAMERA_MODULE_NAME)));
        if (!library.load()) {
            WriteToLog().Warn(QStringLiteral("Camera: ") + library.errorString());
            return nullptr;
        }
        const auto version = reinterpret_cast<TCameraModuleVersionFn>(library.resolve(TILLORA_CAMERA_VERSION_SYMBOL));
        const auto opener = reinterpret_cast<TCameraOpenFn>(library.resolve(TILLORA_CAMERA_OPEN_SYMBOL));
        if (!version || !opener || version() != kCameraModuleInterfaceVersion) {
            WriteToLog().Warn(QStringLiteral("Camera: module of another build"));
            library.unload();
            return nullptr;
        }
        return opener;   // never unloaded: the sources made by it live on
    }();
    return open ? open() : nullptr;
}

} // namespace

void InstallRealVisitorAreas(TWorkAreaFactory& f)
{
    CameraSourceFactory = [] { return OpenCameraModule(); };
    f.FrmUpdatePass = [](TFormBase* owner) -> IfrmUpdatePass* { return TFormBase::ChildForm<TUpdatePassArea>(owner); };
    f.PassPrinting = [](TFormBase* owner) -> IPassPrinting* { return TFormBase::ChildForm<TPassPrintingArea>(owner); };
    ShowVisitorOrderHistoryProc = [](TframeBase* openingFrame) { ShowVisitorOrderHistory(openingFrame); };
    f.FrameVisitor = [](TFormBase* owner, QWidget* parent) -> IFrameVisitor* {
        return new TVisitorArea(owner, parent);
    };
    f.FrmVisitorSummary = [](TFormBase* owner, QWidget* parent) -> IfrmVisitorSummary* {
        return new TVisitorSummaryArea(owner, parent);
    };
}
