// The main window's notifications: pop-up types open a message dialog, the others slide a coloured line
// into the strip of the title bar, which slides away again after its delay.
#include "shell/uFormMain.h"

#include "shell/NotifyStripFit.h"

#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uTranslatorHelp.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVariantAnimation>

namespace {

QString ColorCss(quint32 argb)
{
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

bool UseLan()
{
    return dmHelper && dmHelper->TableSettings.Active() && !dmHelper->TableSettings.IsEmpty()
           && dmHelper->TableSettings.FieldByName(QStringLiteral("UseLAN")).AsBoolean();
}

} // namespace

void TfrmMain::ShowNotification(const TNotificationItem& item)
{
    switch (item.NotificationType) {
    case TNotificationType::InformationPopUp:
        ShowTextMessage(item.msg, item.Caption.isEmpty() ? TLangHelper::DoGetText(TLangRes::Information) : item.Caption,
                        false, false, true, nullptr, nullptr, QString());
        return;
    case TNotificationType::ErrorPopup:
    case TNotificationType::Critical:
        ShowTextMessage(item.msg, item.Caption.isEmpty() ? TLangHelper::DoGetText(TLangRes::Information) : item.Caption,
                        true, true, true, nullptr, nullptr, QString());
        return;
    default:
        break;
    }

    // Information follows the style book; the other types bring their own text colour.
    quint32 textColor = item.FrontColor;
    if (item.NotificationType == TNotificationType::Information)
        textColor = Helpers::isDarkTheme() ? 0xFFFFFFFF : 0xFF000000;

    QString text = item.msg;
    text.replace(u'\r', u' ');
    text.remove(u'\n');
    text = text.trimmed();
    // Nothing to say (no text, or a lone full stop whose text was cut off): no empty strip flashes up.
    QString said = text;
    while (said.endsWith(u'.'))
        said.chop(1);
    if (said.trimmed().isEmpty())
        return;
    if (!text.endsWith(u'.'))
        text += u'.';

    // Over a LAN server the gift-card service cannot be reached; its complaints are left out.
    if (UseLan() && text.toLower().contains(QLatin1String("sharedlogic.giftcards")))
        return;

    // The strip fills the bar from the search box to its right end. A notice that names a book or says
    // what to do is read whole: one the strip cannot show whole (more than two lines at the window's
    // width) comes in a message instead, which stays until it is closed.
    LayoutTitleBar();
    if (!NotifyStrip::Whole(RectNotifyTitleContainer, lblNotifyTitle, text)) {
        const bool error = item.NotificationType == TNotificationType::Error || item.NotificationType == TNotificationType::Severe;
        ShowTextMessage(text, item.Caption.isEmpty() ? TLangHelper::DoGetText(TLangRes::Information) : item.Caption, false,
                        error, true, nullptr, nullptr, QString());
        return;
    }

    fNotifyTextColor = textColor;
    fNotifyBackColor = item.BackColor;
    lblNotifyTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(ColorCss(textColor)));
    RectNotifyTitleContainer->setStyleSheet(
        QStringLiteral("QFrame#RectNotifyTitleContainer { background-color: %1; border: none; border-radius: 4px; }")
            .arg(ColorCss(item.BackColor)));

    lblNotifyTitle->setText(text);
    lblNotifyTitle->adjustSize();
    const int rest = NotifyStrip::Fit(RectNotifyTitleContainer, lblNotifyTitle);
    fNotifyLabelMargin = RectNotifyTitleContainer->width() - 5;
    lblNotifyTitle->move(int(fNotifyLabelMargin), (RectNotifyTitleContainer->height() - lblNotifyTitle->height()) / 2);

    LayoutNotifyContainer->raise();
    LayoutNotifyContainer->show();
    RectNotifyTitleContainer->show();
    LayoutNotifyContainer->lower();

    // A running slide stops where it stands and the new one starts from there.
    if (faNotifyLabel->state() == QAbstractAnimation::Running)
        faNotifyLabel->stop();
    faNotifyLabel->setDuration(MainTimings.NotifySlideMs);
    faNotifyLabel->setStartValue(fNotifyLabelMargin);
    faNotifyLabel->setEndValue(double(qMax(0, rest)));
    faNotifyLabel->start();

    TimerNotify->setInterval(MainTimings.NotifyHideMs);
    TimerNotify->start();
}

void TfrmMain::TimerNotifyTimer()
{
    TimerNotify->stop();
    const int textWidth = lblNotifyTitle->width();
    if (faNotifyLabel->state() == QAbstractAnimation::Running)
        faNotifyLabel->stop();
    faNotifyLabel->setStartValue(fNotifyLabelMargin);
    faNotifyLabel->setEndValue(double(-(textWidth + 50)));
    faNotifyLabel->start();
}

void TfrmMain::faNotifyLabelFinish()
{
    // Only the slide-out ends left of the strip.
    if (fNotifyLabelMargin < 0)
        RectNotifyTitleContainer->hide();
}
