#pragma once
// TDialogBase: the base of every dialog. A dialog loads its data when shown (LoadData, ended by the
// inherited LoadData on every path), then answers through OnOk, OnCancel and OnBeforeClose; it is
// never shown modally.
#include "ui/uFormBase.h"

#include <functional>

class QWidget;
class TTQButton;
class TTQButtonBottomBar;

class TDialogBase : public TFormBase
{
    Q_OBJECT
public:
    explicit TDialogBase(QWidget* parent = nullptr);

    // The load step: a dialog that fetches data overrides it, starts its requests and calls the
    // inherited LoadData when its data is in (also after a failure).
    virtual void LoadData();
    // OK and cancel: the base versions close the dialog; overrides validate and act and call the
    // inherited version when they are done.
    virtual void DoOk();
    virtual void DoCancel();
    // Starts a load unless one runs.
    void DoLoadData();
    bool LoadDataBusy() const { return fLoadDataBusy; }

    bool DataLoadHideShow = true;   // content invisible while a load runs
    // How short a dialog whose content scrolls may be made to keep its owner's message bar in sight;
    // 0: never shorter than it wants for that.
    int ShortestBelowTitleBar = 0;
    std::function<void()> OnOk;
    std::function<void()> OnCancel;
    std::function<void()> OnBeforeClose;

    TTQButtonBottomBar* TQButtonBottomBar1;
    TTQButton* btnYes;
    TTQButton* btnNo;
    QWidget* LayoutContent;          // where each dialog places its own content

    double ContentOpacity() const;

    void btnYesClick();
    void btnNoClick();
    void btnCloseClick() override;

protected:
    bool EscapeKeyCanClose = true;
    // Enter presses the key that has the focus; with this set, elsewhere (but in a box that takes
    // typed text or a list) it presses OK, the default key. For message and choice dialogs.
    bool EnterPressesDefault = false;

    void FormShow() override;
    void FormClose() override;
    void WindowTitleChanged() override;
    // The default key (OK) when it shows, else the first control of the content that is no key.
    QWidget* FirstFocus() const override;
    void keyPressEvent(QKeyEvent* event) override;   // FormKeyDown
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void setVisible(bool visible) override;
    // Centres the dialog on its owner. One larger than its owner is not cut off: it fits itself into
    // the owner or the owner's window, whichever is bigger (and sits in that window when needed).
    void CentreOnOwner();

private:
    bool PressOnEnter();
    void SetContentOpacity(double opacity);
    QSize fWantedSize;   // the size the dialog asked for, before any fitting
    QSize fFittedSize;   // the size the last fitting gave it
    bool fFitting = false;
    bool fLoadDataBusy = false;
};
