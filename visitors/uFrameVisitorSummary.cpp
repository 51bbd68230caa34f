/*
 * Shows the current visitor in one of two layouts. The full layout is a row of keys above one
 * scrolling column that holds a round photo, the visitor's lines, and the passes and wallets
 * frame. The docked layout is a narrow strip with the keys stacked and the visitor's name written
 * upward. SetVisitorSummaryModus fills and shows the widgets for a mode, and LayoutFull then
 * places them by hand. Resizes of the frame, of the passes frame and of the scroll host run the
 * layout again, and fLayingOut stops the layout from re-entering itself. The photo loads
 * asynchronously, and fPictureRequest lets a newer load or a reset discard older answers.
 */
#include "visitors/uFrameVisitorSummary.h"

#include "core/Helpers.h"
#include "core/uDmMain.h"
#include "ui/FittedText.h"
#include "ui/Styles.h"
#include "ui/ElidedLabel.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"
#include "visitors/VisitorOrderHistoryLink.h"
#include "visitors/uFrameVisitorWalletsAndPasses.h"

#include <QBuffer>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScopedValueRollback>

namespace {

// The side of every square strip key, and the height of the key row in full mode.
constexpr int kButtonHeight = 40;
constexpr int kSpacing = 5;         // inner spacing of the content, each side
// The minimum height of each information label, even when its text needs less.
constexpr int kLabelHeight = 22;

// The docked strip's label: the text written from bottom to top, ending in "…" where the strip is
// too short for it.
class TSideLabel : public QLabel, public TCutText
{
public:
    explicit TSideLabel(QWidget* parent) : QLabel(parent) { setProperty("upright", true); }
    // Non-empty only when the strip is too short and the shown text is cut.
    QString CutWhole() const override { return Shown() != text() ? text() : QString(); }

protected:
    // The painter moves its origin to the bottom edge and turns by -90°. The text then runs from
    // bottom to top, and the drawing rectangle swaps height and width, because x now runs along
    // the label's height.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.translate(0, height());
        p.rotate(-90);
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignLeft | Qt::AlignVCenter, Shown());
    }

private:
    // Elided to the label's height, which is the length of the line once it is turned upright.
    QString Shown() const { return fontMetrics().elidedText(text(), Qt::ElideRight, height()); }
};

// A square key. NoFocus keeps the keys out of the focus chain, so clicking one does not take focus
// away.
TTQButton* NewStripButton(QWidget* parent, const QString& name, const QString& icon, const QString& hint)
{
    auto* b = new TTQButton(parent);
    b->setObjectName(name);
    b->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    b->setFixedSize(kButtonHeight, kButtonHeight);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    TStyles::BindIcon(b, icon);
    return b;
}

QLabel* NewInfoLabel(QWidget* parent, const QString& name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);   // the visitor's own fields
    l->setWordWrap(true);   // a long organisation or address takes a second line rather than being cut
    return l;
}

const char* const kWholeText = "wholeText";

// The visitor's field on the label, kept whole for FitInfoText.
void SetInfoText(QLabel* label, const QString& text)
{
    // The whole text is kept apart because FitInfoText may replace the label's text with broken
    // lines. Each later fit starts again from the original.
    label->setProperty(kWholeText, text);
    label->setText(text);
}

// The field on as many lines as it takes at the label's width: wrapped at its words, and a word wider
// than the line (a long e-mail address or place name) broken where the line ends rather than cut off.
void FitInfoText(QLabel* label, int width)
{
    label->ensurePolished();   // the style book's font
    // The usable width is the given width minus the label's frame (its width less its contents
    // width) and its margin on both sides. For example, 200 with a 2 px frame on each side and no
    // margin gives 196.
    const int room = width - (label->width() - label->contentsRect().width()) - 2 * label->margin();
    const QString whole = label->property(kWholeText).toString();
    // FitLines (with a limit of 1000 lines) is used only when some wrapped line would still be
    // wider than the room. Otherwise the whole text is left to the label's own word wrap.
    const QString shown = WidestWrappedLine(whole, label->font(), room) > room ? FitLines(whole, label->font(), room, 1000) : whole;
    // The text is set only when it changed, to avoid a needless relayout on every pass of
    // LayoutFull.
    if (label->text() != shown)
        label->setText(shown);
}

} // namespace

void TCircleImage::SetImage(const QImage& image)
{
    fImage = image;
    update();
}

// The clip is an ellipse inset by 1 px, so the image fills exactly the circle. The 2 px white ring
// is drawn after clipping is switched off, so it is not cut. Without an image only the ring is
// painted.
void TCircleImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addEllipse(circle);
    p.setClipPath(path);
    if (!fImage.isNull())
        p.drawImage(circle, fImage);
    p.setClipping(false);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(circle);
}

// Builds the whole widget tree by hand. Nothing is placed until LayoutFull runs, and everything
// stays hidden until a mode is set.
TfrmVisitorSummary::TfrmVisitorSummary(QObject* owner, QWidget* parent)
    : TframeBase(owner, parent), fVisitorSummaryModus(TVisitorSummaryModus::vsmNone)
{
    setObjectName(QStringLiteral("frmVisitorSummary"));
    LayoutContent = new QWidget(this);
    LayoutContent->setObjectName(QStringLiteral("LayoutContent"));

    LayoutButtons = new QWidget(LayoutContent);
    LayoutButtons->setObjectName(QStringLiteral("LayoutButtons"));
    btnRemoveVisitor = NewStripButton(LayoutButtons, QStringLiteral("btnRemoveVisitor"), QStringLiteral("trash"),
                                      QStringLiteral("Koppel bezoeker los"));
    btnDockedMode = NewStripButton(LayoutButtons, QStringLiteral("btnDockedMode"), QStringLiteral("arrowright"),
                                   QStringLiteral("Dock"));
    btnOpenMode = NewStripButton(LayoutButtons, QStringLiteral("btnOpenMode"), QStringLiteral("arrowleft"),
                                 QStringLiteral("Open"));
    btnCloseSummary = NewStripButton(LayoutButtons, QStringLiteral("btnCloseSummary"), QStringLiteral("close"),
                                     QStringLiteral("Sluiten"));
    btnHistoryList = NewStripButton(LayoutButtons, QStringLiteral("btnHistoryList"), QStringLiteral("memo"),
                                    QStringLiteral("Bestel geschiedenis"));

    // Below the keys everything scrolls as one: on a low window the picture and the visitor's lines
    // move up out of the way and the passes and wallets show whole, one under the other.
    VertScrollBoxPasses = new QScrollArea(LayoutContent);
    VertScrollBoxPasses->setObjectName(QStringLiteral("VertScrollBoxPasses"));
    VertScrollBoxPasses->setFrameShape(QFrame::NoFrame);
    VertScrollBoxPasses->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VertScrollBoxPasses->setWidgetResizable(true);
    auto* passesHost = new QWidget();
    passesHost->setObjectName(QStringLiteral("PassesHost"));

    LayoutImage = new QWidget(passesHost);
    LayoutImage->setObjectName(QStringLiteral("LayoutImage"));
    imgPlaceholder = new QLabel(LayoutImage);
    imgPlaceholder->setObjectName(QStringLiteral("imgPlaceholder"));
    imgPlaceholder->setAlignment(Qt::AlignCenter);
    const auto tintPlaceholder = [this] {
        imgPlaceholder->setPixmap(TStyles::TintedIcon(QStringLiteral("user"), QSize(96, 96)).pixmap(96, 96));
    };
    tintPlaceholder();
    // The placeholder icon is tinted again on each theme change, so it matches the current
    // colours.
    connect(&TStyles::Instance(), &TStyles::ThemeChanged, this, tintPlaceholder);
    imgPlaceholder->hide();
    CircleMain = new TCircleImage(LayoutImage);
    CircleMain->setObjectName(QStringLiteral("CircleMain"));
    CircleMain->hide();

    lblSideSummary = new TSideLabel(this);
    lblSideSummary->setObjectName(QStringLiteral("lblSideSummary"));
    lblSideSummary->setWordWrap(false);
    lblSideSummary->setTextFormat(Qt::PlainText);
    lblSideSummary->hide();

    LayoutInformation = new QWidget(passesHost);
    LayoutInformation->setObjectName(QStringLiteral("LayoutInformation"));
    lblLastname = NewInfoLabel(LayoutInformation, QStringLiteral("lblLastname"));
    TStyles::SetStyleLookup(lblLastname, QStringLiteral("listboxheaderlabel"));
    lblEmail = NewInfoLabel(LayoutInformation, QStringLiteral("lblEmail"));
    lblOrganisation = NewInfoLabel(LayoutInformation, QStringLiteral("lblOrganisation"));
    lblZipCode = NewInfoLabel(LayoutInformation, QStringLiteral("lblZipCode"));

    fFrameWalletsAndPasses = new TFrameVisitorWalletsAndPasses(owner, passesHost);
    VertScrollBoxPasses->setWidget(passesHost);
    // The panel grows as its keys come in, and the host narrows where the scroll bar shows.
    fFrameWalletsAndPasses->installEventFilter(this);
    passesHost->installEventFilter(this);

    connect(btnDockedMode, &QToolButton::clicked, this, [this] { btnDockedModeClick(); });
    connect(btnOpenMode, &QToolButton::clicked, this, [this] { btnOpenModeClick(); });
    connect(btnRemoveVisitor, &QToolButton::clicked, this, [this] { btnRemoveVisitorClick(); });
    // Closing the docked strip goes through the same checks and callback as removing the visitor.
    connect(btnCloseSummary, &QToolButton::clicked, this, [this] { btnRemoveVisitorClick(); });
    connect(btnHistoryList, &QToolButton::clicked, this, [this] { btnHistoryListClick(); });

    LayoutContent->hide();
}

void TfrmVisitorSummary::btnDockedModeClick()
{
    if (OnDockVisitor)
        OnDockVisitor();
}

void TfrmVisitorSummary::btnOpenModeClick()
{
    if (OnUndockVisitor)
        OnUndockVisitor();
}

// True without a current order or with a null status. False only for status 0 or 1.
// SetVisitorSummaryModus uses it to show or hide the remove and close keys.
bool TfrmVisitorSummary::btnDifferentVisitorEnabled() const
{
    if (!dmMain || !HasRow(dmMain->TableOrder))
        return true;
    const TRecordView order = dmMain->TableOrder->Current();
    if (order.IsNull(QStringLiteral("Status")))
        return true;
    const int status = order.AsInteger(QStringLiteral("Status"));
    return status != 0 && status != 1;
}

void TfrmVisitorSummary::btnRemoveVisitorClick()
{
    // While the order has items, only a user with this role may detach the visitor. Otherwise a
    // message is shown, if there is an owner form, and OnRemoveVisitor is not called.
    if (dmMain && dmMain->HasOrderItems() && !dmMain->IsInRole(TRolls::CanEditTicketTypeAndPriceDirectlyTillora)) {
        if (OwnerForm)
            OwnerForm->ShowTextMessage(QStringLiteral("In een actieve transactie kan de bezoeker niet worden "
                                                      "verwijderd (Het recht om direct kaarten aan te passen)."),
                                       QString(), false, false, true, nullptr, nullptr, QString());
        return;
    }
    if (OnRemoveVisitor)
        OnRemoveVisitor();
}

void TfrmVisitorSummary::btnHistoryListClick()
{
    if (ShowVisitorOrderHistoryProc)
        ShowVisitorOrderHistoryProc(this);
}

// vsmNone clears the picture state and increments fPictureRequest, so a photo still loading is
// ignored. vsmDocked hides the full layout's widgets and joins name, organisation and e-mail into
// the strip text. vsmFull loads the photo, fills the labels and hides those left empty. Every mode
// ends with LayoutFull.
void TfrmVisitorSummary::SetVisitorSummaryModus(TVisitorSummaryModus mode)
{
    fVisitorSummaryModus = mode;
    switch (mode) {
    case TVisitorSummaryModus::vsmNone:
        lblSideSummary->hide();
        fHasImage = false;
        fLastVisitorLoaded = 0;
        ++fPictureRequest;
        LayoutContent->hide();
        break;
    case TVisitorSummaryModus::vsmDocked: {
        for (QWidget* w : {static_cast<QWidget*>(CircleMain), static_cast<QWidget*>(imgPlaceholder),
                           static_cast<QWidget*>(btnDockedMode), static_cast<QWidget*>(btnRemoveVisitor),
                           LayoutInformation, static_cast<QWidget*>(VertScrollBoxPasses), LayoutImage})
            w->hide();
        btnOpenMode->show();
        QStringList parts;
        if (dmMain && dmMain->VisitorIsLoaded()) {
            const TRecordView v = dmMain->TableVisitor->Current();
            parts << dmMain->GetNameComplete() << v.AsString(QStringLiteral("Organisation"))
                  << v.AsString(QStringLiteral("Email"));
        }
        lblSideSummary->setText(Helpers::ConcatMultipleLinesToOne(parts));
        btnCloseSummary->setVisible(btnDifferentVisitorEnabled());
        lblSideSummary->show();
        LayoutContent->show();
        break;
    }
    case TVisitorSummaryModus::vsmFull: {
        LayoutImage->show();
        LoadProfilePicture();
        // A view with no table stands for "no visitor", so the field lambda below gives empty
        // strings.
        const TRecordView v = dmMain && dmMain->VisitorIsLoaded() ? dmMain->TableVisitor->Current()
                                                                  : TRecordView(nullptr, -1);
        const auto field = [&](const char* name) {
            return v.Table() ? v.AsString(QString::fromLatin1(name)).trimmed() : QString();
        };
        SetInfoText(lblLastname, dmMain && dmMain->VisitorIsLoaded() ? dmMain->GetNameComplete().trimmed() : QString());
        SetInfoText(lblEmail, field("Email"));
        SetInfoText(lblOrganisation, field("Organisation"));
        const QString zip = field("Zipcode");
        const QString city = field("City");
        // Postal code and city are joined by a space, or the city alone when there is no postal
        // code.
        SetInfoText(lblZipCode, zip.isEmpty() ? city : zip + QStringLiteral(" ") + city);
        for (QLabel* label : {lblLastname, lblEmail, lblOrganisation, lblZipCode})
            label->setVisible(!label->text().isEmpty());
        lblSideSummary->hide();
        btnOpenMode->hide();
        btnCloseSummary->hide();
        btnDockedMode->show();
        btnRemoveVisitor->setVisible(btnDifferentVisitorEnabled());
        LayoutInformation->show();
        VertScrollBoxPasses->show();
        fFrameWalletsAndPasses->BindPasses();
        LayoutContent->show();
        break;
    }
    }
    LayoutFull();
}

// Sizes the circle and placeholder to the open width less the spacing, then asks the data module
// for the image. Each call takes a new request number, and an answer whose number is no longer
// current is dropped. A missing or unreadable image shows the placeholder.
void TfrmVisitorSummary::LoadProfilePicture()
{
    CircleMain->hide();
    imgPlaceholder->hide();
    const int side = int(VisitorSummaryOpenWidth) - 2 * kSpacing;
    CircleMain->resize(side, side);
    imgPlaceholder->resize(side, side);
    fHasImage = false;
    if (!dmMain)
        return;
    const int request = ++fPictureRequest;
    QPointer<TfrmVisitorSummary> self(this);
    dmMain->VisitorLoadImage([self, request](bool found) {
        if (!self || request != self->fPictureRequest)
            return;
        // Records which visitor this photo belongs to, read when the answer arrives.
        self->fLastVisitorLoaded = dmMain->GetCurrentVisitorId();
        QByteArray bytes = found ? dmMain->ReqGetVisitorImage->Response().RawBytes : QByteArray();
        // An answer that holds no readable picture shows the placeholder as well.
        if (QImage::fromData(bytes).isNull()) {
            self->FadeIn(self->imgPlaceholder);
            return;
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        self->CircleMain->SetImage(
            Helpers::FitAndZoomImage(buffer, self->CircleMain->height(), self->CircleMain->width()));
        self->FadeIn(self->CircleMain);
        self->fHasImage = true;
    });
}

void TfrmVisitorSummary::FadeIn(QWidget* widget)
{
    // The effect and the animation are owned by the widget. The animation deletes itself when it
    // stops, and the finished handler removes the effect once the widget is fully visible.
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    // Shown before the animation starts, so the first frame already has opacity 0.
    widget->show();
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TfrmVisitorSummary::resizeEvent(QResizeEvent* event)
{
    TframeBase::resizeEvent(event);
    LayoutFull();
}

bool TfrmVisitorSummary::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes caused by LayoutFull itself are skipped through fLayingOut, so the layout cannot
    // loop through this filter.
    if (event->type() == QEvent::Resize && !fLayingOut
        && (watched == fFrameWalletsAndPasses || watched == VertScrollBoxPasses->widget()))
        LayoutFull();
    return TframeBase::eventFilter(watched, event);
}

// Places every child by hand for the current mode. In full mode the column's inner width is the
// viewport width less 5 px on each side (a 250 px viewport gives 240). The picture is the smaller
// of that and the open width less 10. Each visible label gets at least 22 px. The host's minimum
// height is the sum of everything, so the scroll area scrolls once the column is taller than the
// frame.
void TfrmVisitorSummary::LayoutFull()
{
    LayoutContent->setGeometry(rect());
    const int w = width();
    const bool full = fVisitorSummaryModus == TVisitorSummaryModus::vsmFull;
    int y = 0;
    if (full) {
        // One row of keys at the top; under it the picture, the visitor's lines and the passes and
        // wallets, in one scrolling column.
        const QScopedValueRollback<bool> busy(fLayingOut, true);
        LayoutButtons->setGeometry(0, 0, w, kButtonHeight);
        int x = kSpacing;
        // The visible keys are packed from the left, 40 px apart. The dock key keeps the right
        // edge.
        for (TTQButton* b : {btnRemoveVisitor, btnHistoryList})
            if (!b->isHidden()) {
                b->move(x, 0);
                x += kButtonHeight;
            }
        btnDockedMode->move(w - kSpacing - kButtonHeight, 0);
        y = kButtonHeight + kSpacing;
        VertScrollBoxPasses->setGeometry(0, y, w, std::max(0, height() - y));
        QWidget* host = VertScrollBoxPasses->widget();
        const int hostWidth = VertScrollBoxPasses->viewport()->width();
        const int inner = std::max(0, hostWidth - 2 * kSpacing);
        // The picture as wide as the column, less where the scroll bar takes its part.
        const int side = std::min(int(VisitorSummaryOpenWidth) - 2 * kSpacing, inner);
        CircleMain->resize(side, side);
        imgPlaceholder->resize(side, side);
        LayoutImage->setGeometry(0, 0, hostWidth, side + 10);
        CircleMain->move(kSpacing, 5);
        imgPlaceholder->move(kSpacing, 5);
        int inHost = LayoutImage->height();
        int infoY = 0;
        for (QLabel* label : {lblLastname, lblEmail, lblOrganisation, lblZipCode}) {
            if (label->isHidden())
                continue;
            FitInfoText(label, inner);
            const int labelHeight = std::max(kLabelHeight, label->heightForWidth(inner));
            label->setGeometry(kSpacing, infoY, inner, labelHeight);
            infoY += labelHeight;
        }
        LayoutInformation->setGeometry(0, inHost, hostWidth, infoY);
        inHost += infoY + kSpacing;
        fFrameWalletsAndPasses->setGeometry(kSpacing, inHost, inner, fFrameWalletsAndPasses->height());
        inHost += fFrameWalletsAndPasses->height() + kSpacing;
        // The host's minimum height sets how far the scroll area can scroll.
        host->setMinimumHeight(inHost);
    } else {
        // The strip: the keys one under the other, then the name written upwards.
        int count = 0;
        for (TTQButton* b : {btnOpenMode, btnCloseSummary, btnHistoryList})
            if (!b->isHidden())
                b->move((w - kButtonHeight) / 2, kButtonHeight * count++);
        LayoutButtons->setGeometry(0, 0, w, kButtonHeight * std::max(count, 1));
        // The label starts below room for four keys (160 px), however many are shown.
        const int top = 4 * kButtonHeight;
        // The text's width plus 10, at least 100, capped by the height left below the keys. For
        // example, 300 px of text in a 400 px frame gives min(310, 240) = 240, and Shown then
        // elides the text to fit.
        const int length = std::max(100, lblSideSummary->fontMetrics().horizontalAdvance(lblSideSummary->text()) + 10);
        const int thickness = lblSideSummary->fontMetrics().height() + 4;
        lblSideSummary->setGeometry((w - thickness) / 2, top, thickness, std::min(length, std::max(0, height() - top)));
        lblSideSummary->raise();
    }
}
