// TFrameVisitor: building the form, the input modes and the form contexts.
#include "visitors/uFrameVisitor.h"

#include "ui/ElidedChoice.h"

#include "core/Clock.h"
#include "core/GuardedRequest.h"
#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/uDmMain.h"
#include "ui/ElidedChoice.h"
#include "ui/ElidedComboBox.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "visitors/VisitorDateEdit.h"
#include "visitors/VisitorOrderHistoryLink.h"
#include "visitors/VisitorSave.h"
#include "visitors/uFrameAssociation.h"
#include "visitors/uFrameHierarchy.h"
#include "visitors/uFrameVisitorWalletsAndPasses.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Height of a one-line row. NewRow uses it when no height is given, and the gender keys are made 2
// px lower so they fit inside it.
constexpr int kRowHeight = 30;
// The top and bottom margins are summed into the step between rows, so each row starts at the
// previous row's height plus 5.
constexpr int kRowMarginTop = 2;
constexpr int kRowMarginBottom = 3;
// Starting width of a caption. SetCaptionsAbove later sets each caption to the widest caption that
// is shown.
constexpr int kCaptionWidth = 130;
constexpr int kRowSpacing = 8;
constexpr int kRowMarginRight = 10;
constexpr int kEditPadding = 14;   // an edit's frame and its text margins
constexpr int kToolbarHeight = 50;
constexpr int kTabBarHeight = 36;
constexpr int kErrorBarHeight = 60;
constexpr int kCaptionAboveSpacing = 2;
// A dynamic property on each row that holds its height with the caption beside the field.
// SetCaptionsAbove adds the caption line to this value, or goes back to it.
const char* const kRowHeightProperty = "rowHeight";

// One string column per form row key. PlaceRows hides a row whose value is "0" and marks its field
// required for "3". BindVisitorManies reads the interests and characteristics columns to show or
// hide the two pickers.
const char* const kContextFields[] = {
    "gender",   "initials", "firstName",       "lastNamePrefix", "lastName",    "streetName",
    "houseNumber", "postalCode", "city",        "phoneNumber",    "mobilePhoneNumber", "password",
    "newsletter", "characteristics", "interests", "photo",        "education",   "dateOfBirth",
    "notes",    "bankAccount", "organisation",   "email"};

// Builds an in-memory table owned by owner, with a 255-wide string field for each context key and
// a 250-wide gender2 field.
MemTable* NewContextTable(QObject* owner, const QString& name)
{
    auto* t = new MemTable(owner);
    t->setObjectName(name);
    for (const char* f : kContextFields)
        t->AddField(QString::fromLatin1(f), TFieldKind::String, 255);
    t->AddField(QStringLiteral("gender2"), TFieldKind::String, 250);
    // The visitor's fields as the answers spell them: their values stay out of logs and mails.
    RedactVisitorFields(*t);
    return t;
}

QLineEdit* NewEdit(const QString& name)
{
    // A visitor's own text: its start shows whenever the cashier is elsewhere, cut with "…" where
    // the field is too short, the whole under the pointer.
    auto* e = new TElidedLineEdit();
    e->setObjectName(name);
    return e;
}

} // namespace

// Fields are filled in this order: the four context tables, the adapters for each mode's context,
// the save, address look-up and image requests, and then the widgets.
TFrameVisitor::TFrameVisitor(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("FrameVisitor"));

    // The quick, normal and pass tables hold the context of each mode. The active-tab table gets a
    // copy of one of them each time SetContextType runs.
    tableVisitorQuick = NewContextTable(this, QStringLiteral("tableVisitorQuick"));
    tableVisitorNormal = NewContextTable(this, QStringLiteral("tableVisitorNormal"));
    tableVisitorPass = NewContextTable(this, QStringLiteral("tableVisitorPass"));
    tableActiveTabVisitor = NewContextTable(this, QStringLiteral("tableActiveTabVisitor"));
    // Without the data module no adapters are made, so RefreshContexts has nothing to update and
    // the mode tables stay empty.
    if (dmMain) {
        const std::pair<MemTable*, const char*> contexts[] = {{tableVisitorQuick, "visitorFormContexts.tilloraSnel"},
                                                              {tableVisitorNormal, "visitorFormContexts.tilloraNormal"},
                                                              {tableVisitorPass, "visitorFormContexts.tilloraPas"}};
        for (const auto& [table, root] : contexts) {
            auto* adapter = new TZKRESTResponseDataSetAdapter(this);
            adapter->RootElement = QString::fromLatin1(root);
            adapter->SetDataset(table);
            adapter->AutoUpdate = true;
            adapter->SetZKRestFDMemTable(dmMain->TablePreload);
            // Kept so that RefreshContexts can refill each mode's table from the preload answer
            // later.
            fContextAdapters.push_back(adapter);
        }
    }

    // A POST to UpdateVisitor whose answer carries visitorId, along with the message and error
    // fields added below.
    ReqUpdateVisitor = new TZKRestFDMemTable(this);
    ReqUpdateVisitor->setObjectName(QStringLiteral("ReqUpdateVisitor"));
    ReqUpdateVisitor->RestRequest()->Method = TRESTRequestMethod::rmPOST;
    ReqUpdateVisitor->RestRequest()->Resource = QStringLiteral("UpdateVisitor");
    ReqUpdateVisitor->AddField(QStringLiteral("visitorId"), TFieldKind::Integer);
    ReqUpdateVisitor->SetExchangeWords(VisitorSave::Words());
    // A save whose answer was lost stays in the data module's book of doubts, past this form and a
    // restart: the next save of that visitor (or the same person entered anew) is looked up first (the
    // look-up is declared at start, beside the data module).
    fSaveGuard = std::make_unique<TGuardedRequest>(ReqUpdateVisitor, QStringLiteral("UpdateVisitor"));
    // The visitors that already match a new visitor before its save goes out: its look-up never takes
    // one of them for the visitor it stored.
    ReqVisitorsBeforeSave = VisitorSave::NewSearch(this, dmMain ? dmMain->RESTClientMain : nullptr);
    ReqVisitorsBeforeSave->setObjectName(QStringLiteral("ReqVisitorsBeforeSave"));
    for (const char* f : {"hasMessage", "confirmationMessage", "hasError", "notification", "message"})
        ReqUpdateVisitor->AddField(QString::fromLatin1(f), TFieldKind::String, 255);
    {
        // The request parameters are declared one by one in this order. dateOfBirth goes through
        // AddRawHeader as an ISO date-time, and characteristics and interests go as raw text;
        // every other parameter is a plain header.
        auto& p = ReqUpdateVisitor->RestRequestParams();
        for (const char* name : {"id", "organisation", "firstname", "email", "zipcode", "street", "housenumber", "city",
                                 "onMailingList", "gender", "gender2", "initials", "infix", "inNameOf", "phonenumber1"})
            p.AddHeader(QString::fromLatin1(name));
        p.AddRawHeader(QStringLiteral("dateOfBirth"), TRestRawFormat::rfIsoDateTime);
        for (const char* name : {"password", "bankAccount", "notes", "countryId", "IsLightUser"})
            p.AddHeader(QString::fromLatin1(name));
        p.AddRawHeader(QStringLiteral("characteristics"), TRestRawFormat::rfText);
        p.AddRawHeader(QStringLiteral("interests"), TRestRawFormat::rfText);
        p.AddHeader(QStringLiteral("phoneMobile"));
        p.AddHeader(QStringLiteral("lastname"));
    }

    // The postal-code look-up reads its rows from the postalCodeLookupAddress element and sends
    // the postalcode, houseNumber and countryId headers.
    TableAddressLookup = new TZKRestFDMemTable(this);
    TableAddressLookup->setObjectName(QStringLiteral("TableAddressLookup"));
    TableAddressLookup->RestRequest()->Resource = QStringLiteral("AddressLookUp");
    TableAddressLookup->RestResponseDataSetAdapter()->RootElement = QStringLiteral("postalCodeLookupAddress");
    for (const char* f : {"city", "street", "houseNumber", "postcode", "municipality", "province", "addressType", "rdX",
                          "rdY", "latitude", "longitude"})
        TableAddressLookup->AddField(QString::fromLatin1(f), TFieldKind::String, 255);
    for (const char* h : {"postalcode", "houseNumber", "countryId"})
        TableAddressLookup->RestRequestParams().AddHeader(QString::fromLatin1(h));
    // The image upload is a POST to SetVisitorImage with the visitorId and extension headers and a
    // multipart formFile body.
    ReqUpdateVisitorImage = new TZKRestFDMemTable(this);
    ReqUpdateVisitorImage->setObjectName(QStringLiteral("ReqUpdateVisitorImage"));
    ReqUpdateVisitorImage->RestRequest()->Method = TRESTRequestMethod::rmPOST;
    ReqUpdateVisitorImage->RestRequest()->Resource = QStringLiteral("SetVisitorImage");
    // Asked of this request only; the shared client is left as it is.
    ReqUpdateVisitorImage->RestRequest()->Accept = QStringLiteral("multipart/form-data");
    ReqUpdateVisitorImage->RestRequestParams().AddHeader(QStringLiteral("visitorId"));
    ReqUpdateVisitorImage->RestRequestParams().AddHeader(QStringLiteral("extension"));
    ReqUpdateVisitorImage->RestRequestParams().AddBody(QStringLiteral("formFile"), QStringLiteral("multipart/form-data"));

    // All three requests share the main client. Without the data module they have no client set.
    if (dmMain) {
        ReqUpdateVisitor->RestRequest()->SetClient(dmMain->RESTClientMain);
        TableAddressLookup->RestRequest()->SetClient(dmMain->RESTClientMain);
        ReqUpdateVisitorImage->RestRequest()->SetClient(dmMain->RESTClientMain);
    }

    // BuildRight creates LayoutPhoto, so it has to run before LayoutPhoto is hidden here.
    // CheckBoxGender comes from BuildFields.
    BuildToolbar();
    BuildFields();
    BuildRight();
    BuildPhoto();
    // The check box only holds the gender that the two gender keys set, so it is never shown.
    CheckBoxGender->hide();
    LayoutPhoto->hide();
    // A first layout at the frame's current size. resizeEvent repeats it on every resize
    // afterwards.
    LayoutFrame();
}

TFrameVisitor::~TFrameVisitor() = default;

void TFrameVisitor::BuildToolbar()
{
    ToolbarVisitor = new TTQToolbar(this);
    ToolbarVisitor->setObjectName(QStringLiteral("ToolbarVisitor"));
    // The toolbar holds the history key aligned left and the save key aligned right. Both clicks
    // are routed to their handlers below.
    ToolbarVisitor->SetIsElastic(false);
    btnHistoryList = new TTQButton(ToolbarVisitor);
    btnHistoryList->setObjectName(QStringLiteral("btnHistoryList"));
    btnHistoryList->setToolTip(QStringLiteral("Bestel geschiedenis"));
    btnHistoryList->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnHistoryList, QStringLiteral("memo"));
    TQLayout::SetAlign(btnHistoryList, TAlignLayout::Left);
    btnSave = new TTQButton(ToolbarVisitor);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setText(QStringLiteral("Opslaan"));
    btnSave->SetTQButtonType(TTQButtonType::btNormalButton);
    TStyles::SetStyleLookup(btnSave, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnSave, TAlignLayout::Right);
    connect(btnHistoryList, &QToolButton::clicked, this, [this] { btnHistoryListClick(); });
    connect(btnSave, &QToolButton::clicked, this, [this] { btnSaveClick(); });
}

// Builds a row under LayoutFields: a caption label named after the row plus "Caption", then the
// edit with stretch 1, moved into the row. Passing a height (90 for the memo) makes the row that
// tall and aligns the caption to the top. Otherwise the row is kRowHeight high and the caption is
// centred.
QWidget* TFrameVisitor::NewRow(const QString& name, const QString& caption, QWidget* edit, int height)
{
    auto* row = new QWidget(LayoutFields);
    row->setObjectName(name);
    row->setFixedHeight(height > 0 ? height : kRowHeight);
    row->setProperty(kRowHeightProperty, row->height());   // with its caption beside the field
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, kRowMarginRight, 0);
    layout->setSpacing(kRowSpacing);
    auto* label = new QLabel(caption, row);
    label->setObjectName(name + QStringLiteral("Caption"));
    label->setFixedWidth(kCaptionWidth);
    label->setAlignment(Qt::AlignLeft | (height > 0 ? Qt::AlignTop : Qt::AlignVCenter));
    layout->addWidget(label);
    // A null edit leaves a row with only its caption.
    if (edit) {
        edit->setParent(row);
        layout->addWidget(edit, 1);
    }
    return row;
}

void TFrameVisitor::AddRow(const QString& contextKey, QWidget* row, QWidget* required)
{
    // Records the row in fRows. The call order becomes the form's top-to-bottom order and its tab
    // order in PlaceRows. The caption is found by the name NewRow gave it. required is the widget
    // that can be marked required, and it takes the row's place in the tab chain; rows that pass
    // null are never marked.
    fRows.push_back({contextKey, row, row->findChild<QLabel*>(row->objectName() + QStringLiteral("Caption")), required});
}

void TFrameVisitor::BuildFields()
{
    // The three tabs, in this order, are the form's input modes. ActiveTab returns the current
    // index of this bar.
    TabControlVisitor = new QTabBar(this);
    TabControlVisitor->setObjectName(QStringLiteral("TabControlVisitor"));
    TabControlVisitor->addTab(QStringLiteral("Snel"));
    TabControlVisitor->addTab(QStringLiteral("Normaal"));
    TabControlVisitor->addTab(QStringLiteral("Passen"));
    TabControlVisitor->setExpanding(false);
    TabControlVisitor->setDrawBase(false);
    // Switching tabs reloads the context without binding defaults and then redoes the layout.
    connect(TabControlVisitor, &QTabBar::currentChanged, this, [this] { TabControlVisitorChange(); });

    // A red bar for validation messages that starts hidden. LayoutFrame gives it room only while
    // it is visible.
    rectValidationError = new QFrame(this);
    rectValidationError->setObjectName(QStringLiteral("rectValidationError"));
    rectValidationError->setStyleSheet(QStringLiteral("QFrame#rectValidationError { background-color: #d32f2f; "
                                                      "border-radius: 5px; } QLabel { color: #ffffff; }"));
    lblValidationError = new QLabel(rectValidationError);
    lblValidationError->setObjectName(QStringLiteral("lblValidationError"));
    lblValidationError->setWordWrap(true);
    btnClearShowSearchEdit = new TTQButton(rectValidationError);
    btnClearShowSearchEdit->setObjectName(QStringLiteral("btnClearShowSearchEdit"));
    btnClearShowSearchEdit->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    btnClearShowSearchEdit->setFocusPolicy(Qt::NoFocus);
    TStyles::SetStyleLookup(btnClearShowSearchEdit, QStringLiteral("cleareditbutton"));
    btnClearShowSearchEdit->setIcon(TStyles::WhiteIcon(QStringLiteral("close")));
    connect(btnClearShowSearchEdit, &QToolButton::clicked, this, [this] { btnClearShowSearchEditClick(); });
    rectValidationError->hide();

    // The scroll area does not resize its widget, so LayoutFields is sized by hand: PlaceRows and
    // SetCaptionsAbove set its height, and FitRowsToWidth sets its width.
    VertScrollBoxVisitor = new QScrollArea(this);
    VertScrollBoxVisitor->setObjectName(QStringLiteral("VertScrollBoxVisitor"));
    VertScrollBoxVisitor->setFrameShape(QFrame::NoFrame);
    VertScrollBoxVisitor->setWidgetResizable(false);
    VertScrollBoxVisitor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LayoutFields = new QWidget();
    LayoutFields->setObjectName(QStringLiteral("LayoutFields"));
    VertScrollBoxVisitor->setWidget(LayoutFields);
    // The viewport is watched so that the rows follow its width whenever it resizes, for instance
    // when the vertical scroll bar appears.
    VertScrollBoxVisitor->viewport()->installEventFilter(this);

    // The number and update rows are not added to fRows. For a stored visitor, SetContextType
    // places them itself above the other rows.
    lblNumber = new QLabel();
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    RowNumber = NewRow(QStringLiteral("RowNumber"), QStringLiteral("Nummer"), lblNumber);
    lblUpdate = new QLabel();
    lblUpdate->setObjectName(QStringLiteral("lblUpdate"));
    RowUpdate = NewRow(QStringLiteral("RowUpdate"), QStringLiteral("Geupdate"), lblUpdate);

    tbEmail = NewEdit(QStringLiteral("tbEmail"));
    AddRow(QStringLiteral("email"), NewRow(QStringLiteral("RowEmail"), QStringLiteral("E-mail"), tbEmail), tbEmail);
    // The newsletter row passes no required widget, so context value "3" never marks it.
    SwitchEmail = new QCheckBox();
    SwitchEmail->setObjectName(QStringLiteral("SwitchEmail"));
    AddRow(QStringLiteral("newsletter"), NewRow(QStringLiteral("RowNewsletter"), QStringLiteral("Wil e-mail"), SwitchEmail),
           nullptr);

    auto* genderButtons = new QWidget();
    auto* genderLayout = new QHBoxLayout(genderButtons);
    genderLayout->setContentsMargins(0, 0, 0, 0);
    sbFemale = new TTQButton(genderButtons);
    sbFemale->setObjectName(QStringLiteral("sbFemale"));
    sbMale = new TTQButton(genderButtons);
    sbMale->setObjectName(QStringLiteral("sbMale"));
    // A button group makes the two gender keys exclusive.
    auto* genderGroup = new QButtonGroup(this);
    for (auto [b, text] : {std::pair{sbFemale, "Vrouw"}, std::pair{sbMale, "Man"}}) {
        b->setText(QString::fromUtf8(text));
        b->setCheckable(true);
        b->setFixedSize(100, kRowHeight - 2);
        genderGroup->addButton(b);
        genderLayout->addWidget(b);
    }
    genderLayout->addStretch(1);
    // The check box sits in the key holder but not in its layout, and it stays hidden.
    CheckBoxGender = new QCheckBox(genderButtons);
    CheckBoxGender->setObjectName(QStringLiteral("CheckBoxGender"));
    connect(sbFemale, &QToolButton::clicked, this, [this] { sbFemaleClick(); });
    connect(sbMale, &QToolButton::clicked, this, [this] { sbMaleClick(); });
    RowGenderButtons = NewRow(QStringLiteral("RowGenderButtons"), QStringLiteral("Geslacht"), genderButtons);
    // The combo row is the other way of giving the gender, used when the member has the new gender
    // field.
    cmbGender = new TElidedComboBox();   // the genders as the back end names them
    cmbGender->setObjectName(QStringLiteral("cmbGender"));
    RowGenderCombo = NewRow(QStringLiteral("RowGenderCombo"), QStringLiteral("Geslacht"), cmbGender);
    // The gender entry starts out with the key row. PlaceRows swaps in the combo row when the
    // member uses the new gender field and keeps whichever row it chose.
    fRows.push_back({QStringLiteral("gender"), RowGenderButtons, nullptr, nullptr});

    // The one-line edits, in form order. Each entry writes the new edit into the member that Edit
    // points to, and that edit is the row's required widget.
    const struct
    {
        const char* Key;
        const char* Row;
        const char* Caption;
        QLineEdit** Edit;
        const char* Name;
    } edits[] = {
        {"organisation", "RowOrganisation", "Organisatie", &textboxOrganisation, "textboxOrganisation"},
        {"initials", "RowInitials", "Voorletters", &tbInitials, "tbInitials"},
        {"firstName", "RowFirstname", "Voornaam", &tbFirstname, "tbFirstname"},
        {"lastNamePrefix", "RowInfix", "Tussenvoegsels", &tbInfix, "tbInfix"},
        {"lastName", "RowLastname", "Achternaam", &tbLastname, "tbLastname"},
        {"streetName", "RowStreet", "Straatnaam", &tbStreet, "tbStreet"},
        {"houseNumber", "RowHousenumber", "Huisnummer", &tbHousnr, "tbHousnr"},
        {"postalCode", "RowZipcode", "Postcode", &tbZipcode, "tbZipcode"},
        {"city", "RowCity", "Plaats", &tbCity, "tbCity"},
        {"phoneNumber", "RowPhone", "Telefoon", &tbPhone1, "tbPhone1"},
        {"mobilePhoneNumber", "RowPhoneMobile", "Telefoon mobiel", &tbPhoneMobile, "tbPhoneMobile"},
    };
    for (const auto& e : edits) {
        *e.Edit = NewEdit(QString::fromLatin1(e.Name));
        AddRow(QString::fromLatin1(e.Key), NewRow(QString::fromLatin1(e.Row), QString::fromUtf8(e.Caption), *e.Edit),
               *e.Edit);
    }
    // Leaving the house number is caught in eventFilter, which calls tbHousnrExit.
    tbHousnr->installEventFilter(this);

    DateTimeDateOfBirth = new TVisitorDateEdit();
    DateTimeDateOfBirth->setObjectName(QStringLiteral("DateTimeDateOfBirth"));
    AddRow(QStringLiteral("dateOfBirth"),
           NewRow(QStringLiteral("RowDateOfBirth"), QStringLiteral("Geboortedatum"), DateTimeDateOfBirth),
           DateTimeDateOfBirth);
    tbPassword = NewEdit(QStringLiteral("tbPassword"));
    // The visitor's password is never shown on the cashier's screen.
    tbPassword->setEchoMode(QLineEdit::Password);
    // The password row has no required widget, so it is never marked required.
    AddRow(QStringLiteral("password"), NewRow(QStringLiteral("RowPassword"), QStringLiteral("Wachtwoord"), tbPassword),
           nullptr);
    tbBankAccount = NewEdit(QStringLiteral("tbBankAccount"));
    AddRow(QStringLiteral("bankAccount"),
           NewRow(QStringLiteral("RowBankAccount"), QStringLiteral("Bankrekening"), tbBankAccount), tbBankAccount);
    Memo1 = new QPlainTextEdit();
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Memo is 90 high with its caption at the top, and it is never marked required.
    AddRow(QStringLiteral("notes"), NewRow(QStringLiteral("RowMemo"), QStringLiteral("Memo"), Memo1, 90), nullptr);
}

// The right column sits in a scroll area that resizes its widget, so the column follows the area's
// width. From top to bottom it holds the photo, the wallets and passes, the genre picker, the
// characteristics picker and a stretch.
void TFrameVisitor::BuildRight()
{
    LayoutRight = new QWidget(this);
    LayoutRight->setObjectName(QStringLiteral("LayoutRight"));
    auto* layout = new QVBoxLayout(LayoutRight);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    VertScrollBoxRight = new QScrollArea(LayoutRight);
    VertScrollBoxRight->setObjectName(QStringLiteral("VertScrollBoxRight"));
    VertScrollBoxRight->setFrameShape(QFrame::NoFrame);
    VertScrollBoxRight->setWidgetResizable(true);
    VertScrollBoxRight->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("RightColumn"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 5, 0);
    columnLayout->setSpacing(10);
    // The camera's picture heads the column and scrolls with it, so on a low window it moves up
    // out of the way rather than lying over the passes and the pickers under it.
    LayoutPhoto = new QWidget(column);
    LayoutPhoto->setObjectName(QStringLiteral("LayoutPhoto"));
    columnLayout->addWidget(LayoutPhoto);
    fFrameWalletsAndPasses = new TFrameVisitorWalletsAndPasses(Owner(), column);
    columnLayout->addWidget(fFrameWalletsAndPasses);
    LayoutGenres = new QWidget(column);
    LayoutGenres->setObjectName(QStringLiteral("LayoutGenres"));
    // Both picker holders start at 200 high. BindVisitorManies makes them 400 when only one picker
    // is shown.
    LayoutGenres->setFixedHeight(200);
    auto* genresLayout = new QVBoxLayout(LayoutGenres);
    genresLayout->setContentsMargins(0, 0, 0, 0);
    fFrmGenres = new TfrmAssociation(LayoutGenres);
    fFrmGenres->SetTitle(QStringLiteral("Belangstellingen / Genres"));
    genresLayout->addWidget(fFrmGenres);
    columnLayout->addWidget(LayoutGenres);
    LayoutCharacteristics = new QWidget(column);
    LayoutCharacteristics->setObjectName(QStringLiteral("LayoutCharacteristics"));
    LayoutCharacteristics->setFixedHeight(200);
    auto* charLayout = new QVBoxLayout(LayoutCharacteristics);
    charLayout->setContentsMargins(0, 0, 0, 0);
    fFrmCharacteristics = new TframeHierarchy(LayoutCharacteristics);
    fFrmCharacteristics->SetTitle(QStringLiteral("Bezoekerskenmerken"));
    charLayout->addWidget(fFrmCharacteristics);
    columnLayout->addWidget(LayoutCharacteristics);
    columnLayout->addStretch(1);
    VertScrollBoxRight->setWidget(column);
    layout->addWidget(VertScrollBoxRight, 1);
}

void TFrameVisitor::resizeEvent(QResizeEvent* event)
{
    TframeBase::resizeEvent(event);
    LayoutFrame();
}

// Every caption that NewRow made, found by its name ending in "Caption", including those of hidden
// rows. Callers skip the captions whose row is hidden.
QList<QLabel*> TFrameVisitor::Captions() const
{
    return LayoutFields->findChildren<QLabel*>(QRegularExpression(QStringLiteral("Caption$")));
}

int TFrameVisitor::FieldsWidthNeeded() const
{
    // The captions beside the fields take the width of the widest of them; the fields as much as the
    // longest value (an e-mail address, a last name) needs to show whole. Rows the form hides count not.
    int caption = 0;
    int value = 0;
    for (const QLabel* label : Captions()) {
        if (label->parentWidget()->isHidden())
            continue;
        // 4 px of slack is added to the caption text's advance.
        caption = std::max(caption, label->fontMetrics().horizontalAdvance(label->text()) + 4);
        // Password edits (echo mode not Normal) and the line edit inside a spin box are left out.
        // Dates are measured by their size hint below.
        for (const QLineEdit* edit : label->parentWidget()->findChildren<QLineEdit*>())
            if (edit->echoMode() == QLineEdit::Normal && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
                value = std::max(value, edit->fontMetrics().horizontalAdvance(edit->text()) + kEditPadding);
        // A date with its keys (the clear key, the calendar's arrow) beside it.
        for (const QAbstractSpinBox* date : label->parentWidget()->findChildren<QAbstractSpinBox*>())
            value = std::max(value, date->sizeHint().width());
    }
    // Room for the vertical scroll bar is always kept. A caption of 100, a value of 250 and a bar
    // of 15 give 100 + 8 + 250 + 10 + 15 = 383.
    const int scrollBar = VertScrollBoxVisitor->verticalScrollBar()->sizeHint().width();
    return caption + kRowSpacing + value + kRowMarginRight + scrollBar;
}

int TFrameVisitor::KeysLeastWidth() const
{
    // What the keys cannot do without: a card's balance, and a pass's dates (its last two words) on
    // the pass's second line; the names before them end in "…" with the whole as tooltip. The
    // column's own lines ("Geen passen gekoppeld") stay whole.
    constexpr int keyPadding = 16;
    int least = 0;
    // Only labels placed straight in the passes or wallets group count here. Labels inside the
    // keys are measured below.
    for (const QLabel* label : fFrameWalletsAndPasses->findChildren<QLabel*>())
        if (label->parentWidget() == fFrameWalletsAndPasses->gpPasses || label->parentWidget() == fFrameWalletsAndPasses->gpWallets)
            least = std::max(least, label->fontMetrics().horizontalAdvance(label->text()) + 4);
    for (const QPushButton* key : fFrameWalletsAndPasses->findChildren<QPushButton*>()) {
        // The key's passText property is split into words and its last two are measured. The words
        // "a b c d" give "c d", and a single word is measured alone.
        const QStringList words = key->property("passText").toString().split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty())
            least = std::max(least, key->fontMetrics().horizontalAdvance(words.mid(std::max(0, int(words.size()) - 2)).join(u' '))
                                        + keyPadding);
        // A card's balance label is measured whole, with the key's padding added.
        for (const QLabel* label : key->findChildren<QLabel*>(QStringLiteral("lblBalance")))
            least = std::max(least, label->fontMetrics().horizontalAdvance(label->text()) + keyPadding);
    }
    return least;
}

// Every call sets each caption and row height to the chosen mode. The rows are moved only when the
// mode actually changes.
void TFrameVisitor::SetCaptionsAbove(bool above)
{
    // The widest shown caption plus 4 becomes the side-by-side caption width, in place of
    // kCaptionWidth.
    int caption = 0;
    for (const QLabel* label : Captions())
        if (!label->parentWidget()->isHidden())
            caption = std::max(caption, label->fontMetrics().horizontalAdvance(label->text()) + 4);
    for (QLabel* label : Captions()) {
        QWidget* row = label->parentWidget();
        // The cast relies on each caption's row having the box layout that NewRow gave it.
        auto* layout = static_cast<QBoxLayout*>(row->layout());
        const int height = row->property(kRowHeightProperty).toInt();
        if (above) {
            // The caption on a line of its own over the field, which takes the row's whole width.
            const int line = label->fontMetrics().height() + 2;
            label->setMinimumWidth(0);
            label->setMaximumWidth(QWIDGETSIZE_MAX);
            label->setFixedHeight(line);
            layout->setDirection(QBoxLayout::TopToBottom);
            layout->setSpacing(kCaptionAboveSpacing);
            // A 30 px row with a 16 px font line gets 18 + 2 added, which makes it 50 high.
            row->setFixedHeight(height + line + kCaptionAboveSpacing);
        } else {
            label->setFixedWidth(caption);
            label->setMinimumHeight(0);
            label->setMaximumHeight(QWIDGETSIZE_MAX);
            layout->setDirection(QBoxLayout::LeftToRight);
            layout->setSpacing(kRowSpacing);
            row->setFixedHeight(height);
        }
    }
    // With the mode unchanged, the rows keep the places PlaceRows gave them.
    if (above == fCaptionsAbove)
        return;
    fCaptionsAbove = above;
    // The shown rows one under the other again, in their order, at their new heights.
    QList<QWidget*> rows;
    // The direct children of LayoutFields are the rows, including the number and update rows.
    // Sorting them by their current y keeps the form's order.
    for (QWidget* row : LayoutFields->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!row->isHidden())
            rows << row;
    std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    // Rows are restacked from y 5, each one its height plus 5 below the one before. The container
    // ends 10 below the last row.
    int top = 5;
    for (QWidget* row : rows) {
        row->move(0, top);
        top += row->height() + kRowMarginTop + kRowMarginBottom;
    }
    LayoutFields->resize(LayoutFields->width(), top + 10);
}

void TFrameVisitor::LayoutFrame()
{
    const int w = width();
    const int h = height();
    ToolbarVisitor->setGeometry(0, 0, w, kToolbarHeight);
    // The fields take half the frame, more where a value needs it to show whole: the right-hand
    // column, with the passes and cards, gives way down to what its keys cannot do without (their
    // names end in "…"). Where even that leaves the fields too little, the column goes under the
    // fields, and where the frame is narrower than a caption beside its field, the captions go over
    // their fields.
    const int half = (w - 10) / 2;
    const int fieldsNeeded = FieldsWidthNeeded();
    const int rightScrollBar = VertScrollBoxRight->verticalScrollBar()->sizeHint().width();
    const int rightLeast = KeysLeastWidth() + rightScrollBar;
    // The column goes under the fields when they need more than both the half and what is left
    // after the column's least. With w 1010, half 500 and rightLeast 300, the limit is 700:
    // needing 650 keeps them side by side, while needing 750 stacks them.
    const bool stacked = fieldsNeeded > std::max(half, w - 10 - rightLeast);
    // Captions move above their fields only when stacked and when the fields need more than the
    // whole frame width.
    SetCaptionsAbove(stacked && fieldsNeeded > w);
    // Beside each other the column keeps what its keys need to show whole where the fields leave it.
    const int left = stacked ? w : std::max(half, std::min(fieldsNeeded, w - 10 - rightLeast));
    int y = kToolbarHeight + 5;
    TabControlVisitor->setGeometry(0, y, left, kTabBarHeight);
    y += kTabBarHeight + 5;
    if (!rectValidationError->isHidden()) {
        // The bar is at least 60 high, or else as high as the wrapped message plus 16 px of
        // margin.
        const int barHeight = std::max(kErrorBarHeight, lblValidationError->heightForWidth(left - 60) + 16);
        rectValidationError->setGeometry(0, y, left, barHeight);
        lblValidationError->setGeometry(10, 8, left - 60, barHeight - 16);
        // The close key sits 40 px in from the bar's right edge.
        btnClearShowSearchEdit->setGeometry(left - 40, 8, 32, 32);
        y += barHeight + 5;
    }
    // Side by side, the fields and the column both reach down to the bottom of the frame.
    if (!stacked) {
        VertScrollBoxVisitor->setGeometry(0, y, left, std::max(0, h - y));
        FitRowsToWidth();
        LayoutRight->setGeometry(left + 10, kToolbarHeight + 5, std::max(0, w - left - 10), std::max(0, h - kToolbarHeight - 5));
        return;
    }
    // Under each other: the fields as high as their rows; where the column below needs more than the
    // rest, the fields keep two thirds of the room (they are what the form is for) and both scroll.
    const int room = std::max(0, h - y);
    const int rightWanted = LayoutRight->layout()->sizeHint().height();
    // With a room of 600, a column wanting 500 and fields 700 high, the fields get max(400, 90) =
    // 400 and the column gets 600 − 400 − 10 = 190. Fields only 300 high keep 300.
    const int fields = std::min(LayoutFields->height(), std::max(room * 2 / 3, room - rightWanted - 10));
    VertScrollBoxVisitor->setGeometry(0, y, w, fields);
    FitRowsToWidth();
    LayoutRight->setGeometry(0, y + fields + 10, w, std::max(0, room - fields - 10));
}

// Because the scroll area does not resize its widget, the container and each row are given the
// viewport's width, which excludes the scroll bar.
void TFrameVisitor::FitRowsToWidth()
{
    const int width = VertScrollBoxVisitor->viewport()->width();
    LayoutFields->resize(width, LayoutFields->height());
    for (QWidget* row : LayoutFields->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        row->resize(width, row->height());
}

bool TFrameVisitor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == VertScrollBoxVisitor->viewport() && event->type() == QEvent::Resize)
        FitRowsToWidth();
    if (watched == tbHousnr && event->type() == QEvent::FocusOut)
        tbHousnrExit();
    // The event always goes on to the base filter, so nothing is swallowed here.
    return TframeBase::eventFilter(watched, event);
}

// ---------------------------------------------------------------- input modes

void TFrameVisitor::InitMember()
{
    // The contexts are read first, then the member's tab setting picks the modes and the current
    // tab, and the layout follows.
    RefreshContexts();
    SetVisitorInputPossiblityVisiblity();
    LayoutFrame();
}

void TFrameVisitor::RefreshContexts()
{
    // The contexts come with the venue's preload; a frame made after it reads the kept answer.
    if (!dmMain || dmMain->TablePreload->RestResponse().RawBytes.isEmpty())
        return;
    for (TZKRESTResponseDataSetAdapter* adapter : fContextAdapters) {
        QString error;
        // A failed adapter is logged with its root element and the error. The remaining adapters
        // still run.
        if (!adapter->UpdateDataSet(&error))
            WriteToLog().Error(QStringLiteral("Visitor form context %1: %2").arg(adapter->RootElement, error));
    }
}

void TFrameVisitor::SetVisitorInputPossiblityVisiblity()
{
    // The blocker stops TabControlVisitorChange from firing while tabs are hidden and the current
    // tab is set below.
    const QSignalBlocker block(TabControlVisitor);
    const QString setting = dmMain && HasRow(dmMain->TableMember)
                                ? dmMain->TableMember->Current().AsString(QStringLiteral("VisitorTabs"))
                                : QString();
    // An empty or blank setting leaves all three tabs as they are.
    if (setting.trimmed().isEmpty())
        return;
    for (int tab : {TabItemQuick, TabItemNormal, TabItemPasses})
        TabControlVisitor->setTabVisible(tab, false);
    // Parts are split on commas and semicolons, trimmed and lower-cased. "Snel; pas" shows the
    // quick and passes tabs and hides normal, and unknown words show nothing.
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& part : setting.split(separators, Qt::SkipEmptyParts)) {
        const QString mode = part.trimmed().toLower();
        if (mode == QLatin1String("snel"))
            TabControlVisitor->setTabVisible(TabItemQuick, true);
        else if (mode == QLatin1String("normaal"))
            TabControlVisitor->setTabVisible(TabItemNormal, true);
        else if (mode == QLatin1String("pas")) {
            TabControlVisitor->setTabVisible(TabItemPasses, true);
            targetFrame->hide();
        }
    }
    // This runs under the blocker, so choosing the first visible tab does not run SetContextType.
    SetActiveTabToFirst();
}

void TFrameVisitor::SetActiveTabToFirst()
{
    for (int tab : {TabItemQuick, TabItemNormal, TabItemPasses}) {
        if (TabControlVisitor->isTabVisible(tab)) {
            TabControlVisitor->setCurrentIndex(tab);
            return;
        }
    }
    // When no tab is visible, for example when the setting held only unknown words, the hidden
    // passes tab becomes current.
    TabControlVisitor->setCurrentIndex(TabItemPasses);
}

int TFrameVisitor::ActiveTab() const
{
    return TabControlVisitor->currentIndex();
}

void TFrameVisitor::TabControlVisitorChange()
{
    // With binding false, the gender and date-of-birth defaults for a new visitor are left alone.
    SetContextType(false);
    LayoutFrame();   // the mode's rows may need another split
}

// ---------------------------------------------------------------- binding

void TFrameVisitor::Bind()
{
    // The pickers are emptied first so a new visitor starts with nothing ticked. Then come the
    // context, the visitor's values, the photo and the layout.
    fFrmGenres->Clear();
    fFrmCharacteristics->Clear();
    SetContextType(true);
    InitVisitor();
    ClearPhotoPreview();
    LayoutFrame();   // the visitor's values may need more room
}

void TFrameVisitor::SetContextType(bool binding)
{
    rectValidationError->hide();
    // The required list is rebuilt from scratch by PlaceRows.
    fRequiredFields.clear();
    tableActiveTabVisitor->Close();
    // Any index other than quick or normal takes the pass table.
    MemTable* source = ActiveTab() == TabItemQuick    ? tableVisitorQuick
                       : ActiveTab() == TabItemNormal ? tableVisitorNormal
                                                      : tableVisitorPass;
    tableActiveTabVisitor->Open();
    // A closed source leaves the active table open but empty. PlaceRows then reads an empty value
    // for every key, so each row shows and none is required.
    if (source->Active())
        tableActiveTabVisitor->CopyDataSet(*source);
    tableActiveTabVisitor->First();
    // The camera runs only on the passes tab and is closed on the others.
    if (ActiveTab() == TabItemPasses) {
        SetupCameraHUD();
        StartCamera();
    } else {
        CloseCamera(false);
    }

    MemTable* visitor = dmMain ? dmMain->TableVisitor : nullptr;
    // The visitor is new when there is no data module, when its table is closed, or when it has no
    // rows.
    const bool newVisitor = !visitor || !visitor->Active() || visitor->RecordCount() == 0;
    int top = 5;
    if (newVisitor) {
        // Defaults are set only while binding: female, and a date of birth 360 months (30 years)
        // before today.
        if (binding) {
            sbFemale->setChecked(true);
            sbFemaleClick();
            DateTimeDateOfBirth->SetValue(TClock::Now().date().addMonths(-360));
        }
        // A new visitor has no number or update row, so the other rows start at y 5.
        RowNumber->hide();
        RowUpdate->hide();
    } else {
        // A stored visitor's password is masked again whenever the context is set.
        tbPassword->setEchoMode(QLineEdit::Password);
        RowNumber->move(0, 5);
        RowNumber->show();
        RowUpdate->move(0, RowNumber->y() + RowNumber->height() + kRowMarginTop + kRowMarginBottom);
        RowUpdate->show();
        // With 30 px rows, the number row sits at 5 and the update row at 40, so the other rows
        // start at 75.
        top = RowUpdate->y() + RowUpdate->height() + kRowMarginTop + kRowMarginBottom;
        // A true Gender field is read as male, which ticks the male key and checks the hidden box.
        const bool male = visitor->FieldByName(QStringLiteral("Gender")).AsBoolean();
        (male ? sbMale : sbFemale)->setChecked(true);
        CheckBoxGender->setChecked(male);
    }
    LayoutFields->setUpdatesEnabled(false);
    PlaceRows(top);
    BindPhoto();
    LayoutFields->setUpdatesEnabled(true);
    // The pickers and the passes are bound after the rows are placed.
    BindVisitorManies();
}

// Walks fRows in order. A context value of "0" hides a row, and any other value, empty included,
// shows it. Shown rows are stacked from top with 5 px between them and chained into the tab order.
// A value of "3" tags the required widget with 3 and the caption text, and adds it to
// fRequiredFields.
void TFrameVisitor::PlaceRows(int top)
{
    const bool newGender = dmMain && HasRow(dmMain->TableMember)
                           && dmMain->TableMember->Current().AsBoolean(QStringLiteral("UseNewGenderField"));
    const TRecordView context = tableActiveTabVisitor->Current();
    QWidget* previous = nullptr;
    for (TVisitorRow& row : fRows) {
        QWidget* widget = row.Row;
        // The unused gender row is hidden. row.Row is replaced so that this and later walks use
        // the chosen row.
        if (row.ContextKey == QLatin1String("gender")) {
            // One of the two gender rows takes the place.
            (newGender ? RowGenderButtons : RowGenderCombo)->hide();
            widget = newGender ? RowGenderCombo : RowGenderButtons;
            row.Row = widget;
        }
        const QString value = HasRow(tableActiveTabVisitor) ? context.AsString(row.ContextKey) : QString();
        const bool visible = value != QLatin1String("0");
        widget->setVisible(visible);
        if (row.Required) {
            // The marks are cleared on every pass, so a field that is no longer required loses its
            // tag.
            row.Required->setProperty("tag", 0);
            row.Required->setProperty("tagText", QString());
        }
        if (!visible)
            continue;
        widget->setGeometry(0, top, LayoutFields->width(), widget->height());
        top += widget->height() + kRowMarginTop + kRowMarginBottom;
        // The tab target is the required widget, or else the row's focus proxy. A row with neither
        // is left out of the tab chain.
        QWidget* focus = row.Required ? row.Required : widget->focusProxy() ? widget->focusProxy() : nullptr;
        if (focus && previous)
            setTabOrder(previous, focus);
        if (focus)
            previous = focus;
        if (row.Required && value == QLatin1String("3")) {
            row.Required->setProperty("tag", 3);
            row.Required->setProperty("tagText", row.Caption ? row.Caption->text() : QString());
            fRequiredFields << row.Required;
        }
    }
    // The combo is refilled only for the new gender field with an open genders table, and its
    // signals are blocked meanwhile.
    if (newGender && dmMain && dmMain->tableGenders->Active()) {
        const QSignalBlocker block(cmbGender);
        cmbGender->clear();
        MemTable* genders = dmMain->tableGenders;
        for (int i = 0; i < genders->RecordCount(); ++i)
            cmbGender->addItem(genders->Record(i).AsString(QStringLiteral("name")));
        const int gender2 = dmMain->TableVisitor->Active() && dmMain->TableVisitor->RecordCount() > 0
                                ? dmMain->TableVisitor->FieldByName(QStringLiteral("Gender2")).AsInteger()
                                : 0;
        // The visitor's Gender2 (0 when there is no row) is located by Id, and the located record
        // number is used as the combo index. When nothing matches, the combo stays on the first
        // item it got.
        if (genders->Locate(QStringLiteral("Id"), gender2))
            cmbGender->setCurrentIndex(genders->RecNo());
    }
    // The container ends 10 below the last shown row.
    LayoutFields->resize(LayoutFields->width(), top + 10);
}

// The text is first read as a JSON array. If that throws, it is split on commas, semicolons, white
// space and brackets, and parts that are not whole numbers are dropped: "2;5" gives 2 and 5, and
// "2,x" gives 2.
QList<int> TFrameVisitor::StoredIds(const QString& text)
{
    try {
        return Helpers::ParseJsonArrayToList(text);
    } catch (...) {
        // Not a JSON array: a plain list of ids ("1" or "2,5").
        QList<int> ids;
        static const QRegularExpression separators(QStringLiteral("[,;\\s\\[\\]]"));
        for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = part.toInt(&ok);
            if (ok)
                ids << id;
        }
        return ids;
    }
}

void TFrameVisitor::BindVisitorManies()
{
    const TRecordView context = tableActiveTabVisitor->Current();
    const bool hasContext = HasRow(tableActiveTabVisitor);
    // Without a context row both pickers show. With one, a value of "0" hides the picker.
    const bool genresVisible = !hasContext || context.AsString(QStringLiteral("interests")) != QLatin1String("0");
    const bool charsVisible = !hasContext || context.AsString(QStringLiteral("characteristics")) != QLatin1String("0");
    fFrmGenres->setVisible(genresVisible);
    fFrmCharacteristics->setVisible(charsVisible);
    MemTable* visitor = dmMain ? dmMain->TableVisitor : nullptr;
    // A record being appended counts as a visitor even when the table has no rows yet.
    const bool hasVisitor = visitor && visitor->Active() && (visitor->RecordCount() > 0 || visitor->State() != TDataSetState::dsBrowse);
    const auto stored = [&](const char* field) {
        return hasVisitor ? StoredIds(visitor->FieldByName(QString::fromLatin1(field)).AsString()) : QList<int>();
    };
    if (genresVisible && dmMain)
        fFrmGenres->Bind(dmMain->TableGenres, QStringLiteral("Id"), QStringLiteral("name"), stored("Interests"));
    LayoutGenres->setVisible(genresVisible);
    if (charsVisible && dmMain) {
        fFrmCharacteristics->Bind(dmMain->TableVisitorChar, QStringLiteral("Id"), QStringLiteral("ParentId"),
                                  QStringLiteral("Name"), stored("Characteristics"));
        // Characteristics can be changed only by users with the characteristics management role.
        fFrmCharacteristics->DoEnable(dmMain->IsInRole(TRolls::KenmerkenManagement));
    }
    LayoutCharacteristics->setVisible(charsVisible);

    const int visitorId = dmMain ? dmMain->GetCurrentVisitorId() : 0;
    // The passes are bound again only when the current visitor id differs from the last one
    // loaded.
    if (visitorId != fWalletLastLoadedVisitorId) {
        fWalletLastLoadedVisitorId = visitorId;
        fFrameWalletsAndPasses->BindPasses();
    }
    // Two visible pickers get 200 each, and a single one gets 400.
    const int pickerHeight = genresVisible && charsVisible ? 200 : 400;
    LayoutGenres->setFixedHeight(pickerHeight);
    LayoutCharacteristics->setFixedHeight(pickerHeight);
}

void TFrameVisitor::InitVisitor()
{
    if (!dmMain)
        return;
    MemTable* visitor = dmMain->TableVisitor;
    if (!visitor->Active())
        visitor->Open();
    // Order history is enabled only for a stored visitor with a positive id.
    btnHistoryList->setEnabled(visitor->RecordCount() > 0
                               && visitor->FieldByName(QStringLiteral("Id")).AsInteger() > 0);
    const bool newVisitor = visitor->RecordCount() == 0;
    const int id = newVisitor ? 0 : visitor->FieldByName(QStringLiteral("Id")).AsInteger();
    const QString entryBefore = fEntry;
    // A new visitor on a table in browse state gets an appended record and the entry "new-N",
    // where N counts per frame. A record that is already being appended keeps its entry.
    if (newVisitor && visitor->State() == TDataSetState::dsBrowse) {
        visitor->Append();
        fEntry = QStringLiteral("new-%1").arg(++fNewEntries);
    } else if (id > 0) {
        fEntry = QStringLiteral("visitor-%1").arg(id);
    }
    // Another visitor in the form: a lost save of the one before stays in the book of doubts, under its
    // own visitor, and is looked up when that visitor is saved again.
    if (fEntry != entryBefore)
        fSentSubject = QJsonObject();
    RowToControls(newVisitor);
}

void TFrameVisitor::btnClearShowSearchEditClick()
{
    // Hiding the bar and laying out again hands its room back to the fields.
    rectValidationError->hide();
    LayoutFrame();
}

void TFrameVisitor::sbFemaleClick()
{
    // The hidden box mirrors the keys: female leaves it unchecked and male checks it, matching how
    // SetContextType reads Gender.
    CheckBoxGender->setChecked(false);
}

void TFrameVisitor::sbMaleClick()
{
    CheckBoxGender->setChecked(true);
}

void TFrameVisitor::btnHistoryListClick()
{
    // Nothing happens when no handler is set.
    if (ShowVisitorOrderHistoryProc)
        ShowVisitorOrderHistoryProc(this);
}
