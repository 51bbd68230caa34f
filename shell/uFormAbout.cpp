/*
 * Builds two dialogs on the shared dialog base. The about dialog lays out its labels and two link
 * buttons in the constructor. It fills the title, notice and build text each time it is shown, and
 * each button opens its configured address. The batch-actions dialog only shows a centred "coming
 * soon" label.
 */
#include "shell/uFormAbout.h"

#include "core/AppConfig.h"
#include "core/Helpers.h"
#include "core/Utils.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    // The base dialog's No key is hidden; the dialog shows information and asks nothing.
    btnNo->hide();
    auto* column = new QVBoxLayout(LayoutContent);
    column->setSpacing(12);
    Label2 = new QLabel(QStringLiteral("Zelkora, het kassasysteem ontworpen voor gemak, snelheid,en veiligheid."), LayoutContent);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    column->addWidget(Label2);
    lblVersion = new QLabel(LayoutContent);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    column->addWidget(lblVersion);
    lblAbout = new QLabel(LayoutContent);
    lblAbout->setObjectName(QStringLiteral("lblAbout"));
    lblAbout->setWordWrap(true);
    column->addWidget(lblAbout);
    auto* buttons = new QHBoxLayout();
    btnReleaseNotes = new TTQButton(LayoutContent);
    btnReleaseNotes->setObjectName(QStringLiteral("btnReleaseNotes"));
    btnReleaseNotes->setText(QStringLiteral("Release notes"));
    TStyles::SetStyleLookup(btnReleaseNotes, QStringLiteral("buttonstyle"));
    bnRemoteControl = new TTQButton(LayoutContent);
    bnRemoteControl->setObjectName(QStringLiteral("bnRemoteControl"));
    bnRemoteControl->setText(QStringLiteral("Afstandsbediening"));
    TStyles::SetStyleLookup(bnRemoteControl, QStringLiteral("buttonstyle"));
    // As wide as their captions, at least the normal key.
    for (TTQButton* b : {btnReleaseNotes, bnRemoteControl}) {
        b->SetTQButtonType(TTQButtonType::tqPlainType);
        b->setMinimumWidth(TTQButton::TargetSize(TTQButtonType::btNormalButton).width());
        // The fixed height keeps both buttons as tall as a normal key, whatever their captions.
        b->setFixedHeight(TTQButton::TargetSize(TTQButtonType::btNormalButton).height());
    }
    buttons->addWidget(btnReleaseNotes);
    buttons->addWidget(bnRemoteControl);
    // The stretch after the buttons keeps them at the left of the row.
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The closing stretch keeps the labels and buttons at the top when the dialog grows taller.
    column->addStretch(1);
    connect(btnReleaseNotes, &QToolButton::clicked, this, [this] { btnReleaseNotesClick(); });
    connect(bnRemoteControl, &QToolButton::clicked, this, [this] { bnRemoteControlClick(); });
}

// The year comes from the caller, so the notice can be built for any year; FormShow passes the
// current one.
QString TfrmAbout::AboutNotice(int year)
{
    return QStringLiteral("© %1 Zelkora. Alle rechten voorbehouden.").arg(year);
}

void TfrmAbout::FormShow()
{
    // The base runs first, then the window title is set and copied into lblTitle, so the title
    // label must follow the setWindowTitle call.
    TDialogBase::FormShow();
    setWindowTitle(QStringLiteral("Over Zelkora"));
    lblTitle->setText(windowTitle());
    // The notice is set at each show, not in the constructor, so the year follows the clock
    // whenever the dialog is opened again.
    lblAbout->setText(AboutNotice(QDate::currentDate().year()));
    lblVersion->setText(QStringLiteral("Versie: ") + Utils::GetBuildInfoAsString());
}

void TfrmAbout::btnReleaseNotesClick()
{
    // An empty address means none is configured, and the click then does nothing, with no message.
    const QString url = TAppConfig::ReleaseNotesUrl();
    if (!url.isEmpty())
        TUrlOpen::Open(url);
}

void TfrmAbout::bnRemoteControlClick()
{
    const QString url = TAppConfig::RemoteSupportUrl();
    if (!url.isEmpty())
        TUrlOpen::Open(url);
}

// A placeholder dialog: only a centred label; its keys are those of the base.
TfrmBatchActions::TfrmBatchActions(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmBatchActions"));
    setWindowTitle(QStringLiteral("Batch bewerkingen op niet afgehaalde transacties."));
    auto* column = new QVBoxLayout(LayoutContent);
    lblComingSoon = new QLabel(QStringLiteral("Binnenkort beschikbaar."), LayoutContent);
    lblComingSoon->setObjectName(QStringLiteral("lblComingSoon"));
    lblComingSoon->setAlignment(Qt::AlignCenter);
    column->addWidget(lblComingSoon);
}
