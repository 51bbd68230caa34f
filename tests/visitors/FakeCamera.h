#pragma once
// A camera for the tests: the capture formats it is given, start and stop counted, and frames sent on
// demand.
#include "visitors/CameraSource.h"

#include <vector>

class TFakeCamera : public ICameraSource
{
public:
    explicit TFakeCamera(QList<TCaptureFormat> formats, TCaptureFormat own = {1920, 1080, 30})
        : fFormats(std::move(formats)), fCurrent(own)
    {
    }
    QList<TCaptureFormat> Formats() const override { return fFormats; }
    void SetFormat(const TCaptureFormat& format) override
    {
        fCurrent = format;
        FormatsSet.push_back(format);
    }
    TCaptureFormat CurrentFormat() const override { return fCurrent; }
    void Start() override
    {
        fActive = true;
        ++Starts;
    }
    void Stop() override
    {
        fActive = false;
        ++Stops;
    }
    bool IsActive() const override { return fActive; }
    // A frame as the camera delivers it.
    void Send(const QImage& frame)
    {
        if (OnFrame)
            OnFrame(frame);
    }

    int Starts = 0;
    int Stops = 0;
    std::vector<TCaptureFormat> FormatsSet;

private:
    QList<TCaptureFormat> fFormats;
    TCaptureFormat fCurrent;
    bool fActive = false;
};
