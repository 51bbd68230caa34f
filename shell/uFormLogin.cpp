/*
 * Runs the two-step log-in: the member's (organisation's) name and password first, then a user's
 * name and password with a chosen desk. The member, password and user boxes are bound to fields of
 * the helper module's settings row. Typing writes into that row, and each refill, row change or
 * cursor move of the table writes the row back into the boxes. LoadData shows the member page,
 * loads the stored settings and tries the member log-in at once. A good answer brings the user
 * page. A user log-in that passes the role check sends the success message and closes the form;
 * every other close ends the application.
 */
#include "shell/uFormLogin.h"

#include "core/AppConfig.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/Utils.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmLogin.h"
#include "core/uDmMain.h"
#include "core/uTranslatorHelp.h"
#include "shell/uFormServerConnection.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Set by ApplicationTerminate when no test terminator is set. From then on ApplicationTerminating
// reports true and DoMemberLogin starts no further log-in.
bool gTerminating = false;

// Null when there is no helper module, so every caller here checks for null before touching the
// table.
MemTable* Settings()
{
    return dmHelper ? &dmHelper->TableSettings : nullptr;
}

// A missing, inactive or empty table gives an empty string, so callers that compare or search with
// it treat a missing row as an empty value.
QString SettingText(const QString& field)
{
    MemTable* s = Settings();
    if (!s || !s->Active() || s->IsEmpty())
        return {};
    return s->FieldByName(field).AsString();
}

// Puts the row in edit unless it already is.
void EditSettings(MemTable& s)
{
    // A row already being inserted is left as it is, so the fields set next go into the new row
    // rather than into an edit of another.
    if (s.State() != TDataSetState::dsEdit && s.State() != TDataSetState::dsInsert)
        s.Edit();
}

// Posts only a row that is being edited or inserted. Each write here is EditSettings, then
// SetAsString, then PostSettings, and this is where the table is told of the change.
void PostSettings(MemTable& s)
{
    if (s.State() == TDataSetState::dsEdit || s.State() == TDataSetState::dsInsert)
        s.Post();
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& prompt, bool masked)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(prompt);
    e->setMinimumHeight(36);
    // Masked boxes hold passwords, so the typed characters are hidden.
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

TTQButton* MakeButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new TTQButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->SetTQButtonType(TTQButtonType::tqPlainType);   // as wide as the form
    b->setMinimumHeight(40);
    // Expanding across and fixed in height: the button fills the column's width at its minimum
    // height of 40.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TStyles::SetStyleLookup(b, QStringLiteral("buttonstyle"));
    return b;
}

// A drop-down of the venue's members or desks: a long name ends in "…" within the form's width
// rather than widening it.
QComboBox* NewNameBox(QWidget* parent)
{
    auto* box = new TElidedComboBox(parent);
    // Sized from a 12-character minimum rather than from the longest entry, so a long name is cut
    // short by the box rather than setting the form's width.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    return box;
}

} // namespace

// Builds every widget in code, wires the settings, desk and member tables to the boxes, and leaves
// the form with no page shown. LoadData has to run before any page or log-in appears.
TformLogin::TformLogin(QWidget* owner) : TDialogBase(owner)
{
    setObjectName(QStringLiteral("formLogin"));
    setWindowTitle(QStringLiteral("Zelkora Tillora"));
    resize(460, 480);
    setMinimumSize(430, 460);

    // 1. The login module, owned by the form.
    dmLogin = new TdmLogin(this);
    ::dmLogin = dmLogin;

    // The base dialog's yes/no buttons and bottom bar are not used; each page has its own log-in
    // button.
    btnYes->hide();
    btnNo->hide();
    TQButtonBottomBar1->hide();

    lblVersion = new QLabel(TQToolbar3);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    TQLayout::SetAlign(lblVersion, TAlignLayout::Left);
    TQLayout::SetMargins(lblVersion, QMargins(10, 0, 0, 0));
    lblVersion->setMinimumWidth(110);

    auto* column = new QVBoxLayout(LayoutContent);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(8);

    ImgLogo = new QLabel(LayoutContent);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setAlignment(Qt::AlignCenter);
    ImgLogo->setPixmap(TStyles::Icon(QStringLiteral("ticket")).pixmap(56, 56));
    // The icon is fetched again on each theme change, because a pixmap set once keeps the old
    // theme's look. The label is the connection's context, so the connection ends with it.
    connect(&TStyles::Instance(), &TStyles::ThemeChanged, ImgLogo,
            [this] { ImgLogo->setPixmap(TStyles::Icon(QStringLiteral("ticket")).pixmap(56, 56)); });
    column->addWidget(ImgLogo);

    // The error strip joins the column when it is first shown (ShowErrorMessage), as the user step
    // joins the pages: until then showing the form does not style it.
    LayoutError = new QFrame();
    LayoutError->setObjectName(QStringLiteral("LayoutError"));
    // A red strip with a white border; the QLabel rule keeps the message label transparent so the
    // strip's colour shows through behind white text.
    LayoutError->setStyleSheet(QStringLiteral(
        "QFrame#LayoutError { background-color: #d32f2f; border: 2px solid #ffffff; border-radius: 4px; }"
        "QLabel { color: #ffffff; background: transparent; border: none; }"));
    auto* errorRow = new QHBoxLayout(LayoutError);
    errorRow->setContentsMargins(8, 6, 8, 6);
    lblError = new QLabel(LayoutError);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    errorRow->addWidget(lblError);
    // Kept so that ShowErrorMessage can insert the strip into the column at index 1, right under
    // the logo.
    fColumn = column;

    TabControlLogin = new QStackedWidget(LayoutContent);
    TabControlLogin->setObjectName(QStringLiteral("TabControlLogin"));
    // The stretch factor of 1 gives the pages all the height the logo, error strip and bottom row
    // leave free.
    column->addWidget(TabControlLogin, 1);

    // Member page.
    TabItemMemberLogin = new QWidget(TabControlLogin);
    TabItemMemberLogin->setObjectName(QStringLiteral("TabItemMemberLogin"));
    auto* member = new QVBoxLayout(TabItemMemberLogin);
    member->setContentsMargins(0, 0, 0, 0);
    member->setSpacing(10);
    lblTitleLoginMember = new QLabel(QStringLiteral("Aanmelden member"), TabItemMemberLogin);
    lblTitleLoginMember->setObjectName(QStringLiteral("lblTitleLoginMember"));
    QFont titleFont = lblTitleLoginMember->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    lblTitleLoginMember->setFont(titleFont);
    member->addWidget(lblTitleLoginMember);
    cmbMembers2 = NewNameBox(TabItemMemberLogin);
    cmbMembers2->setObjectName(QStringLiteral("cmbMembers2"));
    cmbMembers2->setMinimumHeight(36);
    // ShowSuperUserControls decides this box's visibility: it shows it only while a super user is
    // on the member page.
    cmbMembers2->hide();
    TListWhenShown::Install(cmbMembers2);   // shown only to a venue with several members
    member->addWidget(cmbMembers2);
    tbMemberLoginName = MakeEdit(TabItemMemberLogin, QStringLiteral("tbMemberLoginName"), QStringLiteral("Member"), false);
    member->addWidget(tbMemberLoginName);
    tbMemberPw = MakeEdit(TabItemMemberLogin, QStringLiteral("tbMemberPw"), QStringLiteral("Wachtwoord"), true);
    member->addWidget(tbMemberPw);
    btnMemberLogin = MakeButton(TabItemMemberLogin, QStringLiteral("btnMemberLogin"), QStringLiteral("Aanmelden member"));
    member->addWidget(btnMemberLogin);
    member->addStretch(1);
    TabControlLogin->addWidget(TabItemMemberLogin);

    // User page. It joins the pages when it is first shown (SetActivePage): showing the form styles
    // every part it holds, seen or not, and this page is seen only after the member login.
    TabItemUserLogin = new QWidget();
    TabItemUserLogin->setObjectName(QStringLiteral("TabItemUserLogin"));
    auto* user = new QVBoxLayout(TabItemUserLogin);
    user->setContentsMargins(0, 0, 0, 0);
    user->setSpacing(10);
    auto* memberRow = new QHBoxLayout();
    lblLoggedInAsMember = new TElidedLabel(TabItemUserLogin);   // the member as the back end names it
    lblLoggedInAsMember->setObjectName(QStringLiteral("lblLoggedInAsMember"));
    // The same bold 18-pixel font as the member page's title, so both pages head alike.
    lblLoggedInAsMember->setFont(titleFont);
    memberRow->addWidget(lblLoggedInAsMember, 1);
    btnNotThisMember = new TTQButton(TabItemUserLogin);
    btnNotThisMember->setObjectName(QStringLiteral("btnNotThisMember"));
    btnNotThisMember->setText(QStringLiteral("Niet deze member?"));
    btnNotThisMember->SetTQButtonType(TTQButtonType::tqPlainType);
    TStyles::SetStyleLookup(btnNotThisMember, QStringLiteral("speedbuttonstyle"));
    btnNotThisMember->setMinimumHeight(30);
    memberRow->addWidget(btnNotThisMember);
    user->addLayout(memberRow);
    cmbTillora = NewNameBox(TabItemUserLogin);
    cmbTillora->setObjectName(QStringLiteral("cmbTillora"));
    cmbTillora->setMinimumHeight(36);
    TListWhenShown::Install(cmbTillora);    // its page shows after the member login
    user->addWidget(cmbTillora);
    tbUserName = MakeEdit(TabItemUserLogin, QStringLiteral("tbUserName"), QStringLiteral("Gebruiker"), false);
    user->addWidget(tbUserName);
    tbUserPw = MakeEdit(TabItemUserLogin, QStringLiteral("tbUserPw"), QStringLiteral("Wachtwoord"), true);
    user->addWidget(tbUserPw);
    btnLoginUser = MakeButton(TabItemUserLogin, QStringLiteral("btnLoginUser"), QStringLiteral("Aanmelden gebruiker"));
    user->addWidget(btnLoginUser);
    user->addStretch(1);

    auto* bottom = new QHBoxLayout();
    lblChangeServerConnection = new QLabel(LayoutContent);
    lblChangeServerConnection->setObjectName(QStringLiteral("lblChangeServerConnection"));
    // The link's target is never followed: linkActivated calls lblChangeServerConnectionClick
    // whatever the href holds.
    lblChangeServerConnection->setText(
        QStringLiteral("<a href=\"#\" style=\"color: #3f9fff;\">Verander server connectie</a>"));
    lblChangeServerConnection->setTextFormat(Qt::RichText);   // the program's own link
    lblChangeServerConnection->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    bottom->addWidget(lblChangeServerConnection);
    lblNewVersion = new QLabel(LayoutContent);
    lblNewVersion->setObjectName(QStringLiteral("lblNewVersion"));
    // The update check's outcome takes the room beside the link and a second line where it needs one.
    lblNewVersion->setWordWrap(true);
    lblNewVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNewVersion->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bottom->addWidget(lblNewVersion, 1);
    column->addLayout(bottom);

    connect(btnMemberLogin, &QToolButton::clicked, this, [this] { btnMemberLoginClick(); });
    connect(btnLoginUser, &QToolButton::clicked, this, [this] { btnLoginUserClick(); });
    connect(btnNotThisMember, &QToolButton::clicked, this, [this] { btnNotThisMemberClick(); });
    connect(lblChangeServerConnection, &QLabel::linkActivated, this, [this] { lblChangeServerConnectionClick(); });
    // activated fires only on a choice the user makes, so refilling the list in FillMembers never
    // writes a member name into the settings.
    connect(cmbMembers2, qOverload<int>(&QComboBox::activated), this, [this] { PopulateMemberTextboxFromCombo(); });
    // currentIndexChanged also fires when FillDesks sets the index; DeskChosen ignores those calls
    // through fFillingDesks.
    connect(cmbTillora, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { DeskChosen(i); });
    // Closing the desk list by a choice moves on as on entering the user page.
    connect(cmbTillora, qOverload<int>(&QComboBox::activated), this, [this] { SetInUserProperFocusOnControl(); });

    // Only these three boxes are bound. The user's password is never stored in the settings, so
    // code that must empty it clears the box itself.
    BindToSetting(tbMemberLoginName, QStringLiteral("MemberName"));
    BindToSetting(tbMemberPw, QStringLiteral("MemberPassword"));
    BindToSetting(tbUserName, QStringLiteral("UserName"));
    if (MemTable* s = Settings()) {
        // Any way the settings row can change reaches the boxes, so settings loaded by
        // LoadSettings show up without a separate call.
        connect(s, &MemTable::Refilled, this, [this] { RefreshBoundEdits(); });
        connect(s, &MemTable::RowChanged, this, [this] { RefreshBoundEdits(); });
        connect(s, &MemTable::CurrentChanged, this, [this] { RefreshBoundEdits(); });
    }
    if (dmMain) {
        // A refill or cursor move of the desk table rebuilds the desk list and moves its selection
        // to the current row.
        connect(dmMain->TableTilloras, &MemTable::Refilled, this, [this] { FillDesks(); });
        connect(dmMain->TableTilloras, &MemTable::CurrentChanged, this, [this] { FillDesks(); });
    }
    // A refill of the member table, as LoadSuperUserMembers brings, rebuilds the member drop-down.
    connect(dmLogin->tableMembers, &MemTable::Refilled, this, [this] { FillMembers(); });

    // eventFilter handles Enter and the arrow keys in these widgets, and a double click in the
    // member name box.
    for (QWidget* w : std::initializer_list<QWidget*>{tbMemberLoginName, tbMemberPw, btnMemberLogin, tbUserName,
                                                      tbUserPw, btnLoginUser, cmbMembers2, cmbTillora})
        w->installEventFilter(this);

    // 2. No page yet; the pages show once the member login has an outcome.
    fTerminateOnClose = true;
    fActivePage = nullptr;
    TabControlLogin->hide();
    LayoutError->hide();
    // 3. No member until one logs in.
    if (dmMain)
        dmMain->RESTClientMain->SetDefaultHeader(QStringLiteral("m"), QString());
    // 4.
    lblVersion->setText(Utils::GetBuildInfoAsString());
    // Hidden until an update message arrives with Visible set.
    lblNewVersion->hide();
    // 5.
    QPointer<TformLogin> self(this);
    // The QPointer drops a message that comes after the form is gone. The id is kept so FormClose
    // and the destructor can unsubscribe.
    fSubscriberIdUpdater = TMsg::Subscribe<TUpdateMessage>([self](TUpdateMessage m) {
        if (!self)
            return;
        if (m.Visible) {
            self->lblNewVersion->setText(m.Text);
            self->lblNewVersion->show();
        } else {
            self->lblNewVersion->hide();
        }
    });
    // Shows whatever the settings row already holds; when it is empty or not yet active the boxes
    // stay as they are.
    RefreshBoundEdits();
}

// The user page and the error strip have no parent until they are first shown, so Qt does not
// delete them with the form; they are deleted here when they never joined.
TformLogin::~TformLogin()
{
    // A user page never shown is no part of the form: it goes first, and nothing calls back into it.
    if (TabControlLogin->indexOf(TabItemUserLogin) < 0) {
        // The desk and settings signals reach FillDesks and RefreshBoundEdits, which touch
        // cmbTillora and lblLoggedInAsMember on that page. They are cut before the page is
        // deleted.
        if (dmMain)
            disconnect(dmMain->TableTilloras, nullptr, this, nullptr);
        if (MemTable* s = Settings())
            disconnect(s, nullptr, this, nullptr);
        delete TabItemUserLogin;
    }
    if (!LayoutError->parentWidget())
        delete LayoutError;
    TMsg::UnSubscribe<TUpdateMessage>(fSubscriberIdUpdater);
    // Clears the shared pointer only while it still names this form's module, so a pointer set by
    // another form is left alone. The module itself is a child of the form and goes with it.
    if (::dmLogin == dmLogin)
        ::dmLogin = nullptr;
}

// ---------------------------------------------------------------------------------- settings binding

void TformLogin::BindToSetting(QLineEdit* edit, const QString& field)
{
    // RefreshBoundEdits walks these pairs to copy the settings back into the boxes.
    fBound.append({edit, field});
    // What the cashier types goes into the row at once; the next save writes it.
    connect(edit, &QLineEdit::textEdited, this, [field](const QString& text) {
        MemTable* s = Settings();
        // With no active table the typed text stays only in the box.
        if (!s || !s->Active())
            return;
        EditSettings(*s);
        s->FieldByName(field).SetAsString(text);
        PostSettings(*s);
    });
}

void TformLogin::RefreshBoundEdits()
{
    MemTable* s = Settings();
    // With no row the boxes keep what they show, so text typed before the settings load is not
    // wiped.
    if (!s || !s->Active() || s->IsEmpty())
        return;
    for (const auto& [edit, field] : fBound) {
        const QString value = s->FieldByName(field).AsString();
        // Only a changed value is written back, so a box being typed in keeps its cursor when the
        // row echoes the same text.
        if (edit->text() != value)
            edit->setText(value);
    }
    // The user page's heading follows the stored member name, whatever page is active.
    lblLoggedInAsMember->setText(s->FieldByName(QStringLiteral("MemberName")).AsString());
}

// ---------------------------------------------------------------------------------- pages

bool TformLogin::MemberPageActive() const
{
    return fActivePage == TabItemMemberLogin;
}

bool TformLogin::UserPageActive() const
{
    return fActivePage == TabItemUserLogin;
}

void TformLogin::SetActivePage(QWidget* page)
{
    // Only a change of page runs the change handler (the first page set after creation is one).
    if (fActivePage == page)
        return;
    fActivePage = page;
    // The user page is added to the stack on its first use only.
    if (TabControlLogin->indexOf(page) < 0)
        TabControlLogin->addWidget(page);
    TabControlLogin->setCurrentWidget(page);
    // Runs only after a real change, once the new page is current, so the handler sees the page it
    // has to prepare.
    TabControlLoginChange();
}

void TformLogin::TabControlLoginChange()
{
    // The stored desk name is located in the desk table, and the list is filled both before and
    // after. The second fill picks up the row the locate moved to; for example, a stored desk
    // found at row 1 leaves the list on index 1.
    if (UserPageActive()) {
        TabControlLogin->show();
        FillDesks();
        if (dmMain && Settings()) {
            MemTable* desks = dmMain->TableTilloras;
            const QString stored = SettingText(QStringLiteral("UserTillora"));
            if (desks->Active() && !desks->IsEmpty()) {
                desks->DisableControls();
                desks->Locate(QStringLiteral("name"), stored);
                desks->EnableControls();
            }
        }
        FillDesks();
        // For a super user the user name is set to a fixed value and the password is taken from
        // the app config, so only a desk has to be chosen; the desk list opens for that.
        if (uCommon::UserisSuper) {
            if (MemTable* s = Settings()) {
                EditSettings(*s);
                s->FieldByName(QStringLiteral("UserName")).SetAsString(QStringLiteral("Zelkora"));
                PostSettings(*s);
            }
            tbUserPw->setText(TAppConfig::SuperUserPassword());
            cmbTillora->setFocus(Qt::OtherFocusReason);
            // The list opens only when the form is visible, because the page can be set during
            // LoadData before the form is shown.
            if (isVisible())
                cmbTillora->showPopup();
        }
        lblLoggedInAsMember->setText(SettingText(QStringLiteral("MemberName")));
    } else if (MemberPageActive()) {
        // clear does not emit textEdited, so the stored member name and password stay in the
        // settings; LoadData puts them back through RefreshBoundEdits.
        HideErrorMessage();
        tbMemberLoginName->clear();
        tbMemberPw->clear();
    }
    // Run on every page change, so the member drop-down is shown only on the member page.
    ShowSuperUserControls();
}

void TformLogin::ShowSuperUserControls()
{
    const bool show = uCommon::UserisSuper && MemberPageActive();
    cmbMembers2->setVisible(show);
    // NoFocus while hidden lets MoveFocus pass over the box.
    cmbMembers2->setFocusPolicy(show ? Qt::StrongFocus : Qt::NoFocus);
    if (show) {
        FillMembers();
        cmbMembers2->setFocus(Qt::OtherFocusReason);
        if (isVisible())
            cmbMembers2->showPopup();
    } else {
        cmbMembers2->hidePopup();
    }
}

void TformLogin::FillDesks()
{
    // The guard stops re-entry: filling emits currentIndexChanged into DeskChosen, and a cursor
    // move would call FillDesks again through CurrentChanged.
    if (!dmMain || fFillingDesks)
        return;
    fFillingDesks = true;
    MemTable* desks = dmMain->TableTilloras;
    QStringList names;
    if (desks->Active())
        for (int i = 0; i < desks->RecordCount(); ++i)
            names.append(desks->Record(i).AsString(QStringLiteral("name")));
    QStringList shown;
    for (int i = 0; i < cmbTillora->count(); ++i)
        shown.append(cmbTillora->itemText(i));
    // The list is rebuilt only when the names differ, so a plain cursor move just changes the
    // selection.
    if (shown != names) {
        cmbTillora->clear();
        cmbTillora->addItems(names);
    }
    // The list index matches the table's row number because the names were added in row order. An
    // empty or inactive table gives -1, meaning no desk selected.
    cmbTillora->setCurrentIndex(desks->Active() && !desks->IsEmpty() ? desks->RecNo() : -1);
    fFillingDesks = false;
}

void TformLogin::DeskChosen(int index)
{
    // An index of -1 comes from clearing the list and is not a choice.
    if (fFillingDesks || !dmMain || index < 0)
        return;
    MemTable* desks = dmMain->TableTilloras;
    // Moving the cursor makes the chosen desk the current row that DoUserLogin stores. A row that
    // is already current is not set again.
    if (desks->Active() && index < desks->RecordCount() && desks->RecNo() != index)
        desks->SetRecNo(index);
}

void TformLogin::FillMembers()
{
    MemTable* members = dmLogin->tableMembers;
    // Signals are blocked while the list is rebuilt, so clearing it and adding items fire no
    // choice.
    const QSignalBlocker block(cmbMembers2);
    cmbMembers2->clear();
    if (!members->Active())
        return;
    for (int i = 0; i < members->RecordCount(); ++i)
        cmbMembers2->addItem(members->Record(i).AsString(QStringLiteral("Name")),
                             members->Record(i).AsInteger(QStringLiteral("Id")));
    // findText gives -1 when the stored name is not in the list, which leaves nothing selected.
    cmbMembers2->setCurrentIndex(cmbMembers2->findText(SettingText(QStringLiteral("MemberName"))));
}

// ---------------------------------------------------------------------------------- loading and logins

void TformLogin::LoadData()
{
    // 1.-2.
    SetActivePage(TabItemMemberLogin);
    // 3. The stored member name and password into the boxes.
    if (dmHelper)
        dmHelper->LoadSettings();
    // SetActivePage just cleared the member boxes, and the settings only now hold their stored
    // values, so this fills the boxes again before the automatic log-in reads them.
    RefreshBoundEdits();
    // 4.
    DoMemberLogin([this] { EndLoading(); }, true);
}

void TformLogin::EndLoading()
{
    // Reached both through DoMemberLogin's after callback and through MemberLoginAnswer; it calls
    // the base only while loading is marked busy.
    if (LoadDataBusy())
        TDialogBase::LoadData();
}

bool TformLogin::ApplicationTerminating()
{
    // closingDown also covers a quit that started elsewhere.
    return gTerminating || QCoreApplication::closingDown();
}

void TformLogin::ApplicationTerminate()
{
    // The quit is queued, so the handler that called this (FormClose, the key press) finishes
    // first.
    gTerminating = !ApplicationTerminator;   // a test's terminator leaves the run going
    if (ApplicationTerminator)
        ApplicationTerminator();
    else
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// Sends a request only when both member boxes hold text. Otherwise it shows the pages, gives a
// validation error unless automatic, runs after and puts focus on the first box to fill. When a
// request is sent, MemberLoginAnswer ends the loading instead of after.
void TformLogin::DoMemberLogin(std::function<void()> after, bool automatic)
{
    if (ApplicationTerminating())
        return;
    const QString name = tbMemberLoginName->text();
    const QString password = tbMemberPw->text();
    if (!name.isEmpty() && !password.isEmpty() && dmMain) {
        // The base connection is updated before each log-in, so a server changed in the connection
        // dialog is the one asked.
        dmMain->UpdateRestBaseConnection();
        HideErrorMessage();
        ShowBusyMask(false, QString());
        QPointer<TformLogin> self(this);
        // The answer goes through a QPointer, so a reply that comes after the form closed does
        // nothing.
        dmMain->LoginAndSetMember(name, password, [self, automatic](bool ok, const QString& message) {
            if (self)
                self->MemberLoginAnswer(ok, message, automatic);
        });
        return;
    }
    TabControlLogin->show();
    if (!automatic)
        ShowErrorMessage(TLangHelper::DoGetText(TLangRes::ValidationMemberLogin));
    if (after)
        after();
    if (!name.isEmpty())
        tbMemberPw->setFocus(Qt::OtherFocusReason);
    else
        tbMemberLoginName->setFocus(Qt::OtherFocusReason);
}

void TformLogin::MemberLoginAnswer(bool ok, const QString& message, bool automatic)
{
    Q_UNUSED(automatic);   // the pages switch at once either way
    HideBusyMask();
    EndLoading();
    // On success the user page comes up, focus goes to the first thing to fill, and the login
    // module saves its list of servers.
    if (ok) {
        SetActivePage(TabItemUserLogin);
        SetInUserProperFocusOnControl();
        dmLogin->SaveLocalAvailableServers();
        return;
    }
    // A log-in that got no answer names why; only the back end's refusal blames the data typed.
    ShowErrorMessage(!message.isEmpty()
                         ? message
                         : QStringLiteral("Member login gegevens niet correct. Let op! Dit zijn niet de gebruikers "
                                          "login gegevens maar de organisatie login gegevens."));
    TabControlLogin->show();
    tbMemberPw->setFocus(Qt::OtherFocusReason);
}

void TformLogin::SetInUserProperFocusOnControl()
{
    // The focus goes to the desk list while no desk is chosen, then to the password when a user
    // name is known, else to the name.
    if (cmbTillora->currentIndex() < 0)
        cmbTillora->setFocus(Qt::OtherFocusReason);
    else if (!tbUserName->text().isEmpty())
        tbUserPw->setFocus(Qt::OtherFocusReason);
    else
        tbUserName->setFocus(Qt::OtherFocusReason);
}

void TformLogin::DoUserLogin()
{
    // Text made only of spaces counts as empty here, but the boxes' full text is what is sent.
    if (tbUserName->text().trimmed().isEmpty() || tbUserPw->text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("De gebruiker logingegevens zijn niet compleet ingevuld."));
        SetInUserProperFocusOnControl();
        return;
    }
    if (!dmMain)
        return;
    // The current desk's name is stored and saved before the request, so it is kept even if the
    // log-in fails, and TabControlLoginChange selects it again next time. With no desk rows an
    // empty name is stored.
    if (MemTable* s = Settings()) {
        EditSettings(*s);
        MemTable* desks = dmMain->TableTilloras;
        s->FieldByName(QStringLiteral("UserTillora"))
            .SetAsString(desks->Active() && !desks->IsEmpty() ? desks->Current().AsString(QStringLiteral("name")) : QString());
        PostSettings(*s);
        dmHelper->SaveSettings();
    }
    HideErrorMessage();
    ShowBusyMask(true, QString());
    QPointer<TformLogin> self(this);
    dmMain->LoginAccountUser(tbUserName->text(), tbUserPw->text(), [self](bool ok, const QString& message) {
        if (self)
            self->UserLoginAnswer(ok, message);
    });
}

void TformLogin::UserLoginAnswer(bool ok, const QString& message)
{
    HideBusyMask();
    if (ok) {
        // A user with neither the sale nor the reservation role gets the message, and the form
        // stays open.
        if (!dmMain->IsInRole(TRolls::Sale) && !dmMain->IsInRole(TRolls::Reserveren)) {
            ShowTextMessage(TLangHelper::DoGetText(TLangRes::NoRightToDoSellOrDoReservation), QString(), true, true, true,
                            nullptr, nullptr, QString());
            return;
        }
        // Cleared before Close so that FormClose does not end the application; the success message
        // goes out before the form closes.
        fTerminateOnClose = false;
        TMsg::Send(TLoginSuccesFullMessage{});
        Close();
        return;
    }
    ShowErrorMessage(message);
    tbUserPw->setFocus(Qt::OtherFocusReason);
}

void TformLogin::btnMemberLoginClick()
{
    DoMemberLogin(nullptr, false);
}

void TformLogin::btnLoginUserClick()
{
    DoUserLogin();
}

void TformLogin::btnNotThisMemberClick()
{
    // A super user changes member at once; anyone else first confirms they have the other member's
    // details, and only that confirmation runs DoChangeMember.
    if (uCommon::UserisSuper) {
        DoChangeMember();
        return;
    }
    QPointer<TformLogin> self(this);
    ShowTextMessage(QStringLiteral("Heeft u de login gegevens van de andere member bij de hand?"), QStringLiteral("Opgelet"),
                    false, false, true, [self] {
                        if (self)
                            self->DoChangeMember();
                    },
                    nullptr, QString());
}

void TformLogin::DoChangeMember()
{
    if (dmMain)
        dmMain->ResetTillora(true, true, false);
    // The stored member, user and desk are emptied and saved; a super user keeps the member
    // password. The user password box is not bound, so it is cleared by hand.
    if (MemTable* s = Settings()) {
        EditSettings(*s);
        s->FieldByName(QStringLiteral("MemberName")).SetAsString(QString());
        if (!uCommon::UserisSuper)
            s->FieldByName(QStringLiteral("MemberPassword")).SetAsString(QString());
        s->FieldByName(QStringLiteral("UserName")).SetAsString(QString());
        s->FieldByName(QStringLiteral("UserTillora")).SetAsString(QString());
        tbUserPw->clear();
        PostSettings(*s);
        dmHelper->SaveSettings();
    }
    // Returns to the member page. For a super user the member list is loaded so another member can
    // be picked.
    SetActivePage(TabItemMemberLogin);
    if (uCommon::UserisSuper)
        LoadSuperUserMembers();
    tbMemberLoginName->setFocus(Qt::OtherFocusReason);
}

// The name box and the list are disabled while the members load. The completion enables them
// whatever the outcome and opens the list only when the load succeeded.
void TformLogin::LoadSuperUserMembers()
{
    HideErrorMessage();
    ShowBusyMask(true, QString());
    tbMemberLoginName->setEnabled(false);
    cmbMembers2->setEnabled(false);
    QPointer<TformLogin> self(this);
    dmLogin->LoadSuperUserMembers([self](bool ok) {
        if (!self)
            return;
        self->HideBusyMask();
        self->tbMemberLoginName->setEnabled(true);
        self->cmbMembers2->setEnabled(true);
        if (ok)
            self->ShowSuperUserControls();
    });
}

void TformLogin::PopulateMemberTextboxFromCombo()
{
    if (!dmLogin->tableMembers->Active())
        return;
    const QString chosen = cmbMembers2->currentText();
    MemTable* s = Settings();
    // Picking the member already stored does nothing, so a second choice of the same name does not
    // clear the password.
    if (!s || chosen == SettingText(QStringLiteral("MemberName")))
        return;
    EditSettings(*s);
    s->FieldByName(QStringLiteral("MemberName")).SetAsString(chosen);
    PostSettings(*s);
    tbMemberPw->clear();
    // For a super user the choice starts an automatic member log-in, so a missing password gives
    // no error; others are moved to the password box.
    if (uCommon::UserisSuper)
        DoMemberLogin(nullptr, true);
    else
        tbMemberPw->setFocus(Qt::OtherFocusReason);
}

void TformLogin::ShowErrorMessage(const QString& text)
{
    lblError->setText(text);
    if (!LayoutError->parentWidget())
        fColumn->insertWidget(1, LayoutError);   // under the logo
    LayoutError->show();
}

void TformLogin::HideErrorMessage()
{
    LayoutError->hide();
}

void TformLogin::lblChangeServerConnectionClick()
{
    auto* dialog = TFormBase::ChildForm<TfrmServerConnection>(this);
    QPointer<TformLogin> self(this);
    // The dialog's OK loads the form's data again through the QPointer guard.
    dialog->OnOK = [self] {
        if (self)
            self->DoLoadData();
    };
    dialog->show();
}

// ---------------------------------------------------------------------------------- closing and keys

void TformLogin::FormClose()
{
    // The id is set to zero after unsubscribing, so the form stops receiving update messages once
    // it closes.
    TMsg::UnSubscribe<TUpdateMessage>(fSubscriberIdUpdater);
    fSubscriberIdUpdater = 0;
    TDialogBase::FormClose();
    // True unless a user log-in succeeded, so closing the form any other way ends the application.
    if (fTerminateOnClose)
        ApplicationTerminate();
}

void TformLogin::keyPressEvent(QKeyEvent* event)
{
    TDialogBase::keyPressEvent(event);
    // Checked after the base has had the key, so Alt+F4 ends the application wherever focus is.
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier))
        ApplicationTerminate();
}

// Walks the active page's widgets in order from the one given, passing over widgets that are
// hidden, disabled or take no focus. Passing the first or last widget ends the walk.
void TformLogin::MoveFocus(QWidget* from, bool forward, bool skipButtons)
{
    const QList<QWidget*> order = MemberPageActive()
                                      ? QList<QWidget*>{cmbMembers2, tbMemberLoginName, tbMemberPw, btnMemberLogin}
                                      : QList<QWidget*>{cmbTillora, tbUserName, tbUserPw, btnLoginUser};
    qsizetype i = order.indexOf(from);
    if (i < 0)
        return;
    for (i += forward ? 1 : -1; i >= 0 && i < order.size(); i += forward ? 1 : -1) {
        QWidget* w = order[i];
        if (!w->isVisibleTo(this) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        // With skipButtons (Enter), the walk stops at a button without focusing it. For example,
        // Enter in the member name box moves to the password box, but Enter in the password box
        // stays there, and its key release starts the log-in.
        if (skipButtons && qobject_cast<QAbstractButton*>(w))
            return;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

bool TformLogin::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A double click in the member name box loads the member list and is consumed.
    if (type == QEvent::MouseButtonDblClick && watched == tbMemberLoginName) {
        LoadSuperUserMembers();
        return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return TDialogBase::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* w = qobject_cast<QWidget*>(watched);

    if (watched == cmbMembers2) {
        // In the member list, Enter takes the highlighted member and any key other than Up, Down
        // or Tab opens the list. The event still goes on to the base.
        if (type == QEvent::KeyPress && dmLogin->tableMembers->Active()) {
            if (enter) {
                PopulateMemberTextboxFromCombo();
                return true;
            }
            if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down && key->key() != Qt::Key_Tab)
                cmbMembers2->showPopup();
        }
        return TDialogBase::eventFilter(watched, event);
    }
    // The desk list keeps its own key handling.
    if (watched == cmbTillora)
        return TDialogBase::eventFilter(watched, event);

    if (type == QEvent::KeyRelease && enter) {
        // Only a release whose press landed here too: Enter in the name box moves here first.
        const bool pressedHere = fEnterPressedIn == watched;
        fEnterPressedIn = nullptr;
        // Auto-repeated releases are consumed too, so holding Enter starts no repeated log-ins.
        if (!pressedHere || key->isAutoRepeat())
            return true;
        if (watched == tbMemberPw) {
            btnMemberLogin->setFocus(Qt::OtherFocusReason);
            DoMemberLogin(nullptr, false);
            return true;
        }
        if (watched == tbUserPw) {
            btnLoginUser->setFocus(Qt::OtherFocusReason);
            DoUserLogin();
            return true;
        }
        // An Enter release in any other widget is not consumed.
        return false;
    }
    if (type == QEvent::KeyPress && (enter || key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        if (enter)
            fEnterPressedIn = watched;
        // Enter on a button clicks it; Enter, Down and Up in other widgets move focus along the
        // page's order.
        if (enter && qobject_cast<QAbstractButton*>(w)) {
            // Enter on a button presses it.
            static_cast<QAbstractButton*>(w)->click();
            return true;
        }
        MoveFocus(w, key->key() != Qt::Key_Up, enter);
        return true;
    }
    return TDialogBase::eventFilter(watched, event);
}
