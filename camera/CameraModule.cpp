// The program's camera on Qt Multimedia: the default video input into a video sink; every frame is
// handed to the main thread as an image.
#include "camera/CameraModule.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

// Owns the camera, the sink and the session that ties them; frames arrive in the sink and reach
// OnFrame as QImage.
class TQtCameraSource : public ICameraSource
{
public:
    // fContext is the receiver of both connections, so their lambdas run in the thread that
    // created the source and stop once fContext is deleted.
    explicit TQtCameraSource(const QCameraDevice& device)
        : fDevice(device), fCamera(std::make_unique<QCamera>(device)), fSink(std::make_unique<QVideoSink>()),
          fContext(std::make_unique<QObject>())
    {
        fSession.setCamera(fCamera.get());
        fSession.setVideoSink(fSink.get());
        // The sink may report from the camera's thread: the frame goes to the main thread first.
        QObject::connect(fSink.get(), &QVideoSink::videoFrameChanged, fContext.get(),
                         [this](const QVideoFrame& frame) {
                             // Frames still queued after Stop, or arriving with no OnFrame set,
                             // are dropped.
                             if (OnFrame && fCamera->isActive())
                                 OnFrame(frame.toImage());
                         },
                         Qt::QueuedConnection);
        QObject::connect(fCamera.get(), &QCamera::errorOccurred, fContext.get(),
                         [this](QCamera::Error error, const QString& text) {
                             // A report of NoError is ignored, and errors go nowhere without
                             // OnError.
                             if (error != QCamera::NoError && OnError)
                                 OnError(text);
                         },
                         Qt::QueuedConnection);
    }
    // fContext goes first: deleting it disconnects both lambdas, which capture this, and discards
    // hand-overs still queued, so none reaches a source being destroyed.
    ~TQtCameraSource() override
    {
        fContext.reset();
        fCamera->stop();
    }

    // One entry per device format, its maximum frame rate taken as the fps.
    QList<TCaptureFormat> Formats() const override
    {
        QList<TCaptureFormat> out;
        for (const QCameraFormat& f : fDevice.videoFormats())
            out.append({f.resolution().width(), f.resolution().height(), double(f.maxFrameRate())});
        return out;
    }
    // Needs an exact resolution and a fuzzily equal fps; with no match the camera keeps its
    // current format.
    void SetFormat(const TCaptureFormat& format) override
    {
        for (const QCameraFormat& f : fDevice.videoFormats())
            if (f.resolution() == QSize(format.Width, format.Height) && qFuzzyCompare(double(f.maxFrameRate()), format.Fps)) {
                fCamera->setCameraFormat(f);
                return;
            }
    }
    TCaptureFormat CurrentFormat() const override
    {
        const QCameraFormat f = fCamera->cameraFormat();
        return {f.resolution().width(), f.resolution().height(), double(f.maxFrameRate())};
    }
    void Start() override { fCamera->start(); }
    void Stop() override { fCamera->stop(); }
    bool IsActive() const override { return fCamera->isActive(); }

private:
    QCameraDevice fDevice;
    std::unique_ptr<QCamera> fCamera;
    std::unique_ptr<QVideoSink> fSink;
    QMediaCaptureSession fSession;
    std::unique_ptr<QObject> fContext;   // the receiver of the hand-overs; goes first
};

} // namespace

extern "C" {

// The loader compares this against its own kCameraModuleInterfaceVersion before calling anything
// else.
Q_DECL_EXPORT int TilloraCameraModuleVersion()
{
    return kCameraModuleInterfaceVersion;
}

Q_DECL_EXPORT ICameraSource* TilloraCameraOpen()
{
    // Only the system's default video input is opened; without one the result is null.
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return nullptr;
    return new TQtCameraSource(device);
}
}
