// The pass photo through a fake camera: the capture format chosen and remembered, when the camera runs,
// taking the photo from the target frame, and its upload with the visitor save.
#include "tests/visitors/FakeCamera.h"
#include "tests/visitors/VisitorFixture.h"

#include "core/uDmHelper.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/uFrameVisitor.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPainter>
#include <QLineEdit>
#include <QTabBar>

namespace {

const QList<TCaptureFormat> kFormats = {{1280, 720, 30}, {640, 480, 30}, {320, 240, 25}};

class VisitorCamera : public TVisitorFixture
{
protected:
    void SetUp() override
    {
        TVisitorFixture::SetUp();
        helper = std::make_unique<TdmHelper>();
        // A 20 ms start delay keeps the delayed camera start short enough for the waits below;
        // TearDown sets it back to 100 so later tests see that value.
        TFrameVisitor::CameraStartDelayMs = 20;
        // Each camera the frame asks for is a new fake built from the fixture's current formats
        // list, so a test that changes the list before Bind decides what the camera offers; the
        // pointer is kept so tests can drive the camera.
        CameraSourceFactory = [this]() -> ICameraSource* {
            camera = new TFakeCamera(formats);
            return camera;
        };
        dm->TableVisitor->Close();
        frame = new TFrameVisitor(owner.get(), owner.get());
        frame->resize(1200, 760);
        frame->InitMember();
    }
    void TearDown() override
    {
        // Cleared first because the factory captures this fixture, which is about to be destroyed.
        CameraSourceFactory = nullptr;
        TFrameVisitor::CameraStartDelayMs = 100;
        // Destroys the frame and with it the camera, so camera and frame are dangling after this
        // line.
        owner.reset();
        helper.reset();
        TVisitorFixture::TearDown();
    }
    void Passes() { frame->TabControlVisitor->setCurrentIndex(TFrameVisitor::TabItemPasses); }
    void Normal() { frame->TabControlVisitor->setCurrentIndex(TFrameVisitor::TabItemNormal); }
    // Polls for up to 2000 ms, because the camera starts only after the start delay.
    bool Running() { return WaitFor([&] { return camera && camera->IsActive(); }, 2000); }
    void Prefer(int w, int h, double fps)
    {
        // The preferred format is written to the helper's settings table; Post commits it so the
        // frame reads it on its next camera start.
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName("CameraPreferredWidth").SetAsInteger(w);
        s.FieldByName("CameraPreferredHeight").SetAsInteger(h);
        s.FieldByName("CameraPreferredFPS").SetAsFloat(fps);
        s.Post();
    }
    // A frame of the current format: grey, with the target frame's part in red.
    QImage Frame() const
    {
        // The image has the camera's current size, so the red area sits where the target frame
        // lies in the frame's coordinates.
        const TCaptureFormat f = camera->CurrentFormat();
        QImage image(f.Width, f.Height, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QPainter p(&image);
        p.fillRect(frame->targetFrame->geometry(), Qt::red);
        return image;
    }

    std::unique_ptr<TdmHelper> helper;
    QList<TCaptureFormat> formats = kFormats;
    TFakeCamera* camera = nullptr;   // owned by the frame
    TFrameVisitor* frame = nullptr;  // owned by the owner form
};

} // namespace

TEST_F(VisitorCamera, TheFirstSmallFormatIsChosenAndTheChooserOffersThirtyFramesOrMore)
{
    frame->Bind();
    Passes();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->FormatsSet.size(), 1u);
    // Of the three formats, 1280 x 720 is skipped and 640 x 480 is the one set, even though 320 x
    // 240 is smaller.
    EXPECT_EQ(camera->FormatsSet[0].Width, 640);
    EXPECT_EQ(camera->FormatsSet[0].Height, 480);
    EXPECT_EQ(frame->lblRes->text(), "640 x 480");
    EXPECT_FALSE(frame->lblRes->isHidden());
    EXPECT_FALSE(frame->SVG2LinkedImageConfigCamera->isHidden());
    // The target frame keeps the photo's shape.
    EXPECT_NEAR(double(frame->targetFrame->width()) / frame->targetFrame->height(), 414.0 / 532.0, 0.01);
    ASSERT_TRUE(Running());

    frame->SVG2LinkedImageConfigCamera->click();
    // Opening the chooser stops the camera.
    EXPECT_FALSE(camera->IsActive());
    QStringList items;
    for (int i = 0; i < frame->cmbCameraSettings->count(); ++i)
        items << frame->cmbCameraSettings->itemText(i);
    // 320 x 240 at 25 fps is left out, so only the two 30 fps formats are listed.
    EXPECT_EQ(items, (QStringList{"breed: 1280 x Hoog: 720 (fps  30)", "breed: 640 x Hoog: 480 (fps  30)"}));

    // A choice is remembered in the settings file and the camera starts again with it.
    emit frame->cmbCameraSettings->activated(0);
    EXPECT_TRUE(frame->cmbCameraSettings->isHidden());
    EXPECT_EQ(camera->CurrentFormat().Width, 1280);
    EXPECT_EQ(frame->lblRes->text(), "1280 x 720");
    // A fresh helper reads the settings back, which shows the choice was stored and not just kept
    // in memory.
    TdmHelper reread;   // the settings file as the next start reads it
    EXPECT_EQ(reread.TableSettings.FieldByName("CameraPreferredWidth").AsInteger(), 1280);
    EXPECT_EQ(reread.TableSettings.FieldByName("CameraPreferredHeight").AsInteger(), 720);
    EXPECT_EQ(reread.TableSettings.FieldByName("CameraPreferredFPS").AsFloat(), 30.0);
    ASSERT_TRUE(Running());
}

TEST_F(VisitorCamera, APreferenceTheCameraNoLongerOffersKeepsItsOwnFormat)
{
    Prefer(800, 600, 30);
    frame->Bind();
    Passes();
    ASSERT_NE(camera, nullptr);
    // With 800 x 600 not offered, no format is set and the camera keeps the one it started with,
    // so the resolution label stays hidden.
    EXPECT_TRUE(camera->FormatsSet.empty());
    EXPECT_EQ(camera->CurrentFormat().Width, 1920);
    EXPECT_TRUE(frame->lblRes->isHidden());

    // A preference it offers is taken.
    CameraSourceFactory = [this]() -> ICameraSource* { return camera = new TFakeCamera(formats); };
    // Item 1 is "640 x 480", so the chosen item wins over the stored 1280 x 720 preference.
    Prefer(1280, 720, 30);
    frame->SVG2LinkedImageConfigCamera->click();
    emit frame->cmbCameraSettings->activated(1);
    EXPECT_EQ(camera->CurrentFormat().Width, 640);
}

TEST_F(VisitorCamera, WithoutFormatsThereIsNoCameraAndNothingIsSaid)
{
    formats.clear();
    // The owner is shown so that any dialog would actually appear and be found by findChild.
    ShowOwner();
    frame->Bind();
    Passes();
    QTest::qWait(100);
    // With an empty list the camera is never started and the config button is hidden.
    EXPECT_EQ(camera->Starts, 0);
    EXPECT_TRUE(frame->SVG2LinkedImageConfigCamera->isHidden());
    EXPECT_EQ(owner->findChild<TSimpleTextDialog*>(), nullptr);
}

TEST_F(VisitorCamera, TheCameraRunsOnlyInPassen)
{
    frame->Bind();
    Passes();
    // The start waits for CameraStartDelayMs, so right after the tab switch the camera is still
    // off.
    EXPECT_FALSE(camera->IsActive());   // it starts a moment later
    ASSERT_TRUE(Running());
    Normal();
    EXPECT_FALSE(camera->IsActive());
    Passes();
    ASSERT_TRUE(Running());
    frame->TabControlVisitor->setCurrentIndex(TFrameVisitor::TabItemQuick);
    EXPECT_FALSE(camera->IsActive());
    Passes();
    ASSERT_TRUE(Running());
    // Losing application focus stops the camera; going back to Passen through another tab starts
    // it again.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(camera->IsActive());
    frame->TabControlVisitor->setCurrentIndex(TFrameVisitor::TabItemNormal);
    frame->TabControlVisitor->setCurrentIndex(TFrameVisitor::TabItemPasses);
    ASSERT_TRUE(Running());
    frame->CloseCamera(false);   // the main window on a change of work area
    EXPECT_FALSE(camera->IsActive());
    // A start still to come when the camera is closed does not happen.
    Normal();
    Passes();
    frame->CloseCamera(false);
    QTest::qWait(80);
    EXPECT_FALSE(camera->IsActive());
}

TEST_F(VisitorCamera, APhotoIsTheTargetFramesPartAt414By532)
{
    frame->Bind();
    Passes();
    ASSERT_TRUE(Running());
    // Taking a picture needs at least one frame from the camera.
    EXPECT_FALSE(frame->btnTakePicture->isEnabled());
    camera->Send(Frame());
    ASSERT_TRUE(frame->btnTakePicture->isEnabled());
    frame->btnTakePicture->click();
    const QImage photo = frame->Photo();
    ASSERT_EQ(photo.size(), QSize(414, 532));
    // The four corners and the centre (207, 266) are half of 414 x 532; all red shows the crop
    // covers exactly the target frame's area.
    for (const QPoint& p : {QPoint(0, 0), QPoint(413, 0), QPoint(0, 531), QPoint(413, 531), QPoint(207, 266)})
        EXPECT_EQ(QColor(photo.pixel(p)), QColor(Qt::red)) << p.x() << "," << p.y();
    EXPECT_FALSE(frame->rectPhotoPreview->isHidden());
    // Leaving Passen keeps the photo until the next bind.
    Normal();
    EXPECT_FALSE(frame->Photo().isNull());
    // Bind clears the photo, so a new visitor starts without one.
    frame->Bind();
    EXPECT_TRUE(frame->Photo().isNull());
}

TEST_F(VisitorCamera, TheSavedVisitorsPhotoIsUploadedAsAJpeg)
{
    backend.On("POST", "/UpdateVisitor", TFakeAnswer::Json(R"({"visitorId":123})"));
    QList<int> updated;
    frame->VisitorUpdated = [&](int id) { updated << id; };
    frame->Bind();
    Passes();
    ASSERT_TRUE(Running());
    for (auto [edit, text] : {std::pair{frame->tbFirstname, "Pim"}, std::pair{frame->tbLastname, "Post"},
                              std::pair{frame->tbZipcode, "1234 AB"}, std::pair{frame->tbHousnr, "3"}})
        edit->setText(QString::fromLatin1(text));
    camera->Send(Frame());
    frame->btnTakePicture->click();
    // Only the requests made by the save are checked.
    backend.ClearRequests();
    frame->btnSave->click();
    ASSERT_TRUE(WaitFor([&] { return !updated.isEmpty(); }));
    EXPECT_EQ(updated, QList<int>{123});
    const auto uploads = Sent("/SetVisitorImage");
    ASSERT_EQ(uploads.size(), 1u);
    const TFakeRequest& up = uploads[0];
    EXPECT_EQ(up.Header("visitorId"), "123");
    EXPECT_EQ(up.Header("extension"), "jpg");
    const QString type = QString::fromStdString(up.Header("Content-Type"));
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
    // The delimiter in the body is the boundary with "--" in front.
    const QByteArray boundary = "--" + type.mid(type.indexOf('=') + 1).toLatin1();
    const QByteArray body = QByteArray::fromStdString(up.Body);
    // Two matches: the opening delimiter and the closing one, which ends in "--".
    EXPECT_EQ(body.count(boundary), 2);
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"formFile\"; filename=\"formFile.jpg\"\r\n"
                              "Content-Type: image/jpeg\r\n\r\n"));
    // The first blank line in the body ends the one part's headers, so the JPEG bytes start 4
    // bytes later.
    const int start = body.indexOf("\r\n\r\n") + 4;
    // The data ends at the CRLF before the closing delimiter.
    const int end = body.lastIndexOf("\r\n" + boundary);
    const QImage jpeg = QImage::fromData(body.mid(start, end - start), "JPEG");
    // The decoded JPEG has the photo's 414 x 532 size.
    EXPECT_EQ(jpeg.size(), QSize(414, 532));
}

TEST_F(VisitorCamera, WithoutAPhotoNothingIsUploadedAndAFailedUploadLoadsNothing)
{
    backend.On("POST", "/UpdateVisitor", TFakeAnswer::Json(R"({"visitorId":123})"));
    QList<int> updated;
    frame->VisitorUpdated = [&](int id) { updated << id; };
    frame->Bind();
    Passes();
    for (auto [edit, text] : {std::pair{frame->tbFirstname, "Pim"}, std::pair{frame->tbLastname, "Post"},
                              std::pair{frame->tbZipcode, "1234 AB"}, std::pair{frame->tbHousnr, "3"}})
        edit->setText(QString::fromLatin1(text));
    backend.ClearRequests();
    frame->btnSave->click();
    ASSERT_TRUE(WaitFor([&] { return !updated.isEmpty(); }));
    // A save without a photo sends no image upload, but VisitorUpdated is still called.
    EXPECT_TRUE(Sent("/SetVisitorImage").empty());

    // A photo that does not arrive: the visitor is not loaded.
    backend.On("POST", "/SetVisitorImage", TFakeAnswer::Json(R"({"notification":2,"message":"Foto niet opgeslagen"})", 500));
    ASSERT_TRUE(Running());
    camera->Send(Frame());
    frame->btnTakePicture->click();
    // Cleared so only a callback from the second save would count.
    updated.clear();
    backend.ClearRequests();
    frame->btnSave->click();
    // Waits until the upload was sent and the busy mask is gone, so the save has finished.
    ASSERT_TRUE(WaitFor([&] { return !Sent("/SetVisitorImage").empty() && !owner->BusyMaskVisible(); }));
    // The short extra wait gives a late VisitorUpdated call time to arrive before the check.
    QTest::qWait(50);
    // After a failed upload VisitorUpdated is never called.
    EXPECT_TRUE(updated.isEmpty());
}
