/*
 * Shows a message: a framed area with an icon at its left and, beside it, a read-only word-wrapped
 * text centred in a scroll area, plus a copy button in the bottom bar. ResizeMemo gives the text
 * edit the full height of its laid-out document. That way the scroll area does the scrolling, and
 * its stretches centre short text vertically. The text, bold setting, load step and each resize
 * all lead to ResizeMemo. The frame style switches through SetErrorFrame, and starts without the
 * error frame.
 */
#include "ui/uFormSimpleTextDialog.h"

#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

TSimpleTextDialog::TSimpleTextDialog(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QString());
    setMinimumHeight(300);
    resize(544, 400);
    TQLayout::SetAlign(btnNo, TAlignLayout::MostRight);

    RectSignaling = new QFrame(LayoutContent);
    RectSignaling->setObjectName(QStringLiteral("RectSignaling"));
    TQLayout::SetAlign(RectSignaling, TAlignLayout::Client);
    RectSignaling->setContentsMargins(3, 3, 3, 3);
    new TRealignHook(LayoutContent, [this] { TQLayout::ArrangeChildren(LayoutContent); });

    SVG2LinkedImage1 = new QLabel(RectSignaling);
    SVG2LinkedImage1->setObjectName(QStringLiteral("SVG2LinkedImage1"));
    SVG2LinkedImage1->setFixedWidth(92);
    SVG2LinkedImage1->setAlignment(Qt::AlignCenter);
    TQLayout::SetAlign(SVG2LinkedImage1, TAlignLayout::Left);
    TQLayout::SetMargins(SVG2LinkedImage1, QMargins(10, 0, 0, 0));
    RefreshIcon();
    connect(&TStyles::Instance(), &TStyles::ThemeChanged, this, [this] { RefreshIcon(); });

    ScrollBox1 = new QScrollArea(RectSignaling);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TQLayout::SetAlign(ScrollBox1, TAlignLayout::Client);
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    MemoText = new QTextEdit(holder);
    MemoText->setObjectName(QStringLiteral("MemoText"));
    MemoText->setReadOnly(true);
    MemoText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The edit's own scroll bars stay off because ResizeMemo makes it as tall as its text, leaving
    // scrolling to ScrollBox1.
    MemoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoText->setLineWrapMode(QTextEdit::WidgetWidth);
    MemoText->setFrameShape(QFrame::NoFrame);
    TStyles::SetStyleLookup(MemoText, QStringLiteral("_transparentedit"));
    QFont font = MemoText->font();
    font.setPixelSize(13);
    MemoText->setFont(font);
    // The stretches above and below centre a short text; a long text squeezes them to nothing and
    // the area scrolls.
    holderLayout->addStretch(1);
    holderLayout->addWidget(MemoText);
    holderLayout->addStretch(1);
    ScrollBox1->setWidget(holder);
    new TRealignHook(RectSignaling, [this] { TQLayout::ArrangeChildren(RectSignaling); });

    btnCopyToClipboard = new TTQButton(TQButtonBottomBar1);
    btnCopyToClipboard->setObjectName(QStringLiteral("btnCopyToClipboard"));
    btnCopyToClipboard->setText(QStringLiteral("Copy"));
    TStyles::SetStyleLookup(btnCopyToClipboard, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnCopyToClipboard, TAlignLayout::Left);
    connect(btnCopyToClipboard, &QToolButton::clicked, this, [this] { btnCopyToClipboardClick(); });

    SetErrorFrame(false);

    // Enter then presses OK from anywhere but a text box or list.
    EnterPressesDefault = true;
    // Creation: no cancel button unless a caller asks for one; copy only with a clipboard.
    btnNo->hide();
    // The clipboard may be null; the copy button is then hidden and btnCopyToClipboardClick does
    // nothing.
    fSvc = QGuiApplication::clipboard();
    btnCopyToClipboard->setVisible(fSvc != nullptr);
}

void TSimpleTextDialog::RefreshIcon()
{
    const QIcon icon = TStyles::Icon(QStringLiteral("memo"));
    // A missing icon leaves an empty pixmap rather than an earlier picture.
    SVG2LinkedImage1->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(48, 48)));
}

void TSimpleTextDialog::SetMemoText(const QString& text)
{
    MemoText->setPlainText(text);
    // The centring and word wrap are set on the document after the text is set, and ResizeMemo
    // then measures the result.
    QTextOption option = MemoText->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    MemoText->document()->setDefaultTextOption(option);
    ResizeMemo();
}

void TSimpleTextDialog::SetMemoBold(bool bold)
{
    QFont font = MemoText->font();
    font.setBold(bold);
    MemoText->setFont(font);
    ResizeMemo();
}

void TSimpleTextDialog::SetErrorFrame(bool on)
{
    fErrorFrame = on;
    TStyles::SetStyleLookup(RectSignaling, on ? QStringLiteral("_signalframe") : QStringLiteral("_signalframenone"));
}

void TSimpleTextDialog::LoadData()
{
    TDialogBase::LoadData();
    ResizeMemo();
}

void TSimpleTextDialog::ResizeMemo()
{
    // Before the dialog is shown the viewport may be 0 wide, so the edit's width is used instead.
    // With a width of 400 and no frame, the text width is 400; it is never below 50. The height is
    // the document's height plus 4.
    int width = ScrollBox1->viewport()->width();
    if (width <= 0)
        width = MemoText->width();
    MemoText->document()->setTextWidth(qMax(50, width - 2 * MemoText->frameWidth()));
    MemoText->setFixedHeight(int(MemoText->document()->size().height()) + 4);
}

void TSimpleTextDialog::resizeEvent(QResizeEvent* event)
{
    // The base handles the resize first; the text is then rewrapped to the new width, which may
    // change its height.
    TDialogBase::resizeEvent(event);
    ResizeMemo();
}

void TSimpleTextDialog::btnCopyToClipboardClick()
{
    if (!fSvc)
        return;
    QString text = MemoText->textCursor().selectedText();
    // A selection carries paragraph separators where the text has line feeds.
    text.replace(QChar::ParagraphSeparator, u'\n');
    // Without a selection, the whole text is copied.
    if (text.isEmpty())
        text = MemoText->toPlainText();
    fSvc->setText(text);
}
