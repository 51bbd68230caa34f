#pragma once
// Work areas built late: the frames behind tabs the cashier has not opened yet cost nothing at
// start-up. The main window docks the host; the frame is made the first time the host is shown or
// the adapter needs it.
#include "ui/TQComponents.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

// Where a late-built frame is docked. The frame is made the first time the host is shown or
// Frame() is called, and then always fills the host.
class TLazyHost : public QWidget
{
public:
    TLazyHost(QWidget* parent, const QString& frameName, std::function<QWidget*(QWidget* host)> build)
        : QWidget(parent), fBuild(std::move(build))
    {
        setObjectName(frameName + QStringLiteral("Host"));
    }

    QWidget* Frame()
    {
        if (!fFrame && fBuild) {
            auto build = std::move(fBuild);
            fBuild = nullptr;
            fFrame = build(this);
            fFrame->setGeometry(rect());
            fFrame->show();
        }
        return fFrame;
    }
    // The adapter that lives as long as the host: it goes after the frame, so that nothing the
    // frame calls while it goes finds the adapter gone.
    void Own(QObject* adapter) { fAdapter.reset(adapter); }
    // For a frame that shows nothing until it is given something to show: built only when asked.
    void BuildOnlyWhenAsked() { fBuildWhenShown = false; }
    ~TLazyHost() override
    {
        delete fFrame.data();
        fAdapter.reset();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (fBuildWhenShown)
            Frame();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (fFrame)
            fFrame->setGeometry(rect());
    }

private:
    std::function<QWidget*(QWidget* host)> fBuild;
    QPointer<QWidget> fFrame;
    std::unique_ptr<QObject> fAdapter;
    bool fBuildWhenShown = true;
};

// The adapter of a late-built frame of class F: the host owns it; it reaches the frame through
// Frame(), which builds it when needed; Wire(frame) hooks the frame's callbacks once it exists.
template <class F>
class TLazyArea : public QObject
{
public:
    using TMake = std::function<F*(QWidget* host)>;
    TLazyArea(QWidget* parent, const QString& frameName, TMake make)
        : QObject(nullptr),
          fHost(new TLazyHost(parent, frameName, [this, make = std::move(make)](QWidget* host) -> QWidget* {
              fFrame = make(host);
              Wire(fFrame);
              return fFrame;
          }))
    {
        fHost->Own(this);
    }

protected:
    virtual void Wire(F* frame) = 0;
    QWidget* Host() const { return fHost; }
    void BuildOnlyWhenAsked() { fHost->BuildOnlyWhenAsked(); }
    bool Built() const { return fFrame != nullptr; }
    F* Frame() const
    {
        fHost->Frame();
        return fFrame;
    }

private:
    TLazyHost* fHost;
    F* fFrame = nullptr;   // a child of the host, so it lives as long as this adapter
};

// The adapter of a late-built frame of class F that is docked straight into its parent, as if the
// main window had docked it: for frames the main window reaches through their interface from the
// start, while nobody can see them yet. The frame is made the first time Frame() is called; Wire(frame)
// hooks its callbacks and hands on what was asked for before. Until then the parent owns the adapter;
// from then on the frame does, as for a frame built at once, so that the frame goes first.
template <class F>
class TDockedLateArea : public QObject
{
public:
    using TMake = std::function<F*(QWidget* parent)>;
    TDockedLateArea(QWidget* parent, TMake make) : QObject(parent), fParent(parent), fMake(std::move(make)) {}

protected:
    virtual void Wire(F* frame) = 0;
    // The new frame before it is docked (a pop-up that takes its frame's size sizes itself here).
    virtual void Placing(F* frame, QWidget* parent)
    {
        Q_UNUSED(frame);
        Q_UNUSED(parent);
    }
    bool Built() const { return fFrame != nullptr; }
    F* Frame()
    {
        if (!fFrame && fMake) {
            auto make = std::move(fMake);
            fMake = nullptr;
            F* frame = make(fParent);
            fFrame = frame;
            setParent(frame);
            Placing(frame, fParent);
            TQLayout::SetAlign(frame, TAlignLayout::Client);
            frame->show();
            Wire(frame);
        }
        return fFrame.data();
    }
    F* FrameIfBuilt() const { return fFrame.data(); }

private:
    QWidget* fParent;
    TMake fMake;
    QPointer<F> fFrame;
};
