#pragma once
// The camera behind the visitor editor's pass photo, as the editor sees it: the capture formats the
// camera offers, the choice of one, start, stop and the frames. The program's source runs on Qt
// Multimedia in a module of its own (camera/, loaded when the "Passen" form first needs the camera);
// the tests hand in a fake with chosen formats and synthetic frames. Only Qt value types and this
// plain interface cross between the module and the program.
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

struct TCaptureFormat
{
    int Width = 0;
    int Height = 0;
    double Fps = 0;   // the format's maximum frame rate
};

class ICameraSource
{
public:
    virtual ~ICameraSource() = default;
    // Empty when there is no camera or it offers nothing.
    virtual QList<TCaptureFormat> Formats() const = 0;
    virtual void SetFormat(const TCaptureFormat& format) = 0;
    virtual TCaptureFormat CurrentFormat() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

    // Called on the main thread: every new frame, and a camera that could not be started.
    std::function<void(const QImage& frame)> OnFrame;
    std::function<void(const QString& error)> OnError;
};

// Makes the camera source when the editor first needs it; null (or no function) means no camera.
// The program installs the module's source at start-up, tests a fake. The caller owns the source.
inline std::function<ICameraSource*()> CameraSourceFactory;
