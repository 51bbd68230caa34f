#pragma once
// TframeBase: the base of the work-area frames. A frame reaches the busy and modal masks of the form
// that owns it; the owner is kept apart from the widget parent, since frames are docked into tabs
// and panels of that form.
#include "core/uCommon.h"

#include <QPointer>
#include <QWidget>

class TFormBase;

class TframeBase : public QWidget
{
    Q_OBJECT
public:
    // With no parent given, a widget owner is also the parent.
    explicit TframeBase(QObject* owner = nullptr, QWidget* parent = nullptr);

    QObject* Owner() const { return fOwner; }
    void SetOwner(QObject* owner) { fOwner = owner; }
    // The owner as a form; null (and a log line) when the owner is not a TFormBase.
    TFormBase* GetOwnerForm() const;

    // Forwarded to the owner form; nothing happens without one.
    void ShowBusyMask(bool animate, const QString& text);
    void HideBusyMask();
    void ShowFormModalMask(TModalMaskOpacityMode mode);
    void HideFormModalMask();

private:
    QPointer<QObject> fOwner;
};
