#pragma once
// TformLogin: the dialog every session starts with. First the member (the venue's account), then the
// account user at a sales desk; when both succeed and the user may sell or reserve, it sends
// TLoginSuccesFullMessage and closes. Closing it any other way ends the application. It shows the
// update notice of the main window's update check and opens the server-connection dialog.
//
// Opened by the main window as a child dialog:
//     auto* login = TFormBase::ChildForm<TformLogin>(mainWindow);
//     login->show();
// and the session starts on TLoginSuccesFullMessage.
#include "ui/uFormDialogBase.h"

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class TdmLogin;
class TTQButton;

class TformLogin : public TDialogBase
{
    Q_OBJECT
public:
    explicit TformLogin(QWidget* owner = nullptr);
    ~TformLogin() override;

    void LoadData() override;
    // Logs the member in with the two boxes; with either empty it only shows where to type (and,
    // unless automatic, the error), then runs after.
    void DoMemberLogin(std::function<void()> after, bool automatic);
    void DoUserLogin();
    void DoChangeMember();
    void LoadSuperUserMembers();
    void ShowSuperUserControls();
    void PopulateMemberTextboxFromCombo();
    void SetInUserProperFocusOnControl();
    void ShowErrorMessage(const QString& text);
    void HideErrorMessage();
    // Ends the application (the default; tests put their own in).
    void ApplicationTerminate();
    static inline std::function<void()> ApplicationTerminator;
    static bool ApplicationTerminating();

    // Handlers.
    void btnMemberLoginClick();
    void btnLoginUserClick();
    void btnNotThisMemberClick();
    void lblChangeServerConnectionClick();
    void TabControlLoginChange();

    bool TerminateOnClose() const { return fTerminateOnClose; }
    bool MemberPageActive() const;
    bool UserPageActive() const;

    TdmLogin* dmLogin = nullptr;

    QLabel* lblVersion;
    QLabel* lblNewVersion;
    QLabel* lblChangeServerConnection;
    QFrame* LayoutError;
    QLabel* lblError;
    QLabel* ImgLogo;
    QStackedWidget* TabControlLogin;
    QWidget* TabItemMemberLogin;
    QWidget* TabItemUserLogin;
    QLabel* lblTitleLoginMember;
    QComboBox* cmbMembers2;
    QLineEdit* tbMemberLoginName;
    QLineEdit* tbMemberPw;
    TTQButton* btnMemberLogin;
    QLabel* lblLoggedInAsMember;
    TTQButton* btnNotThisMember;
    QComboBox* cmbTillora;
    QLineEdit* tbUserName;
    QLineEdit* tbUserPw;
    TTQButton* btnLoginUser;

protected:
    void FormClose() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // message: empty for the back end's refusal of the member's data, else what to show instead.
    void MemberLoginAnswer(bool ok, const QString& message, bool automatic);
    void UserLoginAnswer(bool ok, const QString& message);
    void SetActivePage(QWidget* page);
    void BindToSetting(QLineEdit* edit, const QString& field);
    void RefreshBoundEdits();
    void FillDesks();
    void FillMembers();
    void DeskChosen(int index);
    void MoveFocus(QWidget* from, bool forward, bool skipButtons);
    void EndLoading();

    bool fTerminateOnClose = true;
    int fSubscriberIdUpdater = 0;
    bool fFillingDesks = false;
    QObject* fEnterPressedIn = nullptr;
    QWidget* fActivePage = nullptr;   // none until the first load
    QVBoxLayout* fColumn = nullptr;   // logo, error strip, pages, links
    QList<QPair<QLineEdit*, QString>> fBound;
};
