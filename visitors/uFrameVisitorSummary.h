#pragma once
// TfrmVisitorSummary: the narrow panel at the edge of the main window with the visitor of the sale:
// hidden, docked (a strip with the name written upwards) or full (the picture, the name, e-mail,
// organisation, postal code and city, the passes and wallet cards, and keys to detach the visitor
// and open the order history). The main window owns the panel's width and calls
// SetVisitorSummaryModus.
#include "ui/uFrameBase.h"
#include "visitors/VisitorSummaryModus.h"

#include <functional>

class QLabel;
class QScrollArea;
class TFormBase;
class TFrameVisitorWalletsAndPasses;
class TTQButton;

// The round picture.
class TCircleImage : public QWidget
{
public:
    explicit TCircleImage(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetImage(const QImage& image);
    const QImage& Image() const { return fImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage fImage;
};

class TfrmVisitorSummary : public TframeBase
{
    Q_OBJECT
public:
    explicit TfrmVisitorSummary(QObject* owner = nullptr, QWidget* parent = nullptr);

    void SetVisitorSummaryModus(TVisitorSummaryModus mode);
    TVisitorSummaryModus VisitorSummaryModus() const { return fVisitorSummaryModus; }
    // False while the loaded order is paid (0) or authorised (1).
    bool btnDifferentVisitorEnabled() const;
    void LoadProfilePicture();
    bool HasImage() const { return fHasImage; }
    int LastVisitorLoaded() const { return fLastVisitorLoaded; }

    void btnDockedModeClick();
    void btnOpenModeClick();
    void btnRemoveVisitorClick();
    void btnHistoryListClick();

    TFormBase* OwnerForm = nullptr;
    std::function<void()> OnRemoveVisitor;
    std::function<void()> OnDockVisitor;
    std::function<void()> OnUndockVisitor;

    QWidget* LayoutContent;
    QWidget* LayoutButtons;
    TTQButton* btnRemoveVisitor;
    TTQButton* btnDockedMode;
    TTQButton* btnOpenMode;
    TTQButton* btnCloseSummary;
    TTQButton* btnHistoryList;
    QWidget* LayoutImage;
    QLabel* imgPlaceholder;
    TCircleImage* CircleMain;
    QLabel* lblSideSummary;
    QWidget* LayoutInformation;
    QLabel* lblLastname;
    QLabel* lblEmail;
    QLabel* lblOrganisation;
    QLabel* lblZipCode;
    // Everything under the keys, the passes and wallets last: it scrolls as one.
    QScrollArea* VertScrollBoxPasses;
    TFrameVisitorWalletsAndPasses* FrameWalletsAndPasses() const { return fFrameWalletsAndPasses; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutFull();
    void FadeIn(QWidget* widget);

    int fLastVisitorLoaded = 0;
    bool fHasImage = false;
    TVisitorSummaryModus fVisitorSummaryModus;
    TFrameVisitorWalletsAndPasses* fFrameWalletsAndPasses;
    int fPictureRequest = 0;   // answers of an earlier picture request are dropped
    bool fLayingOut = false;
};
