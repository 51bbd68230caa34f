#include "ui/uFormDialogBase.h"

#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TDialogBase::TDialogBase(QWidget* parent) : TFormBase(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Configuratie"));
    setMinimumSize(430, 400);
    resize(430, 445);
    TStyles::SetStyleLookup(pnlBase, QStringLiteral("_panelBackgroundstyle"));
    TQLayout::SetMargins(TQToolbar3, QMargins(1, 1, 1, 1));
    TQLayout::SetAlign(lblTitle, TAlignLayout::Contents);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->lower();   // the close button stays clickable over the spread title
    // In a dialog the title-bar progress shows but stands still.
    fLoadingIndicatorTicks = false;

    TQButtonBottomBar1 = new TTQButtonBottomBar(pnlBase);
    TQButtonBottomBar1->setObjectName(QStringLiteral("TQButtonBottomBar1"));
    TQLayout::SetMargins(TQButtonBottomBar1, QMargins(1, 1, 1, 1));
    MakeDragHandle(TQButtonBottomBar1);

    btnYes = new TTQButton(TQButtonBottomBar1);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setText(QStringLiteral("OK"));
    TStyles::SetStyleLookup(btnYes, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnYes, TAlignLayout::Right);
    TQLayout::SetMargins(btnYes, QMargins(5, 0, 0, 0));
    connect(btnYes, &QToolButton::clicked, this, [this] { btnYesClick(); });

    btnNo = new TTQButton(TQButtonBottomBar1);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnNo->setText(QStringLiteral("Annuleren"));
    TStyles::SetStyleLookup(btnNo, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnNo, TAlignLayout::Right);
    TQLayout::SetMargins(btnNo, QMargins(5, 0, 0, 0));
    connect(btnNo, &QToolButton::clicked, this, [this] { btnNoClick(); });

    LayoutContent = new QWidget(pnlBase);
    LayoutContent->setObjectName(QStringLiteral("LayoutContent"));
    TQLayout::SetAlign(LayoutContent, TAlignLayout::Client);
    TQLayout::SetMargins(LayoutContent, QMargins(10, 10, 10, 10));

    // Creation: no dialog grows taller than the screen less 50.
    if (QScreen* s = screen())
        setMaximumHeight(s->geometry().height() - 50);
    EscapeKeyCanClose = true;
    fLoadDataBusy = false;
    DataLoadHideShow = true;
}

void TDialogBase::FormShow()
{
    TFormBase::FormShow();
    if (parentWidget()) {
        CentreOnOwner();
        parentWidget()->installEventFilter(this);
        raise();
    }
    setFocus(Qt::OtherFocusReason);
    DoLoadData();
}

void TDialogBase::CentreOnOwner()
{
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    const QSize s = size().boundedTo(owner->size()).expandedTo(minimumSize());
    if (s != size())
        resize(s);
    move(qMax(0, (owner->width() - width()) / 2), qMax(0, (owner->height() - height()) / 2));
}

bool TDialogBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        CentreOnOwner();
    return TFormBase::eventFilter(watched, event);
}

void TDialogBase::SetContentOpacity(double opacity)
{
    if (opacity >= 1.0) {
        LayoutContent->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(LayoutContent->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(LayoutContent);
        LayoutContent->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

double TDialogBase::ContentOpacity() const
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(LayoutContent->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void TDialogBase::DoLoadData()
{
    if (fLoadDataBusy)
        return;
    fLoadDataBusy = true;
    btnYes->setEnabled(false);
    btnNo->setEnabled(false);
    if (DataLoadHideShow)
        SetContentOpacity(0);
    ShowBusyMask(false, QString());
    LoadData();
}

void TDialogBase::LoadData()
{
    btnYes->setEnabled(true);
    btnNo->setEnabled(true);
    fLoadDataBusy = false;
    HideBusyMask();
    if (btnYes->isVisibleTo(this))
        btnYes->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    if (DataLoadHideShow)
        SetContentOpacity(1);
}

void TDialogBase::DoOk()
{
    Close();
}

void TDialogBase::DoCancel()
{
    Close();
}

void TDialogBase::btnYesClick()
{
    DoOk();
    if (OnOk) {
        OnOk();
        Close();
    }
}

void TDialogBase::btnNoClick()
{
    DoCancel();
    if (OnCancel) {
        OnCancel();
        Close();
    }
}

void TDialogBase::btnCloseClick()
{
    if (OnCancel)
        OnCancel();
    Close();
}

void TDialogBase::keyPressEvent(QKeyEvent* event)
{
    // Only the key code counts, not the typed character.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (!fLoadDataBusy && EscapeKeyCanClose) {
            if (OnCancel)
                OnCancel();
            DoCancel();
        }
        return;
    }
    TFormBase::keyPressEvent(event);
}

void TDialogBase::FormClose()
{
    if (OnBeforeClose)
        OnBeforeClose();
}
