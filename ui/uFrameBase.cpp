/*
 * Forwards busy-mask and modal-mask requests from a frame to the form that owns it. The owner is
 * held separately from the widget parent, and is looked up as a TFormBase on each request.
 */
#include "ui/uFrameBase.h"

#include "core/Logging.h"
#include "ui/uFormBase.h"

TframeBase::TframeBase(QObject* owner, QWidget* parent)
    : QWidget(parent ? parent : qobject_cast<QWidget*>(owner)), fOwner(owner)
{
}

TFormBase* TframeBase::GetOwnerForm() const
{
    // The owner is held through a QPointer, so a deleted owner also yields null and the warning.
    auto* form = qobject_cast<TFormBase*>(fOwner.data());
    if (!form)
        WriteToLog().Log(QStringLiteral("Frame %1 heeft geen formulier als eigenaar; masker genegeerd.")
                             .arg(QString::fromLatin1(metaObject()->className())),
                         TLogType::Warning, QString());
    return form;
}

void TframeBase::ShowBusyMask(bool animate, const QString& text)
{
    if (TFormBase* form = GetOwnerForm())
        form->ShowBusyMask(animate, text);
}

void TframeBase::HideBusyMask()
{
    if (TFormBase* form = GetOwnerForm())
        form->HideBusyMask();
}

void TframeBase::ShowFormModalMask(TModalMaskOpacityMode mode)
{
    if (TFormBase* form = GetOwnerForm())
        form->ShowFormModalMask(mode);
}

void TframeBase::HideFormModalMask()
{
    if (TFormBase* form = GetOwnerForm())
        form->HideFormModalMask();
}
