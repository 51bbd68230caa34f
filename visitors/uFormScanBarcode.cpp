/*
 * Builds the barcode dialog: a message label and a large edit box, where both the Enter key and
 * the OK button pass the typed code to OnGetBarcode. Enter is caught by an event filter on the
 * edit box, and only that path strips a "ZK" prefix for the two wallet gift-card kinds. FormShow
 * hides the message and focuses the edit, so typed or scanned keys land there.
 */
#include "visitors/uFormScanBarcode.h"

#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TformGetBarcode::TformGetBarcode(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("formGetBarcode"));
    setWindowTitle(QStringLiteral("Scan barcode"));
    resize(526, 400);

    auto* content = new QVBoxLayout(LayoutContent);
    lblMessage = new QLabel(LayoutContent);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText);   // the caller puts the back end's message here
    TStyles::SetStyleLookup(lblMessage, QStringLiteral("_labelSignalStyle"));
    content->addWidget(lblMessage);
    content->addStretch(1);

    EditBarcode = new QLineEdit(LayoutContent);
    EditBarcode->setObjectName(QStringLiteral("EditBarcode"));
    EditBarcode->setPlaceholderText(QStringLiteral("Barcode"));
    EditBarcode->setAlignment(Qt::AlignCenter);
    QFont big = EditBarcode->font();
    big.setPointSize(20);
    EditBarcode->setFont(big);
    // Lets eventFilter see the edit's key events before the edit itself handles them.
    EditBarcode->installEventFilter(this);
    content->addWidget(EditBarcode);
    content->addStretch(1);

    // OK hands the text on as it stands; it neither closes the dialog nor runs the base's OK.
    disconnect(btnYes, nullptr, this, nullptr);
    connect(btnYes, &QToolButton::clicked, this, [this] { btnYesClick(); });
}

void TformGetBarcode::SetTitle(const QString& cardname)
{
    // Each call appends again; calling it twice with "Gift" gives "Scan barcode: Gift: Gift".
    setWindowTitle(windowTitle() + QStringLiteral(": ") + cardname);
}

void TformGetBarcode::FormShow()
{
    TDialogBase::FormShow();
    // Hidden on every showing, so a message from an earlier use does not stay visible.
    lblMessage->hide();
    EditBarcode->setFocus(Qt::OtherFocusReason);
}

bool TformGetBarcode::eventFilter(QObject* watched, QEvent* event)
{
    // Press and release of Enter are both swallowed, while every other key goes on to the base
    // filter.
    if (watched == EditBarcode && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The code is handed on when the key comes up; the press must not reach the dialog's OK.
            if (event->type() == QEvent::KeyRelease)
                EditBarcodeEnter();
            return true;
        }
    }
    return TDialogBase::eventFilter(watched, event);
}

void TformGetBarcode::EditBarcodeEnter()
{
    // For example, "ZK12345" becomes "12345"; other card kinds, and the OK button, hand the text
    // on unchanged.
    if ((GiftCardKind == TGiftCardKind::ZelkopayAsUnit || GiftCardKind == TGiftCardKind::ZelkopayAsWallet)
        && EditBarcode->text().startsWith(QStringLiteral("ZK")))
        EditBarcode->setText(EditBarcode->text().mid(2));
    // With no handler set, Enter only swallows the key.
    if (OnGetBarcode)
        OnGetBarcode(EditBarcode->text());
}

void TformGetBarcode::btnYesClick()
{
    if (OnGetBarcode)
        OnGetBarcode(EditBarcode->text());
}
