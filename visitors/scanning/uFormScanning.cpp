#include "visitors/scanning/uFormScanning.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "visitors/scanning/BarcodeScanClient.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 50;
// "Kaartje is correct": the service let the ticket in.
constexpr int kTicketLetIn = 1;

QString Rgb(quint32 argb)
{
    return QColor::fromRgba(argb).name(QColor::HexRgb);
}

bool MemberHasInterSolve()
{
    return dmMain && HasRow(dmMain->TableMember)
           && dmMain->TableMember->Current().AsBoolean(QStringLiteral("HasInterSolve"));
}

// The Windows key code the main window expects for F1 to F12; 0 for other keys.
int FunctionKeyCode(int qtKey)
{
    return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12 ? 112 + (qtKey - Qt::Key_F1) : 0;
}

// The panel's dynamic property naming the group of the result shown; the panel's style sheet, set
// once, holds the colours of every group, so a scan changes one property instead of a style sheet.
constexpr const char* kGroupProperty = "scanGroup";
// The rounding of the panel's corners; outside it the dialog's background shows.
constexpr int kPanelRadius = 6;

QString PanelStyleSheet()
{
    using G = TBarcodeProcessingResultGroup;
    QString css = QStringLiteral("QFrame#_tblStatusValue { border: 3px solid white; border-radius: %1px; } "
                                 "QFrame#_tblStatusValue QLabel { background: transparent; border: none; }")
                      .arg(kPanelRadius);
    for (G group : {G::OkToEnter, G::OkButDoNotEnter, G::SolveAtDoor, G::SolveAtRegister, G::SystemError}) {
        const TScanColours c = ScanResults::Colours(group);
        const QString selector = QStringLiteral("QFrame#_tblStatusValue[%1=\"%2\"]").arg(QLatin1String(kGroupProperty)).arg(int(group));
        css += QStringLiteral(" %1 { background-color: %2; } %1 QLabel { color: %3; }")
                   .arg(selector, Rgb(c.Background), Rgb(c.Foreground));
    }
    return css;
}

// Outside text (the service's answer, the scanned code) is shown as it stands, never as markup.
QLabel* PlainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The status panel. It paints every pixel of its rectangle (the dialog's background in its rounded
// corners, then its own styled background and border), so the windows and the owner's dimmed mask
// beneath the dialog are never repainted for it. It fades in under a veil of the dialog's
// background that grows see-through: the same picture as the panel drawn at a rising opacity over
// that background, while every step repaints the panel alone.
class TScanStatusPanel : public QFrame
{
public:
    TScanStatusPanel(QWidget* parent, QWidget* background) : QFrame(parent), fBackground(background)
    {
        KeepOpaque();
        fVeil = new TVeil(this);
        fFade = new QVariantAnimation(this);
        fFade->setDuration(200);
        fFade->setStartValue(0.0);
        fFade->setEndValue(1.0);
        connect(fFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& opacity) { SetOpacity(opacity.toDouble()); });
    }

    void KeepOpaque() { setAttribute(Qt::WA_OpaquePaintEvent); }
    void FadeIn()
    {
        fVeil->raise();
        SetOpacity(0.0);
        fFade->stop();
        fFade->start();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            // The styled background covers all but the rounded corners: only they take the ground.
            // The squares are a little larger than the rounding, for its smoothed edge.
            const int side = kPanelRadius + 2;
            const QRect r = rect();
            for (const QRect& corner : {QRect(r.left(), r.top(), side, side), QRect(r.right() - side + 1, r.top(), side, side),
                                        QRect(r.left(), r.bottom() - side + 1, side, side),
                                        QRect(r.right() - side + 1, r.bottom() - side + 1, side, side)})
                painter.fillRect(corner & event->rect(), Ground());
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        }
        QFrame::paintEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        fVeil->setGeometry(rect());
    }
    bool event(QEvent* event) override
    {
        const bool done = QFrame::event(event);
        // The style sheet's polish clears it.
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            KeepOpaque();
        return done;
    }

private:
    class TVeil : public QWidget
    {
    public:
        explicit TVeil(TScanStatusPanel* panel) : QWidget(panel), fPanel(panel)
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        double Cover = 0.0;   // 1: only the dialog's background shows; 0: the panel as it is

    protected:
        void paintEvent(QPaintEvent* event) override
        {
            if (Cover <= 0.0)
                return;
            QColor ground = fPanel->Ground();
            ground.setAlphaF(float(Cover));
            QPainter(this).fillRect(event->rect(), ground);
        }

    private:
        TScanStatusPanel* fPanel;
    };

    QColor Ground() const { return fBackground->palette().color(QPalette::Window); }
    void SetOpacity(double opacity)
    {
        fVeil->Cover = 1.0 - opacity;
        // The panel, not the veil, is marked for painting: the panel is opaque, so Qt paints it
        // (and the veil on top of it) without what lies beneath.
        update();
    }

    QWidget* fBackground;
    TVeil* fVeil;
    QVariantAnimation* fFade;
};

TfrmScanning::TfrmScanning(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmScanning"));
    setWindowTitle(QStringLiteral("USB Scannen"));
    lblTitle->setText(windowTitle());
    DataLoadHideShow = false;
    // The window fills its owner: asked bigger than any owner, it is fitted to it.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(100000, 100000);

    btnYes->hide();
    btnNo->setText(QStringLiteral("Sluiten"));

    fClient = new TBarcodeScanClient(this, BaseUrlOverride);

    auto* columns = new QHBoxLayout(LayoutContent);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(20);

    auto* left = new QWidget(LayoutContent);
    left->setObjectName(QStringLiteral("LayoutLeft"));
    left->setFixedWidth(320);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(10);
    ImageIcon = new QLabel(left);
    ImageIcon->setObjectName(QStringLiteral("ImageIcon"));
    ImageIcon->setAlignment(Qt::AlignCenter);
    // Drawn in the style book's icon colour, so it shows on the light book as on the dark one.
    const auto paintIcon = [this] { ImageIcon->setPixmap(TStyles::TintedIcon(QStringLiteral("ticket"), QSize(128, 128)).pixmap(128, 128)); };
    paintIcon();
    connect(&TStyles::Instance(), &TStyles::ThemeChanged, ImageIcon, paintIcon);
    leftLayout->addWidget(ImageIcon);
    lblScanIn = new QLabel(QStringLiteral("Inscannen:"), left);
    lblScanIn->setObjectName(QStringLiteral("lblScanIn"));
    QFont bold = lblScanIn->font();
    bold.setBold(true);
    lblScanIn->setFont(bold);
    leftLayout->addWidget(lblScanIn);
    _lblBarcodeValue = new QLineEdit(left);
    _lblBarcodeValue->setObjectName(QStringLiteral("_lblBarcodeValue"));
    _lblBarcodeValue->setFixedHeight(40);
    _lblBarcodeValue->installEventFilter(this);
    leftLayout->addWidget(_lblBarcodeValue);
    btnGotoOrder = new TTQButton(left);
    btnGotoOrder->setObjectName(QStringLiteral("btnGotoOrder"));
    btnGotoOrder->setText(QStringLiteral("Open deze transactie"));
    btnGotoOrder->SetTQButtonType(TTQButtonType::tqPlainType);
    btnGotoOrder->setFixedSize(left->width(), 40);
    TStyles::SetStyleLookup(btnGotoOrder, QStringLiteral("buttonstyle"));
    btnGotoOrder->setFocusPolicy(Qt::NoFocus);
    connect(btnGotoOrder, &QToolButton::clicked, this, [this] { btnGotoOrderClick(); });
    leftLayout->addWidget(btnGotoOrder);
    leftLayout->addStretch(1);
    columns->addWidget(left);

    fStatusPanel = new TScanStatusPanel(LayoutContent, pnlBase);
    _tblStatusValue = fStatusPanel;
    _tblStatusValue->setObjectName(QStringLiteral("_tblStatusValue"));
    auto* panel = new QVBoxLayout(_tblStatusValue);
    panel->setContentsMargins(20, 20, 20, 20);   // the rows' values take the room up to the panel's edge
    panel->setSpacing(10);
    _tblStatusValue->setProperty(kGroupProperty, int(fGroup));
    _tblStatusValue->setStyleSheet(PanelStyleSheet());
    lblOutputForScanner = PlainLabel(_tblStatusValue, "lblOutputForScanner");
    lblOutputForScanner->setWordWrap(true);
    panel->addWidget(lblOutputForScanner);
    _lblStatusTitle = PlainLabel(_tblStatusValue, "_lblStatusTitle");
    QFont titleFont = _lblStatusTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.4);
    _lblStatusTitle->setFont(titleFont);
    _lblStatusTitle->setWordWrap(true);
    panel->addWidget(_lblStatusTitle);
    _lblSubStatusTitle = PlainLabel(_tblStatusValue, "_lblSubStatusTitle");
    QFont subFont = _lblSubStatusTitle->font();
    subFont.setPointSizeF(subFont.pointSizeF() * 1.5);
    _lblSubStatusTitle->setFont(subFont);
    _lblSubStatusTitle->setWordWrap(true);
    panel->addWidget(_lblSubStatusTitle);
    LayoutMessageContainer = new QWidget(_tblStatusValue);
    LayoutMessageContainer->setObjectName(QStringLiteral("LayoutMessageContainer"));
    fRowsLayout = new QVBoxLayout(LayoutMessageContainer);
    fRowsLayout->setContentsMargins(0, 10, 0, 0);
    fRowsLayout->setSpacing(0);
    fRowsLayout->addStretch(1);
    panel->addWidget(LayoutMessageContainer, 1);
    columns->addWidget(_tblStatusValue, 1);

    // The hidden pattern of a detail row; each row shown is made after it.
    LayoutTemplate = new QWidget(this);
    LayoutTemplate->setObjectName(QStringLiteral("LayoutTemplate"));
    LayoutTemplate->hide();

    _tblStatusValue->hide();

    TimerSetFocus = new QTimer(this);
    TimerSetFocus->setObjectName(QStringLiteral("TimerSetFocus"));
    connect(TimerSetFocus, &QTimer::timeout, this, [this] {
        // A message over the window keeps its focus until it is closed.
        if (!OpenChildDialog() && isVisible())
            _lblBarcodeValue->setFocus(Qt::OtherFocusReason);
    });

    btnGotoOrder->setEnabled(false);
}

TfrmScanning::~TfrmScanning() = default;

void TfrmScanning::FormShow()
{
    TDialogBase::FormShow();
    TimerSetFocus->setInterval(FocusIntervalMs);
    TimerSetFocus->start();
    _tblStatusValue->hide();
    fClient->TakeMemberFromMainClient();
    _lblBarcodeValue->setFocus(Qt::OtherFocusReason);
}

void TfrmScanning::FormClose()
{
    TimerSetFocus->stop();
    TDialogBase::FormClose();
}

bool TfrmScanning::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _lblBarcodeValue && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A code counts when Enter comes up, as the scanner ends it.
            if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat())
                BarcodeEntered();
            return true;
        }
    }
    return TDialogBase::eventFilter(watched, event);
}

void TfrmScanning::keyPressEvent(QKeyEvent* event)
{
    TDialogBase::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_F1:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11:
        event->accept();
        TMsg::Send(THotKeyMessage{quint16(FunctionKeyCode(event->key()))});
        Close();
        return;
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F12:
        // Not handed on: F12 would open this window once more.
        event->accept();
        return;
    default:
        return;
    }
}

void TfrmScanning::BarcodeEntered()
{
    const QString code = _lblBarcodeValue->text().trimmed();
    _lblBarcodeValue->clear();
    if (MemberHasInterSolve() && ScanResults::LooksLikeMuseumCard(code)) {
        NewScan();
        Helpers::PushStandardNotification(ScanResults::MuseumCardRefusal, TNotificationType::ErrorPopup);
        return;
    }
    ProcessBarcode(code);
}

void TfrmScanning::ProcessBarcode(const QString& code)
{
    if (code.isEmpty())
        return;
    if (!ScanResults::IsSendable(code)) {
        NewScan();
        Helpers::PushStandardNotification(QStringLiteral("Deze code kan niet gescand worden."), TNotificationType::ErrorPopup);
        return;
    }
    _hotbarcode = code;
    const quint64 serial = NewScan();
    const QDateTime sent = TClock::Now();
    QPointer<TfrmScanning> self(this);
    fClient->RequestStatus(code, [self, serial, code, sent](const TRESTResponse& response, const QString& error) {
        if (!self)
            return;
        if (ScanResults::ScanAnswerLost(response.StatusCode, response.RawBytes, error, response.AnswerLost))
            self->RememberLostScan(code, sent);
        // A scan sent since then owns the panel; this answer is not about the code shown there.
        if (serial != self->fScanSerial) {
            // The door never saw it: a ticket it let in counts as let in by a lost scan.
            if (error.isEmpty() && response.StatusCode == 200) {
                const std::optional<TBarcodeStatus> status = TBarcodeStatus::Parse(response.RawBytes);
                if (status && status->ProcessingResult == kTicketLetIn)
                    self->RememberLostScan(code, sent);
            }
            return;
        }
        if (!error.isEmpty()) {
            self->ShowFailure(QStringLiteral("Een fout heeft plaatsgevonden. Probeer het opnieuw."));
            return;
        }
        self->ProcessTicketStatus(response.StatusCode, response.RawBytes);
        self->ShowStatusPanel();
    });
}

void TfrmScanning::ProcessTicketStatus(int statusCode, const QByteArray& body)
{
    if (statusCode != 200) {
        ShowFailure(QStringLiteral("Een fout heeft plaatsgevonden. Statuscode: %1. Probeer het opnieuw.").arg(statusCode));
        return;
    }
    QString error;
    const std::optional<TBarcodeStatus> status = TBarcodeStatus::Parse(body, &error);
    if (!status) {
        ShowFailure(error);
        return;
    }
    TScanPresentation shown = ScanResults::Present(*status, _hotbarcode);
    // The service's answer settles what an earlier lost scan of this code did.
    const auto lost = fLostScans.constFind(_hotbarcode);
    if (lost != fLostScans.cend()) {
        if (ScanResults::LetInByLostScan(*status, *lost, TClock::Now()))
            shown = ScanResults::PresentLetInByLostScan(shown);
        fLostScans.erase(lost);
    }
    Present(shown);
}

void TfrmScanning::RememberLostScan(const QString& code, const QDateTime& sent)
{
    // The first lost scan is the one that may have let the ticket in; one whose rescan time is over
    // settles nothing any more.
    const auto kept = fLostScans.constFind(code);
    if (kept == fLostScans.cend() || kept->secsTo(sent) > ScanResults::kLostScanRescanSecs)
        fLostScans.insert(code, sent);
}

void TfrmScanning::ShowFailure(const QString& text)
{
    Present(ScanResults::Failure(text, _hotbarcode));
    ShowStatusPanel();
    ShowProblem(text);
}

quint64 TfrmScanning::NewScan()
{
    // Nothing of the previous scan stays up, also when this code is refused: not its answer, not its order.
    ClearStatus();
    return ++fScanSerial;
}

void TfrmScanning::ClearStatus()
{
    _tblStatusValue->hide();
    _hotOrderId = 0;
    btnGotoOrder->setEnabled(false);
    ScanResultMessage.clear();
    ScanResultSubMessage.clear();
    _lblStatusTitle->clear();
    _lblSubStatusTitle->clear();
    lblOutputForScanner->clear();
    // The rows stay as they are inside the hidden panel: the answer fills them again, and hiding them
    // now only to show them again would cost every one of their widgets two events more.
    fRows.clear();
}

void TfrmScanning::Present(const TScanPresentation& p)
{
    StatusBackgroundColor = p.Colours.Background;
    StatusForegroundColor = p.Colours.Foreground;
    ScanResultMessage = p.Title;
    ScanResultSubMessage = p.SubLine;
    _hotOrderId = p.OrderId;
    btnGotoOrder->setEnabled(_hotOrderId > 0);

    ApplyGroupColours(p.Group);
    _lblStatusTitle->setText(p.Title);
    lblOutputForScanner->setText(p.OutputForScanner);
    _lblSubStatusTitle->setText(p.SubLine);
    _lblSubStatusTitle->setVisible(!p.SubLine.isEmpty());
    ShowRows(p.Rows);
}

void TfrmScanning::ApplyGroupColours(TBarcodeProcessingResultGroup group)
{
    if (group == fGroup)
        return;
    fGroup = group;
    _tblStatusValue->setProperty(kGroupProperty, int(group));
    // The rules read the property when a widget is polished: only the panel and its labels need it.
    QStyle* style = _tblStatusValue->style();
    style->unpolish(_tblStatusValue);
    style->polish(_tblStatusValue);
    for (QLabel* label : _tblStatusValue->findChildren<QLabel*>()) {
        style->unpolish(label);
        style->polish(label);
    }
    fStatusPanel->KeepOpaque();
    _tblStatusValue->update();
}

TfrmScanning::TDetailRow TfrmScanning::MakeRow()
{
    TDetailRow row;
    row.Layout = new QWidget(LayoutMessageContainer);
    row.Layout->setObjectName(QStringLiteral("LayoutRow%1").arg(nameValueList.size()));
    row.Layout->setFixedHeight(kRowHeight);
    auto* h = new QHBoxLayout(row.Layout);
    h->setContentsMargins(0, 0, 0, 0);
    row.lblName = PlainLabel(row.Layout, "lblName");
    row.lblName->setFixedWidth(180);
    // A show's or ticket's long name keeps its start and ends in "…", whole under the pointer.
    auto* value = new TElidedLabel(row.Layout);
    value->setObjectName(QStringLiteral("lblValue"));
    value->setTextFormat(Qt::PlainText);
    row.lblValue = value;
    QFont bold = row.lblValue->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    row.lblValue->setFont(bold);
    h->addWidget(row.lblName);
    h->addWidget(row.lblValue, 1);
    // Rows stack in the order made, above the container's closing stretch.
    fRowsLayout->insertWidget(fRowsLayout->count() - 1, row.Layout);
    return row;
}

void TfrmScanning::ShowRows(const QList<TScanDetailRow>& rows)
{
    // Rows are made once and filled again: a scan changes texts, it builds no widgets.
    while (nameValueList.size() < rows.size())
        nameValueList.append(MakeRow());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TDetailRow& row = nameValueList[i];
        row.lblName->setText(rows[i].Name);
        row.lblValue->setText(rows[i].Value);
        if (row.Layout->isHidden())
            row.Layout->show();
    }
    for (qsizetype i = rows.size(); i < nameValueList.size(); ++i)
        if (!nameValueList[i].Layout->isHidden())
            nameValueList[i].Layout->hide();
    fRows = rows;
}

void TfrmScanning::ShowStatusPanel()
{
    if (_tblStatusValue->isVisible())
        return;
    fStatusPanel->FadeIn();
    _tblStatusValue->show();
}

void TfrmScanning::ShowProblem(const QString& text)
{
    ShowTextMessage(text, QStringLiteral("Probleem"), false, true, true, nullptr, nullptr, QString());
}

void TfrmScanning::btnGotoOrderClick()
{
    if (_hotOrderId <= 0)
        return;
    TMsg::Send(TOrderIdMessage{_hotOrderId});
    Close();
}
