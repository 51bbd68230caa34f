#pragma once
// A hall name written bottom to top, as the day view's hall column shows it.
#include <QWidget>

class TRotatedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TRotatedLabel(QWidget* parent = nullptr) : QWidget(parent) {}
    QString Text() const { return fText; }
    void SetText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fText;
};
