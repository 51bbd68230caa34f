#pragma once
// TFrameVisitor: the work-area frame in which the cashier enters a new visitor or edits the one of the
// sale. Which rows show, in which order, and which must be filled come from the back end as three form
// contexts, one per input mode ("Snel", "Normaal", "Passen"). The frame validates the mandatory rows,
// sends every value as a header of UpdateVisitor, looks a Dutch address up from postal code and house
// number, and hosts the interests and characteristics pickers and the visitor's wallets and passes.
// The edits show the one row of the main data module's TableVisitor and are written back into it.
#include "ui/uFrameBase.h"

#include "visitors/CameraSource.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class MemTable;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QTabBar;
class TFrameVisitorWalletsAndPasses;
class TGuardedRequest;
class TTQButton;
class TTQToolbar;
class TVisitorDateEdit;
class TZKRESTResponseDataSetAdapter;
class TZKRestFDMemTable;
class TframeHierarchy;
class TfrmAssociation;
enum class TNotSent;
struct TDoubtSubject;
enum class TLookUpFound;
namespace VisitorSave {
struct TSent;
}

class TFrameVisitor : public TframeBase
{
    Q_OBJECT
public:
    explicit TFrameVisitor(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFrameVisitor() override;

    // The venue's visitor settings: the right-hand column at half the width, the input modes.
    void InitMember();
    // Shows the loaded visitor (or a new one) in the active mode's form.
    void Bind();
    void SetActiveTabToFirst();
    // Sends the visitor (and the photo taken); OnDone(hasError) once every request is answered. A save
    // whose answer was lost is looked up before the next goes out, and a new visitor's save first lists
    // the visitors that match it already (see VisitorSave.h).
    void VisitorUpdate(std::function<void(bool hasError)> OnDone);
    // The visitor the last save stored, as its answer (or the look-up of a lost one) named it; 0 when
    // none did.
    int SavedVisitorId() const { return fSavedVisitorId; }
    // A save's answer was lost and no look-up has settled it yet.
    bool SaveInDoubt() const;

    static constexpr const char* kSaveNotConfirmedMessage =
        "Het is niet bekend of de bezoeker is opgeslagen: de server heeft het niet bevestigd. Bij de volgende "
        "keer \"Opslaan\" wordt eerst gezocht of de bezoeker al bestaat.";
    static constexpr const char* kMatchesNotKnownMessage =
        "De bezoeker is niet opgeslagen: er kon niet worden nagegaan welke bezoekers met deze gegevens al bestaan. "
        "Probeer het over enkele ogenblikken opnieuw.";
    static constexpr const char* kPhotoNotSavedMessage =
        "De bezoeker is opgeslagen, maar de foto niet. Druk nogmaals op \"Opslaan\" om de foto te versturen.";
    // The mandatory rows left empty, as the red bar lists them; true when there are none.
    bool VisitorValidatedOK(QString& message);
    std::function<void(int visitorId)> VisitorUpdated;

    // ---- the pass photo and its camera
    static constexpr int MAX_PHOTO_WIDTH = 414;
    static constexpr int MAX_PHOTO_HEIGHT = 532;
    // How long after the "Passen" form the camera starts; tests shorten it.
    static inline int CameraStartDelayMs = 100;
    // Switches the camera off when it is on (a start still to come is dropped); the flag is not read.
    void CloseCamera(bool flag);
    // Once: the camera's formats, the one to use and the target frame that fits it.
    void SetupCameraHUD();
    void StartCamera();
    void DoStartCamera();
    // The photo area shows in the "Passen" mode only.
    void BindPhoto();
    // Forgets the photo taken.
    void ClearPhotoPreview();
    // The photo to send with the next save; null when none was taken.
    QImage Photo() const { return fPhoto; }
    bool CameraAvailable() const { return fCameraIsAvailable; }
    bool CameraActive() const;
    ICameraSource* CameraComponent() const { return fCameraSource.get(); }
    void btnTakePictureClick();
    void SVG2LinkedImageConfigCameraClick();
    void cmbCameraSettingsChange(int index);
    void CameraComponentSampleBufferReady(const QImage& frame);

    // ---- event handlers
    void btnSaveClick();
    void btnHistoryListClick();
    void TabControlVisitorChange();
    void sbFemaleClick();
    void sbMaleClick();
    void tbHousnrExit();
    void btnClearShowSearchEditClick();

    enum TModeTab { TabItemQuick = 0, TabItemNormal = 1, TabItemPasses = 2 };
    int ActiveTab() const;

    // One row of the form: its caption and the edit that must be filled when the row is mandatory
    // (none for the rows that can never be).
    struct TVisitorRow
    {
        QString ContextKey;
        QWidget* Row = nullptr;
        QLabel* Caption = nullptr;
        QWidget* Required = nullptr;
    };
    const std::vector<TVisitorRow>& Rows() const { return fRows; }
    const QList<QWidget*>& RequiredFields() const { return fRequiredFields; }

    // ---- components
    TTQToolbar* ToolbarVisitor;
    TTQButton* btnHistoryList;
    TTQButton* btnSave;
    QTabBar* TabControlVisitor;
    QFrame* rectValidationError;
    QLabel* lblValidationError;
    TTQButton* btnClearShowSearchEdit;
    QScrollArea* VertScrollBoxVisitor;
    QWidget* LayoutFields;
    QWidget* RowNumber;
    QLabel* lblNumber;
    QWidget* RowUpdate;
    QLabel* lblUpdate;
    QLineEdit* tbEmail;
    QCheckBox* SwitchEmail;
    QWidget* RowGenderButtons;
    TTQButton* sbFemale;
    TTQButton* sbMale;
    QCheckBox* CheckBoxGender;
    QWidget* RowGenderCombo;
    QComboBox* cmbGender;
    QLineEdit* textboxOrganisation;
    QLineEdit* tbInitials;
    QLineEdit* tbFirstname;
    QLineEdit* tbInfix;
    QLineEdit* tbLastname;
    QLineEdit* tbStreet;
    QLineEdit* tbHousnr;
    QLineEdit* tbZipcode;
    QLineEdit* tbCity;
    QLineEdit* tbPhone1;
    QLineEdit* tbPhoneMobile;
    TVisitorDateEdit* DateTimeDateOfBirth;
    QLineEdit* tbPassword;
    QLineEdit* tbBankAccount;
    QPlainTextEdit* Memo1;
    QWidget* LayoutRight;
    QWidget* LayoutPhoto;
    QLabel* imgCameraView;
    QFrame* targetFrame;
    QLabel* rectPhotoPreview;
    QLabel* lblRes;
    TTQButton* SVG2LinkedImageConfigCamera;
    QComboBox* cmbCameraSettings;
    TTQButton* btnTakePicture;
    QScrollArea* VertScrollBoxRight;
    QWidget* LayoutGenres;
    QWidget* LayoutCharacteristics;

    MemTable* tableVisitorQuick;
    MemTable* tableVisitorNormal;
    MemTable* tableVisitorPass;
    MemTable* tableActiveTabVisitor;
    TZKRestFDMemTable* ReqUpdateVisitor;
    TZKRestFDMemTable* TableAddressLookup;
    TZKRestFDMemTable* ReqUpdateVisitorImage;

    TFrameVisitorWalletsAndPasses* FrameWalletsAndPasses() const { return fFrameWalletsAndPasses; }
    TfrmAssociation* FrmGenres() const { return fFrmGenres; }
    TframeHierarchy* FrmCharacteristics() const { return fFrmCharacteristics; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolbar();
    void BuildFields();
    void BuildRight();
    void BuildPhoto();
    void CameraStartFailed(const QString& error);
    QWidget* NewRow(const QString& name, const QString& caption, QWidget* edit, int height = 0);
    void AddRow(const QString& contextKey, QWidget* row, QWidget* required);
    void SetVisitorInputPossiblityVisiblity();
    void SetContextType(bool binding);
    void PlaceRows(int top);
    void BindVisitorManies();
    void InitVisitor();
    // The visitor row into the edits and back; ControlsToRow edits the row only when a value changed.
    void RowToControls(bool newVisitor);
    void ControlsToRow();
    void SetRequestHeaders();
    void CheckForAndDoAddressLookup();
    void UploadPhoto(int visitorId, std::function<void(bool hasError)> OnDone);
    VisitorSave::TSent SentVisitor() const;
    void VisitorSaveAnswered(const QString& entry, std::function<void(bool hasError)> OnDone);
    void VisitorSaveNotSent(TNotSent why, std::function<void(bool hasError)> OnDone, const QString& said = QString());
    // The save of the visitor entered as `entry` goes out about `subject`, its doubt listing `before`
    // (VisitorSave::FindBefore).
    void SendVisitor(const TDoubtSubject& subject, const VisitorSave::TSent& sent, const QJsonObject& before,
                     const QString& entry, std::function<void(bool hasError)> OnDone);
    // The visitor the save stored is the one being edited: its id is kept at once, so the next save
    // edits it and a photo that did not arrive goes to it.
    void KeepSavedVisitor(int visitorId);
    void ShowSaveProblem(const QString& problem);
    void LayoutFrame();
    QList<QLabel*> Captions() const;
    int FieldsWidthNeeded() const;
    int KeysLeastWidth() const;
    void SetCaptionsAbove(bool above);
    void FitRowsToWidth();
    void RefreshContexts();
    // The ids of a stored choice list ("[2,5]").
    static QList<int> StoredIds(const QString& text);

    QList<QWidget*> fRequiredFields;
    int fWalletLastLoadedVisitorId = -1;
    double fControlWidth = -1;
    bool fCaptionsAbove = false;
    bool fSaving = false;
    std::unique_ptr<TGuardedRequest> fSaveGuard;
    TZKRestFDMemTable* ReqVisitorsBeforeSave = nullptr;
    int fSavedVisitorId = 0;
    int fFoundVisitorId = 0;    // what the look-up of a lost save found
    // The visitor being entered ("new-<n>" for each new one, "visitor-<id>" for a stored one): an answer
    // that comes after the form moved on names another visitor than the one shown.
    QString fEntry;
    // What the last save stored (its subject in the book of doubts).
    QJsonObject fSentSubject;
    int fNewEntries = 0;
    QImage fPhoto;
    QString fPermissionCamera;   // no permission service here: the camera counts as allowed
    bool fSetupCameraHUDIsDone = false;
    bool fCameraIsAvailable = true;
    int fCameraStartRun = 0;     // a pending start of an earlier run is dropped
    std::unique_ptr<ICameraSource> fCameraSource;
    QImage fCurrentFrame;
    QList<TCaptureFormat> fResolutions;   // the chooser's entries
    std::vector<TVisitorRow> fRows;
    std::vector<TZKRESTResponseDataSetAdapter*> fContextAdapters;
    TFrameVisitorWalletsAndPasses* fFrameWalletsAndPasses;
    TfrmAssociation* fFrmGenres;
    TframeHierarchy* fFrmCharacteristics;
};
