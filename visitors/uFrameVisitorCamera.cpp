// TFrameVisitor: the pass photo. In the "Passen" form the camera's live picture shows with a target
// frame that marks the part that becomes the photo; "Maak foto" takes that part at 414 x 532 pixels,
// and the next save uploads it as a JPEG with the visitor.
#include "visitors/uFrameVisitor.h"

#include "core/Logging.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"
#include "visitors/CameraSource.h"

#include <QBuffer>
#include <algorithm>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// The live picture area is 480 x 360. SetupCameraHUD sizes the target frame against this width,
// and the photo preview is placed inside its height.
constexpr int kPreviewWidth = 480;
constexpr int kPreviewHeight = 360;
// The preview thumbnail keeps close to the photo's shape: 104/133 ≈ 0.78, the same as 414/532.
constexpr int kPhotoPreviewWidth = 104;
constexpr int kPhotoPreviewHeight = 133;

// The text of one chooser entry, with fps shown without decimals; for example 640 x 480 at 30 fps
// gives "breed: 640 x Hoog: 480 (fps  30)".
QString FormatText(const TCaptureFormat& f)
{
    return QString::asprintf("breed: %d x Hoog: %d (fps %3.0f)", f.Width, f.Height, f.Fps);
}

// Fps is compared to hundredths, so a stored 29.97 still matches a reported 29.9700001 (both round
// to 2997).
bool SameFormat(const TCaptureFormat& a, int width, int height, double fps)
{
    return a.Width == width && a.Height == height && qRound(a.Fps * 100) == qRound(fps * 100);
}

} // namespace

void TFrameVisitor::BuildPhoto()
{
    auto* caption = new QLabel(QStringLiteral("Live Web Cam"), LayoutPhoto);
    caption->setObjectName(QStringLiteral("lblLiveWebCam"));
    caption->setGeometry(0, 0, 200, 24);
    imgCameraView = new QLabel(LayoutPhoto);
    imgCameraView->setObjectName(QStringLiteral("imgCameraView"));
    imgCameraView->setGeometry(0, 28, kPreviewWidth, kPreviewHeight);
    imgCameraView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgCameraView->setStyleSheet(QStringLiteral("background-color: #000000;"));
    targetFrame = new QFrame(imgCameraView);
    targetFrame->setObjectName(QStringLiteral("targetFrame"));
    targetFrame->setStyleSheet(QStringLiteral("QFrame#targetFrame { background-color: rgba(38, 38, 38, 0); "
                                              "border: 2px solid rgba(255, 255, 255, 160); }"));
    targetFrame->hide();
    rectPhotoPreview = new QLabel(LayoutPhoto);
    rectPhotoPreview->setObjectName(QStringLiteral("rectPhotoPreview"));
    rectPhotoPreview->setScaledContents(true);
    // Puts the thumbnail over the lower left corner of the live picture, 6 px in: x 6, y 28 + 360
    // − 133 − 6 = 249.
    rectPhotoPreview->setGeometry(6, 28 + kPreviewHeight - kPhotoPreviewHeight - 6, kPhotoPreviewWidth,
                                  kPhotoPreviewHeight);
    rectPhotoPreview->setStyleSheet(QStringLiteral("border: 2px solid #ffffff; border-radius: 6px;"));
    rectPhotoPreview->hide();
    lblRes = new QLabel(LayoutPhoto);
    lblRes->setObjectName(QStringLiteral("lblRes"));
    lblRes->setGeometry(kPreviewWidth - 150, 0, 110, 24);
    lblRes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblRes->hide();
    SVG2LinkedImageConfigCamera = new TTQButton(LayoutPhoto);
    SVG2LinkedImageConfigCamera->setObjectName(QStringLiteral("SVG2LinkedImageConfigCamera"));
    SVG2LinkedImageConfigCamera->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    SVG2LinkedImageConfigCamera->setGeometry(kPreviewWidth - 32, 0, 28, 26);
    SVG2LinkedImageConfigCamera->setToolTip(QStringLiteral("Resolutie"));
    TStyles::BindIcon(SVG2LinkedImageConfigCamera, QStringLiteral("seatmap"));
    SVG2LinkedImageConfigCamera->hide();
    cmbCameraSettings = new QComboBox(LayoutPhoto);
    cmbCameraSettings->setObjectName(QStringLiteral("cmbCameraSettings"));
    cmbCameraSettings->setGeometry(kPreviewWidth - 300, 28, 296, 28);
    cmbCameraSettings->hide();
    btnTakePicture = new TTQButton(LayoutPhoto);
    btnTakePicture->setObjectName(QStringLiteral("btnTakePicture"));
    btnTakePicture->setText(QStringLiteral("Maak foto"));
    btnTakePicture->SetTQButtonType(TTQButtonType::btNormalButton);
    TStyles::SetStyleLookup(btnTakePicture, QStringLiteral("buttonstyle"));
    btnTakePicture->setGeometry(0, 28 + kPreviewHeight + 6, 140, 34);
    // The key stays disabled until CameraComponentSampleBufferReady receives the first real frame.
    btnTakePicture->setEnabled(false);
    // The area ends under the key at the height its kind gives it (a normal key is 40 high).
    LayoutPhoto->setFixedHeight(btnTakePicture->y() + std::max(btnTakePicture->height(), btnTakePicture->minimumHeight()) + 6);

    connect(SVG2LinkedImageConfigCamera, &QToolButton::clicked, this, [this] { SVG2LinkedImageConfigCameraClick(); });
    connect(btnTakePicture, &QToolButton::clicked, this, [this] { btnTakePictureClick(); });
    // Leaving the application switches the camera off.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Any state other than active, such as inactive, hidden or suspended, stops the camera.
        if (state != Qt::ApplicationActive)
            CloseCamera(false);
    });
}

// Runs once until fSetupCameraHUDIsDone is cleared, which cmbCameraSettingsChange does to choose
// the format again.
void TFrameVisitor::SetupCameraHUD()
{
    if (fSetupCameraHUDIsDone)
        return;
    fSetupCameraHUDIsDone = true;
    fCameraIsAvailable = true;
    // The source is created only once. Its callbacks hold a QPointer, so a frame or error that
    // arrives after this frame is destroyed is dropped.
    if (!fCameraSource && CameraSourceFactory) {
        fCameraSource.reset(CameraSourceFactory());
        if (fCameraSource) {
            QPointer<TFrameVisitor> self(this);
            fCameraSource->OnFrame = [self](const QImage& frame) {
                if (self)
                    self->CameraComponentSampleBufferReady(frame);
            };
            fCameraSource->OnError = [self](const QString& error) {
                if (self)
                    self->CameraStartFailed(error);
            };
        }
    }
    const QList<TCaptureFormat> formats = fCameraSource ? fCameraSource->Formats() : QList<TCaptureFormat>();
    // If there is no factory, no source, or no formats, the camera is marked unavailable,
    // DoStartCamera does nothing and the settings key stays hidden.
    fCameraIsAvailable = !formats.isEmpty();
    if (!fCameraIsAvailable)
        return;
    cmbCameraSettings->hide();
    SVG2LinkedImageConfigCamera->show();

    const MemTable* settings = dmHelper ? &dmHelper->TableSettings : nullptr;
    const bool stored = HasRow(settings);
    // The preferred format from the settings row; all 0 when there is no row, which switches the
    // search below to the size rule.
    const int preferredWidth = stored ? settings->Current().AsInteger(QStringLiteral("CameraPreferredWidth")) : 0;
    const int preferredHeight = stored ? settings->Current().AsInteger(QStringLiteral("CameraPreferredHeight")) : 0;
    const double preferredFps = stored ? settings->Current().AsFloat(QStringLiteral("CameraPreferredFPS")) : 0;
    const TCaptureFormat* chosen = nullptr;
    // Picks the first format equal to the stored preference, or, with none stored, the first under
    // 700 x 500; for example, with 1280x720 and 640x480 offered, 640x480 is chosen. If none
    // matches, the source keeps its current format and lblRes stays hidden.
    for (const TCaptureFormat& f : formats) {
        const bool match = preferredWidth != 0 ? SameFormat(f, preferredWidth, preferredHeight, preferredFps)
                                               : f.Width < 700 && f.Height < 500;
        if (match) {
            chosen = &f;
            break;
        }
    }
    if (chosen) {
        fCameraSource->SetFormat(*chosen);
        lblRes->setText(QStringLiteral("%1 x %2").arg(chosen->Width).arg(chosen->Height));
        lblRes->show();
    }
    // Maps the 414 x 532 photo onto the view. With a 640-wide format and a 480-wide view, ratio =
    // 640/480 × 1.2 = 1.6, giving a 259 x 333 frame placed at (110, 13). A format width of 0 gives
    // ratio 0 and leaves the frame unsized.
    const double ratio = double(fCameraSource->CurrentFormat().Width) / double(imgCameraView->width()) * 1.2;
    if (ratio != 0) {
        const int w = qRound(MAX_PHOTO_WIDTH / ratio);
        const int h = qRound(MAX_PHOTO_HEIGHT / ratio);
        targetFrame->setGeometry((imgCameraView->width() - w) / 2, (imgCameraView->height() - h) / 2, w, h);
    }
}

// The camera itself starts after CameraStartDelayMs, but the target frame shows at once.
void TFrameVisitor::StartCamera()
{
    // No permission service here: the permission counts as granted; a camera that cannot start says so.
    DoStartCamera();
    targetFrame->show();
}

void TFrameVisitor::DoStartCamera()
{
    if (!fCameraIsAvailable || !fCameraSource)
        return;
    // Each start and each CloseCamera raises fCameraStartRun, and the timer starts the camera only
    // if its run is still the latest. For example, a start (run 1) followed by a close (run 2)
    // within 100 ms leaves the camera off.
    const int run = ++fCameraStartRun;
    QPointer<TFrameVisitor> self(this);
    QTimer::singleShot(CameraStartDelayMs, this, [self, run] {
        // A camera closed meanwhile stays off.
        if (!self || run != self->fCameraStartRun || !self->fCameraSource)
            return;
        self->fCameraSource->Start();
    });
}

// Every error the source reports is logged and shown to the cashier as the same permission
// message.
void TFrameVisitor::CameraStartFailed(const QString& error)
{
    WriteToLog().Error(QStringLiteral("Camera: ") + error);
    if (TFormBase* form = GetOwnerForm())
        form->ShowTextMessage(QStringLiteral("De camera kan niet gestart worden omdat de vereiste permissies niet "
                                             "zijn toegekend."),
                              QString(), false, false, true, nullptr, nullptr, QString());
}

void TFrameVisitor::CloseCamera(bool flag)
{
    Q_UNUSED(flag);
    // Raised before stopping, so a start still pending also stays cancelled when the camera was
    // not yet active.
    ++fCameraStartRun;   // a start still to come is dropped
    if (fCameraSource && fCameraSource->IsActive())
        fCameraSource->Stop();
}

bool TFrameVisitor::CameraActive() const
{
    return fCameraSource && fCameraSource->IsActive();
}

// The newest frame is kept for btnTakePictureClick. Null frames are ignored, so the key is enabled
// only once a real picture has arrived.
void TFrameVisitor::CameraComponentSampleBufferReady(const QImage& frame)
{
    if (frame.isNull())
        return;
    fCurrentFrame = frame;
    imgCameraView->setPixmap(QPixmap::fromImage(frame));
    btnTakePicture->setEnabled(true);
}

void TFrameVisitor::BindPhoto()
{
    LayoutPhoto->setVisible(ActiveTab() == TabItemPasses);
}

void TFrameVisitor::ClearPhotoPreview()
{
    fPhoto = QImage();
    rectPhotoPreview->hide();
    rectPhotoPreview->clear();
}

void TFrameVisitor::btnTakePictureClick()
{
    // Only a picture the camera delivered becomes a photo.
    if (fCurrentFrame.isNull())
        return;
    rectPhotoPreview->hide();
    // The label draws the frame unscaled from its top-left corner, so the target frame's geometry
    // in imgCameraView coordinates selects the same pixels in fCurrentFrame. Any part of the
    // rectangle outside the frame stays black.
    const QRect target = targetFrame->geometry();
    QImage part(target.size(), QImage::Format_RGB32);
    part.fill(Qt::black);
    {
        QPainter p(&part);
        p.drawImage(QPoint(0, 0), fCurrentFrame, target);
    }
    // Scales to exactly 414 x 532. For example, a 259 x 333 part grows by about 1.6 with hardly
    // any change of shape.
    fPhoto = part.scaled(MAX_PHOTO_WIDTH, MAX_PHOTO_HEIGHT, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    rectPhotoPreview->setPixmap(QPixmap::fromImage(fPhoto));
    rectPhotoPreview->show();
}

// The camera is closed while the chooser is open. Only formats of 30 fps or more are listed, and
// fResolutions is kept parallel to the entries so an index maps back to its format.
void TFrameVisitor::SVG2LinkedImageConfigCameraClick()
{
    CloseCamera(false);
    // Stops clear and addItem from signalling while the list is rebuilt. The index is then set to
    // -1 so no entry is preselected.
    const QSignalBlocker block(cmbCameraSettings);
    cmbCameraSettings->clear();
    fResolutions.clear();
    if (fCameraSource)
        for (const TCaptureFormat& f : fCameraSource->Formats())
            if (f.Fps >= 30) {
                cmbCameraSettings->addItem(FormatText(f));
                fResolutions << f;
            }
    cmbCameraSettings->setCurrentIndex(-1);
    cmbCameraSettings->show();
    cmbCameraSettings->raise();
    // Disconnecting first keeps repeated clicks from stacking handlers. The handler uses
    // activated, which only a user's choice fires.
    disconnect(cmbCameraSettings, nullptr, this, nullptr);
    connect(cmbCameraSettings, &QComboBox::activated, this, [this](int index) { cmbCameraSettingsChange(index); });
}

void TFrameVisitor::cmbCameraSettingsChange(int index)
{
    // An out-of-range index, such as -1, changes nothing and leaves the chooser open.
    if (index < 0 || index >= fResolutions.size())
        return;
    const TCaptureFormat chosen = fResolutions.at(index);
    // Stores the choice as the preferred format and saves the settings, so the following
    // SetupCameraHUD picks it through SameFormat and resizes the target frame for it.
    if (dmHelper) {
        MemTable& settings = dmHelper->TableSettings;
        settings.Edit();
        settings.FieldByName(QStringLiteral("CameraPreferredWidth")).SetAsInteger(chosen.Width);
        settings.FieldByName(QStringLiteral("CameraPreferredHeight")).SetAsInteger(chosen.Height);
        settings.FieldByName(QStringLiteral("CameraPreferredFPS")).SetAsFloat(chosen.Fps);
        settings.Post();
        dmHelper->SaveSettings();
    }
    cmbCameraSettings->hide();
    disconnect(cmbCameraSettings, nullptr, this, nullptr);
    cmbCameraSettings->clear();
    fResolutions.clear();
    // Clearing the flag is needed, otherwise SetupCameraHUD would return at once and keep the old
    // format.
    fSetupCameraHUDIsDone = false;
    SetupCameraHUD();
    StartCamera();
}

// Encodes fPhoto as a JPEG at quality 90 and sends it by hand as one multipart part. The random
// 64-bit hex boundary makes it unlikely that the boundary appears inside the image bytes.
void TFrameVisitor::UploadPhoto(int visitorId, std::function<void(bool hasError)> OnDone)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        fPhoto.save(&buffer, "JPEG", 90);
    }
    const QByteArray boundary = "----TilloraPhoto" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"formFile\"; filename=\"formFile.jpg\"\r\n";
    body += "Content-Type: image/jpeg\r\n\r\n";
    body += jpeg;
    body += "\r\n--" + boundary + "--\r\n";
    auto& params = ReqUpdateVisitorImage->RestRequestParams();
    params.ParameterByName(QStringLiteral("visitorId")).Value = QString::number(visitorId);
    params.ParameterByName(QStringLiteral("extension")).Value = QStringLiteral("jpg");
    TRESTRequestParameter& part = params.ParameterByName(QStringLiteral("formFile"));
    part.Bytes = body;
    // The boundary goes into the part's content type so the server can split the body.
    part.ContentType = QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
    QPointer<TFrameVisitor> self(this);
    ReqUpdateVisitorImage->RestRequestExecuteAsync(
        [self, OnDone = std::move(OnDone)](const TServerResult& result) {
            // Drops the sent body once answered, but only while this frame still exists. OnDone is
            // called either way with whether the request failed.
            if (self)
                self->ReqUpdateVisitorImage->RestRequestParams().ParameterByName(QStringLiteral("formFile")).Bytes.clear();
            if (OnDone)
                OnDone(result.HasError());
        },
        true);
}
